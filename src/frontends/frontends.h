// Picks and opens the front end the command line asks for.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/frontend.h"

namespace tw {

enum class Video { automatic, window, terminal, text, none };
// How the terminal front end draws: asked of the terminal, or forced.
enum class TerminalGraphicsChoice { automatic, symbols, sixel, kitty };

struct FrontEndOptions {
    Video video = Video::automatic;
    int scale = 0;  // window: integer multiple of 320x240, 0 = fit the display
    bool fullscreen = false;
    int volume_percent = 50;
    bool mute = false;
    bool fast = false;  // virtual clock: never wait for the display
    TerminalGraphicsChoice terminal_graphics = TerminalGraphicsChoice::automatic;
};

// A front end that was asked for and cannot open (exit code 2).
class FrontEndError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The window and terminal front ends. The program loads them from a module
// of their own on first use, so that a headless run never maps SDL, X11 or
// chafa; the tests link them in directly.
class HostFrontEnds {
public:
    virtual ~HostFrontEnds() = default;
    // These return nullptr and set `error` when they cannot open.
    virtual std::unique_ptr<FrontEnd> open_window(const FrontEndOptions& options,
                                                  std::string& error) = 0;
    virtual std::unique_ptr<FrontEnd> open_terminal(const FrontEndOptions& options,
                                                    std::string& error) = 0;
};

// Picks by options.video; `note` receives a line for stderr when automatic
// falls back. Throws FrontEndError when the front end asked for cannot open.
std::unique_ptr<FrontEnd> make_front_end(const FrontEndOptions& options, HostFrontEnds& host,
                                         std::string& note);

std::unique_ptr<FrontEnd> make_headless_front_end();
// No picture: the show's words as lines on stdout, as they appear.
std::unique_ptr<FrontEnd> make_text_front_end();

// The host front ends as linked into the program (host library).
std::unique_ptr<FrontEnd> make_window_front_end(const FrontEndOptions& options, std::string& error);
std::unique_ptr<FrontEnd> make_terminal_front_end(const FrontEndOptions& options,
                                                  std::string& error);
std::unique_ptr<HostFrontEnds> linked_host_front_ends();

// The host front ends from the module next to the executable (or in the
// installed library directory), loaded when first asked for.
std::unique_ptr<HostFrontEnds> loadable_host_front_ends();

}  // namespace tw
