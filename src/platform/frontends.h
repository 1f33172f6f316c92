// Picks and opens the front end the command line asks for.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/frontend.h"

namespace tw {

enum class Video { automatic, window, terminal, none };

struct FrontEndOptions {
    Video video = Video::automatic;
    int scale = 0;  // window: integer multiple of 320x240, 0 = fit the display
    bool fullscreen = false;
    int volume_percent = 50;
    bool mute = false;
    bool fast = false;  // virtual clock: never wait for the display
};

// A front end that was asked for and cannot open (exit code 2).
class FrontEndError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `note` receives a line for stderr when automatic falls back.
std::unique_ptr<FrontEnd> make_front_end(const FrontEndOptions& options, std::string& note);

std::unique_ptr<FrontEnd> make_headless_front_end();
// These return nullptr and set `error` when they cannot open.
std::unique_ptr<FrontEnd> make_window_front_end(const FrontEndOptions& options,
                                                std::string& error);
std::unique_ptr<FrontEnd> make_terminal_front_end(const FrontEndOptions& options,
                                                  std::string& error);

}  // namespace tw
