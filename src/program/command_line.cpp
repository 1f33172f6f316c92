/*
 * Turns the argument list into a CommandLine, or throws UsageError at the first thing it can't
 * accept. parse_command_line takes the options from left to right, hands their values to the small
 * parsers, and joins what follows the options into the show's words. Options may come in any
 * order, so rules that span several of them wait until the walk is over: the pieces of a recording
 * gather in RecordArgs until record_options checks them together, and the clock options are
 * compared after the loop.
 */
#include "program/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "record/caption_file.h"
#include "system/utf8.h"

namespace tw {
namespace {

std::optional<int> parse_int(const std::string& text) {
    int v = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number has to fill the whole text, so "12x", " 5" and an empty text all give nullopt, as
    // does a value too large for an int. A leading minus is accepted, so callers check the range
    // themselves.
    if (err != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    // Text with nothing but blanks and tabs has no first character to cut from, and substr would
    // throw on npos.
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

Shot parse_shot(const std::string& value) {
    // The first colon divides time from path, so the path may hold colons of its own: "12:a:b.png"
    // is second 12 and the file "a:b.png". An empty path is refused here.
    const auto colon = value.find(':');
    if (colon == std::string::npos || colon + 1 == value.size()) {
        throw UsageError("--shot: expected T:FILE.png, got '" + value + "'");
    }
    Shot shot;
    shot.path = value.substr(colon + 1);
    const std::string when = value.substr(0, colon);
    if (when == "end") {
        shot.at_end = true;
    } else if (auto t = parse_script_time(when)) {
        shot.at_s = *t;
    } else {
        throw UsageError("--shot: bad time '" + when + "' (seconds from 0 to 1e9, or 'end')");
    }
    return shot;
}

// "a, b, c or d".
std::string one_of(std::span<const std::string_view> words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The test for the first word comes before the test for the last, so a list of one word
        // gets no " or " in front of it.
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string(words[i]);
    }
    return text;
}

std::string parse_video(const std::string& value) {
    // The accepted names come from the front ends' own rows, so a row added there is accepted here
    // and listed in the error text without a change to this function.
    std::vector<std::string_view> names{"auto"};
    for (const FrontEndRow& row : front_end_rows()) {
        names.push_back(row.name);
    }
    if (std::find(names.begin(), names.end(), value) == names.end()) {
        throw UsageError("--video: expected " + one_of(names) + ", got '" + value + "'");
    }
    return value;
}

int parse_ranged(const std::string& option, const std::string& value, int lo, int hi) {
    const auto v = parse_int(value);
    // Both ends belong to the range. The test for a missing number has to come first, as the
    // others read its value.
    if (!v || *v < lo || *v > hi) {
        throw UsageError(option + ": expected a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", got '" + value + "'");
    }
    return *v;
}

// A front end's own option, checked as its row says.
void set_front_end_option(const FrontEndOption& option, const std::optional<std::string>& value,
                          FrontEndOptions& options) {
    const std::string name(option.name);
    if (option.value == OptionValue::none) {
        if (value) {
            throw UsageError(name + ": takes no value");
        }
        // A plain switch is handed over as 1, since every option goes through the same setter,
        // which takes an int.
        option.set(options, 1);
        return;
    }
    if (!value) {
        throw UsageError(name + ": needs a value (" + name + "=...)");
    }
    if (option.value == OptionValue::whole_number) {
        option.set(options, parse_ranged(name, *value, option.lowest, option.highest));
        return;
    }
    const auto choice = std::find(option.choices.begin(), option.choices.end(), *value);
    if (choice == option.choices.end()) {
        throw UsageError(name + ": expected " + one_of(option.choices) + ", got '" + *value + "'");
    }
    // The setter gets the choice's position in the row's list, 0 for the first. Reordering the
    // choices in a row therefore changes what its setter receives.
    option.set(options, static_cast<int>(choice - option.choices.begin()));
}

// The pieces of --record and its companions, checked together at the end.
struct RecordArgs {
    std::string path;
    std::optional<PixelSize> size;
    std::optional<double> from_s;
    std::optional<double> to_s;
    // 'end' leaves to_s empty, just as no option at all does. This flag tells the two apart, so
    // that --record-to=end without --record is still reported.
    bool to_given = false;
    std::optional<int> frames_per_s;  // 0: 'changes'
    std::optional<double> keyframe_s;
};

// Seconds from the start, or 'end' (returned as nullopt) where allowed.
std::optional<double> parse_record_time(const std::string& option, const std::string& value,
                                        bool end_allowed) {
    // An empty result means 'end' and nothing else; a bad time throws instead.
    if (end_allowed && value == "end") {
        return std::nullopt;
    }
    const auto t = parse_number(value);
    if (!t || *t < 0) {
        throw UsageError(option + ": bad time '" + value + "' (seconds from the start" +
                         (end_allowed ? " or 'end')" : ")"));
    }
    return t;
}

std::optional<RecordOptions> record_options(const RecordArgs& args) {
    if (args.path.empty()) {
        // Without a file name the companions have nothing to act on. The message names the first
        // one given in the order of this list, not in the order on the command line.
        if (args.size || args.from_s || args.to_given || args.frames_per_s || args.keyframe_s) {
            throw UsageError(std::string(args.size           ? "--record-size"
                                         : args.from_s       ? "--record-from"
                                         : args.to_given     ? "--record-to"
                                         : args.frames_per_s ? "--record-fps"
                                                             : "--record-keyframes") +
                             ": needs --record=FILE");
        }
        return std::nullopt;
    }
    RecordOptions options;
    options.path = args.path;
    options.format = record_format_for(args.path);
    // The format is found from the file's name and has to be known before the checks below, which
    // read it.
    if (options.format == nullptr) {
        throw UsageError("--record: unknown file type '" + args.path + "' (use " +
                         record_extensions_text() + ")");
    }
    options.size_px = args.size.value_or(kDefaultRecordSize);
    options.from_s = args.from_s.value_or(0);
    options.to_s = args.to_s;
    // An empty to_s sets no end and needs no check. Equal times are refused too, as from 5 to 5
    // would record nothing.
    if (options.to_s && *options.to_s <= options.from_s) {
        throw UsageError("--record-to: must come after --record-from");
    }
    const RecordFormat& format = *options.format;
    if ((args.frames_per_s || args.keyframe_s) && !format.has_picture()) {
        throw UsageError(std::string(args.frames_per_s ? "--record-fps" : "--record-keyframes") +
                         ": " + format.extension + " has no picture");
    }
    // 'changes' is stored as 0 and passes here, so only a fixed rate is refused for a format that
    // makes a frame per change.
    if (args.frames_per_s.value_or(0) > 0 && format.change_grid_per_s > 0) {
        throw UsageError(std::string("--record-fps: a ") + format.extension +
                         " has a frame per change");
    }
    // The format supplies the rate when none was given. A given 0 is a value like any other to
    // value_or, so 'changes' isn't replaced by the default.
    options.frames_per_s = args.frames_per_s.value_or(format.frames_per_s);
    options.keyframe_s = args.keyframe_s.value_or(kDefaultKeyframe_s);
    return options;
}

}  // namespace

std::optional<PixelSize> parse_record_size(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) {
        return std::nullopt;
    }
    // The text is divided at the first 'x' and each part must be a whole number, so "640x480x2"
    // fails on its second part, "480x2".
    const auto w = parse_int(text.substr(0, x));
    const auto h = parse_int(text.substr(x + 1));
    // Even sides, as the encoders' 4:2:0 colour needs them, and at most 8K
    // (7680x4320): the frames in flight of a larger picture take gigabytes.
    auto fits = [](std::optional<int> v, int most) {
        return v && *v >= 16 && *v <= most && *v % 2 == 0;
    };
    // Width and height have limits of their own, so a size can't be turned on its side: 4320x7680
    // is refused because its height is over 4320.
    if (!fits(w, kLargestRecordSize.w) || !fits(h, kLargestRecordSize.h)) {
        return std::nullopt;
    }
    return PixelSize{*w, *h};
}

// The complete message passes through printable, so the places that throw can put the user's text
// into it as it came.
UsageError::UsageError(const std::string& text) : std::runtime_error(printable(text)) {}

std::string printable(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // decode_utf8 moves pos past what it read, also when the bytes are not valid; the loop
        // depends on that to come to an end, and the escape loop below to know which bytes to
        // write.
        const std::optional<char32_t> cp = decode_utf8(text, pos);
        // This covers the control codes below the blank, DEL, and the range from U+0080 to U+009F,
        // which some terminals obey as well.
        const bool control = cp && (*cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F));
        if (cp && !control) {
            out += text.substr(start, pos - start);
            continue;
        }
        // The escapes are written byte by byte, not by character: U+0085 is stored as two bytes
        // and becomes \xC2\x85.
        for (std::size_t i = start; i < pos; ++i) {
            char hex[8];
            // An escape takes four characters and the closing zero, which fits in the eight. The
            // cast keeps a byte such as 0xE9 from being widened as a negative number and printed
            // with more digits.
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += hex;
        }
    }
    return out;
}

std::vector<ScriptedKey> parse_key_script(const std::string& script) {
    std::vector<ScriptedKey> keys;
    std::stringstream items(script);
    std::string item;
    while (std::getline(items, item, ';')) {
        item = trim(item);
        // Empty items are passed over, so a semicolon at the end or two in a row do no harm.
        if (item.empty()) {
            continue;
        }
        // The item is already trimmed, so the first blank stands after the time and the rest is
        // the key's name. A tab alone doesn't divide them.
        const auto space = item.find(' ');
        if (space == std::string::npos) {
            throw UsageError("--keys: expected 'T KEY', got '" + item + "'");
        }
        const auto at = parse_script_time(item.substr(0, space));
        if (!at) {
            throw UsageError("--keys: bad time in '" + item + "' (seconds from 0 to 1e9)");
        }
        const std::string name = trim(item.substr(space + 1));
        const auto key = parse_key_name(name);
        if (!key) {
            throw UsageError("--keys: unknown key '" + name + "'");
        }
        // The keys stay in the order written; they are not sorted by time here.
        keys.push_back({*at, *key});
    }
    return keys;
}

CommandLine parse_command_line(std::span<const std::string> args) {
    CommandLine cl;
    // Both loops share this index: the first leaves it at the first argument that is not an
    // option, and the last one collects the words from there.
    std::size_t i = 0;
    bool speed_given = false;
    RecordArgs record;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // The "--" itself is stepped over, so it doesn't become one of the words.
            ++i;
            break;
        }
        if (!arg.starts_with("-") || arg == "-") {
            break;
        }
        const auto eq = arg.find('=');
        // Only the first '=' counts, so --wav=a=b.wav has the value "a=b.wav". Without one, eq is
        // npos and substr returns the whole argument.
        const std::string name = arg.substr(0, eq);
        bool has_value = eq != std::string::npos;
        std::string value = has_value ? arg.substr(eq + 1) : std::string();
        // As in GNU programs, an option's value is either joined to it by
        // '=' or the argument after it, whatever that argument holds.
        auto need_value = [&] {
            // A second call for the same option returns here, because the first one set has_value.
            // An option ending in '=' has a value too, an empty one, so options that can't use an
            // empty value test for it themselves.
            if (has_value) {
                return;
            }
            if (i + 1 == args.size()) {
                throw UsageError(name + ": needs a value (" + name + "=VALUE or " + name +
                                 " VALUE)");
            }
            // Moving i on makes the main loop pass over the value, which would otherwise be read
            // as an option or as the first word.
            value = args[++i];
            has_value = true;
        };
        auto no_value = [&] {
            if (has_value) {
                throw UsageError(name + ": takes no value");
            }
        };
        if (name == "--help" || name == "-h") {
            no_value();
            cl.help = true;
        } else if (name == "--version" || name == "-V") {
            no_value();
            cl.version = true;
        } else if (name == "--video") {
            need_value();
            cl.front_end.video = parse_video(value);
        } else if (name == "--fast") {
            no_value();
            cl.fast = true;
        } else if (name == "--crt") {
            no_value();
            cl.front_end.crt = true;
        } else if (name == "--start-time") {
            need_value();
            cl.start_time_s = parse_time_of_day(value);
            if (!cl.start_time_s) {
                throw UsageError("--start-time: expected HH:MM:SS or HH:MM:SS.CC, got '" + value +
                                 "'");
            }
        } else if (name == "--began-at" || name == "--ends-at") {
            need_value();
            const auto moment = parse_moment(value);
            if (!moment) {
                throw UsageError(name +
                                 ": expected a date and time such as 2026-12-31T23:00:00 "
                                 "(optionally with Z or an offset such as +01:00) or seconds "
                                 "since the epoch, got '" +
                                 value + "'");
            }
            // A well-formed moment outside the range gets its own message, so the user isn't told
            // that the format was wrong.
            if (!moment_in_range(moment->epoch_s)) {
                throw UsageError(name + ": '" + value + "' lies outside the years 1970 to 9999");
            }
            (name == "--began-at" ? cl.began_at : cl.ends_at) = moment;
        } else if (name == "--speed") {
            need_value();
            const auto v = parse_number(value);
            // Below a thousandth the hour outlasts any wait the clock can
            // keep, and the sleeps between ticks shrink to nothing.
            if (!v || *v < kSlowestSpeed || *v > kFastestSpeed) {
                throw UsageError("--speed: expected a number from 0.001 to 1000, got '" + value +
                                 "'");
            }
            cl.speed = *v;
            // The default speed is 1, so the value alone can't show whether --speed was given;
            // --speed=1 still conflicts with --fast.
            speed_given = true;
        } else if (name == "--keys") {
            need_value();
            const auto keys = parse_key_script(value);
            // Keys are added to those already there, so --keys may be given more than once.
            cl.keys.insert(cl.keys.end(), keys.begin(), keys.end());
        } else if (name == "--shot" && (need_value(), value.starts_with("@"))) {
            // The condition above had to fetch the value to see whether it begins with '@'. If it
            // doesn't, the next --shot branch calls need_value again, which then takes no further
            // argument.
            const auto colon = value.find(':');
            // In "@100:a.png" the colon is at 4, and three characters from position 1 give "100".
            // With no colon the count is huge and substr takes the rest, and the next test then
            // refuses the value.
            const auto epoch = parse_epoch(value.substr(1, colon - 1));
            if (colon == std::string::npos || colon + 1 == value.size() || !epoch) {
                throw UsageError(
                    "--shot: expected @EPOCH:FILE.png (seconds since the epoch), got '" + value +
                    "'");
            }
            if (!moment_in_range(*epoch)) {
                throw UsageError("--shot: '" + value.substr(1, colon - 1) +
                                 "' lies outside the years 1970 to 9999");
            }
            cl.wall_shots.push_back({*epoch, value.substr(colon + 1)});
        } else if (name == "--shot") {
            need_value();
            cl.shots.push_back(parse_shot(value));
        } else if (name == "--wav") {
            need_value();
            if (value.empty()) {
                throw UsageError("--wav: needs a file name");
            }
            cl.wav_path = value;
        } else if (name == "--captions") {
            need_value();
            // The file's ending is checked now, so a bad name stops the program's start instead of
            // surfacing later.
            if (!caption_format_for(value)) {
                throw UsageError("--captions: expected a file name ending in .vtt or .srt, got '" +
                                 value + "'");
            }
            cl.captions_path = value;
        } else if (name == "--record") {
            need_value();
            if (value.empty()) {
                throw UsageError("--record: needs a file name");
            }
            record.path = value;
        } else if (name == "--record-size") {
            need_value();
            record.size = parse_record_size(value);
            if (!record.size) {
                throw UsageError(
                    "--record-size: expected WxH, even, from 16x16 to 7680x4320, "
                    "got '" +
                    value + "'");
            }
        } else if (name == "--record-from") {
            need_value();
            record.from_s = parse_record_time(name, value, false);
        } else if (name == "--record-to") {
            need_value();
            record.to_s = parse_record_time(name, value, true);
            record.to_given = true;
        } else if (name == "--record-fps") {
            need_value();
            // 'changes' becomes 0 inside, but a typed 0 is refused: the lower bound is 0 for the
            // word and 1 for a number.
            const auto n = value == "changes" ? std::optional<int>(0) : parse_int(value);
            if (!n || *n < (value == "changes" ? 0 : 1) || *n > kMostFramesPerSecond) {
                throw UsageError("--record-fps: expected frames per second from 1 to " +
                                 std::to_string(kMostFramesPerSecond) + ", or 'changes', got '" +
                                 value + "'");
            }
            record.frames_per_s = n;
        } else if (name == "--record-keyframes") {
            need_value();
            const auto s = parse_number(value);
            // The range is written as a condition that must hold and is then negated, so a value
            // that isn't a number fails as well; comparisons with NaN are false.
            if (!s || !(*s >= 0.1 && *s <= 3600)) {
                throw UsageError(
                    "--record-keyframes: expected seconds from 0.1 to 3600 between key frames, "
                    "got '" +
                    value + "'");
            }
            record.keyframe_s = s;
        } else if (name == "--font") {
            need_value();
            if (value.empty()) {
                throw UsageError("--font: needs a file name");
            }
            cl.font_path = value;
        } else if (name == "--messages") {
            need_value();
            if (value.empty()) {
                throw UsageError("--messages: needs a file name");
            }
            cl.messages_path = value;
        } else if (const FrontEndOption* option = find_front_end_option(name)) {
            // A front end's switch must not take the next argument, which may be the first word. A
            // value joined to it by '=' is still passed on, and set_front_end_option refuses it.
            if (option->value != OptionValue::none) {
                need_value();
            }
            set_front_end_option(*option, has_value ? std::optional(value) : std::nullopt,
                                 cl.front_end);
        } else {
            throw UsageError("unknown option '" + arg + "' (see --help)");
        }
    }
    // Checks between options stand after the loop so that they hold in whichever order the options
    // came.
    if (cl.fast && speed_given) {
        throw UsageError("--speed: cannot be combined with --fast");
    }
    if (cl.began_at || cl.ends_at) {
        const std::string option = cl.began_at ? "--began-at" : "--ends-at";
        // Each of these sets the start or the pace of the clock in its own way.
        if (cl.began_at && cl.ends_at) {
            throw UsageError("--began-at: cannot be combined with --ends-at");
        }
        if (cl.fast || speed_given || cl.start_time_s) {
            throw UsageError(option + ": cannot be combined with " +
                             (cl.fast       ? "--fast"
                              : speed_given ? "--speed"
                                            : "--start-time"));
        }
    }
    // The front end and the recording each carry a copy of the settings they share with the
    // command line. The copies are made here because --fast or --crt may stand after the options
    // they affect.
    cl.front_end.fast = cl.fast;
    cl.record = record_options(record);
    if (cl.record) {
        cl.record->crt = cl.front_end.crt;
    }
    for (; i < args.size(); ++i) {
        // Once the first word is reached, arguments with a leading dash are words too: "hello
        // --fast" gives both. Empty arguments before the first real word add no blank.
        cl.words += (cl.words.empty() ? "" : " ") + args[i];
    }
    return cl;
}

}  // namespace tw
