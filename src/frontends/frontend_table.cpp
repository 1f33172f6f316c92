/*
 * Holds the table of front ends with the options each takes, and the lookups over both. Rows point
 * at shared option objects, so an option taken by two front ends is one object with one address.
 * An option's set function writes a checked value into FrontEndOptions, and a row says how its
 * front end is opened. Row order matters: the automatic choice walks it, and the option list is
 * gathered in it.
 */
#include "frontends/frontend_table.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "frontends/frontends.h"

namespace tw {
namespace {

// The sound's options, which the window and the terminal share (and the page).
constexpr FrontEndOption kVolume{
    .name = "--volume",
    .value = OptionValue::whole_number,
    .lowest = 0,
    .highest = 100,
    .help_value = "0..100",
    .help = "speaker volume (default 50)",
    .set = [](FrontEndOptions& o, int v) { o.volume_percent = v; },
};
constexpr FrontEndOption kMute{
    .name = "--mute",
    .help = "no sound",
    .set = [](FrontEndOptions& o, int) { o.mute = true; },
};

// The range starts at 1 because 0, the field's default, means fit the display; leaving the option
// out thus stays distinct from any value it accepts.
constexpr FrontEndOption kScale{
    .name = "--scale",
    .value = OptionValue::whole_number,
    .lowest = 1,
    .highest = 16,
    .help_value = "N",
    .help = "window size as a multiple of 320x240 (at most what\nfits the display)",
    .not_in_page = "the page follows the size of the browser window",
    .set = [](FrontEndOptions& o, int v) { o.scale = v; },
};
constexpr FrontEndOption kFullscreen{
    .name = "--fullscreen",
    .help = "start in desktop fullscreen (Alt+Enter toggles)",
    .not_in_page =
        "a page may go fullscreen only on a click, a tap or a key (double-click, "
        "double tap, or Alt+Enter)",
    .set = [](FrontEndOptions& o, int) { o.fullscreen = true; },
};

// In the order of TerminalGraphicsChoice.
constexpr std::array<std::string_view, 4> kTerminalGraphics{"auto", "symbols", "sixel", "kitty"};
// The index of the chosen word is cast straight to the enum, so "sixel" at index 2 becomes
// TerminalGraphicsChoice::sixel. A word added to one list needs its enumerator at the same place
// in the other.
constexpr FrontEndOption kTerminalGraphicsOption{
    .name = "--terminal-graphics",
    .value = OptionValue::choice,
    .choices = kTerminalGraphics,
    .help =
        "how the terminal draws: auto asks the terminal\n(default); the others force "
        "character cells,\nsixel or kitty images",
    .place = HelpPlace::after_video,
    .not_in_page = "the page always shows the picture in the page",
    .set = [](FrontEndOptions& o,
              int v) { o.terminal_graphics = static_cast<TerminalGraphicsChoice>(v); },
};

constexpr std::array<const FrontEndOption*, 4> kWindowOptions{&kScale, &kFullscreen, &kVolume,
                                                              &kMute};
constexpr std::array<const FrontEndOption*, 3> kTerminalOptions{&kTerminalGraphicsOption, &kVolume,
                                                                &kMute};

// Only the presence of the variables counts: one set to an empty string still passes as a display.
const char* no_display() {
    const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY");
    return display ? nullptr : "no window (no display)";
}

// Both ends must be a terminal, so piping either stdin or stdout makes auto pass this front end
// over.
const char* not_a_terminal() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? nullptr : "not a terminal";
}

// The last two rows have no unavailable probe, which makes auto skip them: text opens only by
// name, none by name or as the fallback. Host rows leave open null and go through their entry
// instead.
const std::array<FrontEndRow, 4> kRows{{
    {.name = "window",
     .module = FrontEndModule::host,
     .entry = "thornwhistle_open_window",
     .unavailable = no_display,
     .lacking = "no window",
     .options = kWindowOptions},
    {.name = "terminal",
     .module = FrontEndModule::host,
     .entry = "thornwhistle_open_terminal",
     .unavailable = not_a_terminal,
     .lacking = "no terminal picture",
     .options = kTerminalOptions},
    {.name = "text",
     .help = "text: no picture, the show's words as lines on\nstdout as they appear",
     .open = [](const FrontEndOptions&, std::string&) { return make_text_front_end(); }},
    {.name = "none",
     .open = [](const FrontEndOptions&, std::string&) { return make_headless_front_end(); }},
}};

}  // namespace

std::span<const FrontEndRow> front_end_rows() {
    return kRows;
}

// Returns nullptr for "auto" as well, since that is a choice among rows and not a row.
const FrontEndRow* find_front_end(std::string_view name) {
    for (const FrontEndRow& row : kRows) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// The result is dereferenced unchecked, so the table must keep a row named "none".
const FrontEndRow& fallback_front_end() {
    return *find_front_end("none");
}

std::span<const FrontEndOption* const> front_end_options() {
    // Built on the first call and kept, so the returned span stays valid for later callers.
    static const std::vector<const FrontEndOption*> options = [] {
        std::vector<const FrontEndOption*> all;
        // One pass over the rows for each place puts --terminal-graphics first, then --scale,
        // --fullscreen, --volume and --mute.
        for (const HelpPlace place : {HelpPlace::after_video, HelpPlace::after_files}) {
            for (const FrontEndRow& row : kRows) {
                for (const FrontEndOption* option : row.options) {
                    // Comparing addresses drops the second sight of --volume and --mute, which the
                    // window and terminal rows share.
                    if (option->place == place &&
                        std::find(all.begin(), all.end(), option) == all.end()) {
                        all.push_back(option);
                    }
                }
            }
        }
        return all;
    }();
    return options;
}

const FrontEndOption* find_front_end_option(std::string_view name) {
    for (const FrontEndOption* option : front_end_options()) {
        if (option->name == name) {
            return option;
        }
    }
    return nullptr;
}

}  // namespace tw
