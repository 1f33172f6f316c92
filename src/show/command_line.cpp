/*
 * Turns the argument strings into a CommandLine, or throws UsageError at the first option or value
 * it can't accept. Options are read from the left up to "--", a lone "-" or an argument without a
 * leading dash; what remains is joined into the words. Small parsers check the values and report a
 * misfit either by an empty optional, which the caller turns into a message naming the option, or
 * by throwing themselves. Nothing is opened or started here: paths are only stored, and help and
 * version only set flags.
 */
#include "show/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tw {
namespace {

// Takes what strtod takes, so "1e3" and leading blanks pass, but the whole text has to be used up.
std::optional<double> parse_number(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // "5s" stops at the s and is refused. "inf", "nan" and an overflow such as "1e999" convert but
    // are not finite, so callers need only check the range.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// Stricter than parse_number: from_chars skips no blanks and takes no plus sign, and a value too
// big for an int comes back as an error instead of wrapping.
std::optional<int> parse_int(const std::string& text) {
    int v = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (err != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

Shot parse_shot(const std::string& value) {
    // The first colon splits, so the path may hold more of them: "5:a:b.png" is 5 seconds and
    // "a:b.png".
    const auto colon = value.find(':');
    if (colon == std::string::npos || colon + 1 == value.size()) {
        throw UsageError("--shot: expected T:FILE.png, got '" + value + "'");
    }
    Shot shot;
    shot.path = value.substr(colon + 1);
    const std::string when = value.substr(0, colon);
    if (when == "end") {
        shot.at_end = true;
    } else if (auto t = parse_number(when); t && *t >= 0) {
        shot.at_s = *t;
    } else {
        throw UsageError("--shot: bad time '" + when + "' (seconds or 'end')");
    }
    return shot;
}

Video parse_video(const std::string& value) {
    if (value == "auto") {
        return Video::automatic;
    }
    if (value == "window") {
        return Video::window;
    }
    if (value == "terminal") {
        return Video::terminal;
    }
    if (value == "none") {
        return Video::none;
    }
    throw UsageError("--video: expected auto, window, terminal or none, got '" + value + "'");
}

TerminalGraphicsChoice parse_terminal_graphics(const std::string& value) {
    if (value == "auto") {
        return TerminalGraphicsChoice::automatic;
    }
    if (value == "symbols") {
        return TerminalGraphicsChoice::symbols;
    }
    if (value == "sixel") {
        return TerminalGraphicsChoice::sixel;
    }
    if (value == "kitty") {
        return TerminalGraphicsChoice::kitty;
    }
    throw UsageError("--terminal-graphics: expected auto, symbols, sixel or kitty, got '" + value +
                     "'");
}

// Both bounds are allowed. The option's name serves only the message.
int parse_ranged(const std::string& option, const std::string& value, int lo, int hi) {
    const auto v = parse_int(value);
    if (!v || *v < lo || *v > hi) {
        throw UsageError(option + ": expected a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", got '" + value + "'");
    }
    return *v;
}

}  // namespace

std::optional<double> parse_time_of_day(const std::string& text) {
    int h = 0;
    int m = 0;
    int s = 0;
    int cc = 0;
    char tail = 0;
    // The %c is there to catch a character after the hundredths: it would raise n to 5, which
    // neither form accepts.
    const int n = std::sscanf(text.c_str(), "%2d:%2d:%2d.%2d%c", &h, &m, &s, &cc, &tail);
    // The length check refuses short fields that sscanf lets through: "1:02:03" gives three
    // numbers but has only 7 characters.
    const bool plain = n == 3 && text.size() == 8;
    const bool hundredths = n == 4 && text.size() == 11;
    // %2d can read "-1" as a field, hence the checks below zero.
    if (!(plain || hundredths) || h > 23 || m > 59 || s > 59 || h < 0 || m < 0 || s < 0 || cc < 0) {
        return std::nullopt;
    }
    // "12:30:15.50" gives 43200 + 1800 + 15 + 0.5 = 45015.5. In the plain form cc is still 0.
    return h * 3600.0 + m * 60.0 + s + cc / 100.0;
}

// Keys come back in the order written, not sorted by time. As ';' separates items, it can't stand
// for itself as a key here.
std::vector<ScriptedKey> parse_key_script(const std::string& script) {
    std::vector<ScriptedKey> keys;
    std::stringstream items(script);
    std::string item;
    while (std::getline(items, item, ';')) {
        item = trim(item);
        // Lets a script end in ';' or hold blank items.
        if (item.empty()) {
            continue;
        }
        // Only a blank separates time and key, not a tab. The item is already trimmed, so
        // something other than blanks and tabs follows the blank.
        const auto space = item.find(' ');
        if (space == std::string::npos) {
            throw UsageError("--keys: expected 'T KEY', got '" + item + "'");
        }
        const auto at = parse_number(item.substr(0, space));
        if (!at || *at < 0) {
            throw UsageError("--keys: bad time in '" + item + "'");
        }
        // Trimmed again so that several blanks may stand between time and key, as in '5   f7'.
        const std::string name = trim(item.substr(space + 1));
        const auto key = parse_key_name(name);
        if (!key) {
            throw UsageError("--keys: unknown key '" + name + "'");
        }
        keys.push_back({*at, *key});
    }
    return keys;
}

CommandLine parse_command_line(std::span<const std::string> args) {
    CommandLine cl;
    std::size_t i = 0;
    bool speed_given = false;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The "--" itself is skipped, so the first word after it may begin with a dash.
        if (arg == "--") {
            ++i;
            break;
        }
        // An empty argument counts as a word too and ends the options.
        if (!arg.starts_with("-") || arg == "-") {
            break;
        }
        const auto eq = arg.find('=');
        // Without '=' eq is npos and the name is the whole argument. Only the first '=' splits, so
        // "--wav=a=b.wav" names the file "a=b.wav".
        const std::string name = arg.substr(0, eq);
        const bool has_value = eq != std::string::npos;
        const std::string value = has_value ? arg.substr(eq + 1) : std::string();
        // Asks only whether there was an '='. "--wav=" passes with an empty value, which is why
        // the file options test for that themselves.
        auto need_value = [&] {
            if (!has_value) {
                throw UsageError(name + ": needs a value (" + name + "=...)");
            }
        };
        auto no_value = [&] {
            if (has_value) {
                throw UsageError(name + ": takes no value");
            }
        };
        if (name == "--help" || name == "-h") {
            no_value();
            // Parsing goes on, so a bad option after --help still throws.
            cl.help = true;
        } else if (name == "--version") {
            no_value();
            cl.version = true;
        } else if (name == "--video") {
            need_value();
            cl.front_end.video = parse_video(value);
        } else if (name == "--terminal-graphics") {
            need_value();
            cl.front_end.terminal_graphics = parse_terminal_graphics(value);
        } else if (name == "--fast") {
            no_value();
            cl.fast = true;
        } else if (name == "--start-time") {
            need_value();
            // Stored before the check; on failure the throw discards cl as a whole, so no half-set
            // value gets out.
            cl.start_time_s = parse_time_of_day(value);
            if (!cl.start_time_s) {
                throw UsageError("--start-time: expected HH:MM:SS or HH:MM:SS.CC, got '" + value +
                                 "'");
            }
        } else if (name == "--speed") {
            need_value();
            const auto v = parse_number(value);
            if (!v || *v <= 0 || *v > 1000) {
                throw UsageError("--speed: expected a number above 0 and up to 1000, got '" +
                                 value + "'");
            }
            // When repeated, the last value wins, as with the other single-valued options; --keys
            // and --shot add up instead.
            cl.speed = *v;
            speed_given = true;
        } else if (name == "--keys") {
            need_value();
            const auto keys = parse_key_script(value);
            cl.keys.insert(cl.keys.end(), keys.begin(), keys.end());
        } else if (name == "--shot") {
            need_value();
            cl.shots.push_back(parse_shot(value));
        } else if (name == "--wav") {
            need_value();
            if (value.empty()) {
                throw UsageError("--wav: needs a file name");
            }
            cl.wav_path = value;
        } else if (name == "--font") {
            need_value();
            if (value.empty()) {
                throw UsageError("--font: needs a file name");
            }
            cl.font_path = value;
        } else if (name == "--scale") {
            need_value();
            cl.front_end.scale = parse_ranged(name, value, 1, 16);
        } else if (name == "--fullscreen") {
            no_value();
            cl.front_end.fullscreen = true;
        } else if (name == "--volume") {
            need_value();
            cl.front_end.volume_percent = parse_ranged(name, value, 0, 100);
        } else if (name == "--mute") {
            no_value();
            cl.front_end.mute = true;
        } else {
            throw UsageError("unknown option '" + arg + "' (see --help)");
        }
    }
    // Checked after the loop so that the order of the two doesn't matter. The flag is needed
    // because --speed=1 leaves the same value as the default.
    if (cl.fast && speed_given) {
        throw UsageError("--speed: cannot be combined with --fast");
    }
    cl.front_end.fast = cl.fast;
    // Goes on from where the option loop stopped, at the first word or just past "--".
    for (; i < args.size(); ++i) {
        // The blank depends on the text so far, not on the index: "a", "", "b" give two blanks
        // between a and b, while a leading empty word adds none.
        cl.words += (cl.words.empty() ? "" : " ") + args[i];
    }
    return cl;
}

// Fixed text, not derived from the parser: a new option or a changed range in parse_command_line
// has to be entered here as well.
std::string usage_text() {
    return R"(Usage: thornwhistle [OPTIONS] [--] [WORDS...]
A self-running intro that lasts exactly one hour. WORDS, joined by single
blanks, are the command line the show sees.

Options (only before the first word):
  --video=auto|window|terminal|none   where to show it (default auto)
  --terminal-graphics=auto|symbols|sixel|kitty
                          how the terminal draws: auto asks the terminal
                          (default); the others force character cells,
                          sixel or kitty images
  --fast                  virtual clock: jump instead of waiting
  --start-time=HH:MM:SS[.CC]  the time of day the clock starts at
  --speed=X               run the real clock X times as fast
  --keys=SCRIPT           keys to type: 'T KEY' items separated by ';', T in
                          seconds since the start, e.g. '5 alt+2; 9 f7'
                          (KEY: a character, space, enter, esc, tab, backspace,
                          f1-f12, left, right, up, down, home, end, pgup, pgdn,
                          ins, del, with shift+, ctrl+, alt+; or code:N)
  --shot=T:FILE.png       save the screen when the clock reaches T seconds
                          (or 'end': as the program leaves it); repeatable
  --wav=FILE              also write the speaker to a WAV file
  --font=FILE             draw text with an 8x8 PSF console font (plain or
                          gzipped); characters it lacks keep our glyphs
  --scale=N               window size as a multiple of 320x240
  --fullscreen            start in desktop fullscreen (Alt+Enter toggles)
  --volume=0..100         speaker volume (default 50)
  --mute                  no sound
  --help                  show this help
  --version               show the version

Environment:
  THORNWHISTLE_ACCESS_PHRASE    replaces the access phrase (any case; not empty)
  THORNWHISTLE_FINALE_PASSWORD  replaces the finale's password (UTF-8, at most
                                40 characters, each with a code page 437 form)
)";
}

}  // namespace tw
