// Picks and opens the front end the command line asks for.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "frontends/frontend_table.h"
#include "platform/frontend.h"

namespace tw {

// How the terminal front end draws: asked of the terminal, or forced.
enum class TerminalGraphicsChoice { automatic, symbols, sixel, kitty };

struct FrontEndOptions {
    std::string video = "auto";  // a row's name in frontend_table.h, or auto
    int scale = 0;               // window: integer multiple of 320x240, 0 = fit the display
    bool fullscreen = false;
    int volume_percent = 50;
    bool mute = false;
    bool fast = false;  // virtual clock: never wait for the display
    bool crt = false;   // the picture as a VGA monitor showed it (crt_look.h)
    TerminalGraphicsChoice terminal_graphics = TerminalGraphicsChoice::automatic;
};

// A front end that was asked for and cannot open (exit code 2).
class FrontEndError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The front ends of FrontEndModule::host. The program loads them from a
// module of their own on first use; the tests link them in directly.
class HostFrontEnds {
public:
    virtual ~HostFrontEnds() = default;
    // nullptr with `error` set when it cannot open.
    virtual std::unique_ptr<FrontEnd> open(const FrontEndRow& row, const FrontEndOptions& options,
                                           std::string& error) = 0;
};

// Picks by options.video, walking the rows for auto; `note` receives a line
// for stderr when auto falls back. Throws FrontEndError when the front end
// asked for by name cannot open.
std::unique_ptr<FrontEnd> make_front_end(const FrontEndOptions& options, HostFrontEnds& host,
                                         std::string& note);

std::unique_ptr<FrontEnd> make_headless_front_end();
// No picture: the show's words as lines on stdout, as they appear.
std::unique_ptr<FrontEnd> make_text_front_end();

// The host front ends as linked into the host library; the module exports
// each under its row's entry name.
std::unique_ptr<FrontEnd> make_window_front_end(const FrontEndOptions& options, std::string& error);
std::unique_ptr<FrontEnd> make_terminal_front_end(const FrontEndOptions& options,
                                                  std::string& error);

// The host front ends from the module next to the executable (or in the
// installed library directory), loaded when first asked for.
std::unique_ptr<HostFrontEnds> loadable_host_front_ends();

}  // namespace tw
