/*
 * Turns the chosen video mode into an open front end: a window or terminal named outright opens or
 * throws, while automatic tries the window, then the terminal, and settles for headless with a
 * note saying why.
 */
#include "frontends/frontends.h"

#include <unistd.h>

#include <cstdlib>

namespace tw {

std::unique_ptr<FrontEnd> make_front_end(const FrontEndOptions& options, HostFrontEnds& host,
                                         std::string& note) {
    std::string error;
    switch (options.video) {
        case Video::none:
            return make_headless_front_end();
        case Video::text:
            return make_text_front_end();
        case Video::window:
            if (auto fe = host.open_window(options, error)) {
                return fe;
            }
            throw FrontEndError("--video=window: " + error);
        case Video::terminal:
            if (auto fe = host.open_terminal(options, error)) {
                return fe;
            }
            throw FrontEndError("--video=terminal: " + error);
        case Video::automatic:
            break;
    }
    // Only presence counts: a variable set to an empty string still leads to a window attempt.
    const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY");
    // Stands as the note's reason when no window is tried; a failed open_window replaces it.
    std::string window_error = "no display";
    if (display) {
        if (auto fe = host.open_window(options, window_error)) {
            return fe;
        }
    }
    // Both ends must be a terminal: with stdout piped to a file, open_terminal is skipped and the
    // last note applies.
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        std::string terminal_error;
        if (auto fe = host.open_terminal(options, terminal_error)) {
            return fe;
        }
        note = "thornwhistle: no window (" + window_error + ") and no terminal picture (" +
               terminal_error + "); running headless";
        return make_headless_front_end();
    }
    note = "thornwhistle: no window (" + window_error + ") and not a terminal; running headless";
    return make_headless_front_end();
}

}  // namespace tw
