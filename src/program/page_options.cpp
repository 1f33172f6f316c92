/*
 * Translates between a page address's query string and the command line's argument list, and puts
 * errors into the page's words. arguments_from_query decodes a query into options, then "--" and
 * the words; query_from_arguments encodes such a list back, and two filters drop options that a
 * link or a restart must not carry. check_page_parameters holds the names against the tables here
 * and the front ends' own, and throws at the first one refused. What follows "--" is the show's
 * words and is not read as options.
 */
#include "program/page_options.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "frontends/frontend_table.h"
#include "program/command_line.h"

namespace tw {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Negative, so that form_decode can tell a character that is no hex digit from the digit 0.
    return -1;
}

// Decodes in one pass, so decoded text is not decoded again: "%2B" gives 2 * 16 + 11 = 43, a plus
// that stays a plus, and "%252B" gives "%2B".
std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else {
            // A '%' without two hex digits stands for itself, as browsers read it.
            out += c;
        }
    }
    return out;
}

// The reverse of form_decode: a blank becomes '+', so a real plus has to go out as %2B. Colons and
// commas stay bare, which keeps a time such as 12:00:00 readable in the link.
std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because a byte above 127 may be negative as a char, and b >> 4 would then
        // index outside kHex. The byte C3 gives 12 and 3, written "%C3".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            c == '-' || c == '_' || c == '.' || c == ':' || c == ',' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> arguments_from_query(std::string_view query) {
    if (query.starts_with('?')) {
        query.remove_prefix(1);
    }
    // Words are gathered apart from the options because they must come last, wherever they stand
    // in the query: "words=SEVEN+OWLS&mute" becomes --mute -- SEVEN OWLS.
    std::vector<std::string> options;
    std::vector<std::string> words;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty()) {
            continue;
        }
        // The item is split at '&' and '=' before decoding, so an encoded %26 or %3D stays part of
        // a name or value. Only the first '=' divides; later ones belong to the value.
        const auto eq = item.find('=');
        const std::string name = form_decode(item.substr(0, eq));
        if (eq == std::string_view::npos) {
            // A bare "words" also lands here, as the option --words, which check_page_parameters
            // refuses for want of a value.
            options.push_back("--" + name);
            continue;
        }
        const std::string value = form_decode(item.substr(eq + 1));
        if (name == "words") {
            std::istringstream split(value);
            for (std::string word; split >> word;) {
                words.push_back(word);
            }
        } else {
            options.push_back("--" + name + "=" + value);
        }
    }
    // With no words there is no "--" either; words= with nothing but blanks counts as none.
    if (!words.empty()) {
        options.emplace_back("--");
        options.insert(options.end(), words.begin(), words.end());
    }
    return options;
}

std::string query_from_arguments(const std::vector<std::string>& args) {
    std::string query;
    std::string words;
    bool in_words = false;
    for (const std::string& arg : args) {
        // Tested before the "--" below, so a second "--" is kept as one of the words.
        if (in_words) {
            words += (words.empty() ? "" : " ") + arg;
            continue;
        }
        if (arg == "--") {
            in_words = true;
            continue;
        }
        const std::string_view option = std::string_view(arg).substr(arg.starts_with("--") ? 2 : 0);
        const auto eq = option.find('=');
        // Name and value are encoded separately: the '=' between them stays bare, while one inside
        // the value becomes %3D.
        std::string item = form_encode(option.substr(0, eq));
        if (eq != std::string_view::npos) {
            item += "=" + form_encode(option.substr(eq + 1));
        }
        query += (query.empty() ? "?" : "&") + item;
    }
    if (!words.empty()) {
        // The inner parentheses make "words=" join a std::string first; two plain literals cannot
        // be added.
        query += (query.empty() ? "?" : "&") + ("words=" + form_encode(words));
    }
    return query;
}

namespace {

// The arguments without the options of these names; the words after "--"
// are kept as they are.
std::vector<std::string> without_options(const std::vector<std::string>& args,
                                         std::initializer_list<std::string_view> names) {
    std::vector<std::string> out;
    bool in_words = false;
    for (const std::string& arg : args) {
        // Set before the test below, so the "--" itself is kept along with what follows it.
        in_words = in_words || arg == "--";
        // Compared up to the '=', so "--ends-at" matches with or without a value.
        const std::string_view option = std::string_view(arg).substr(0, arg.find('='));
        const bool dropped =
            !in_words && std::find(names.begin(), names.end(), option) != names.end();
        if (!dropped) {
            out.push_back(arg);
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> shared_arguments(const std::vector<std::string>& args) {
    return without_options(args, {"--mute"});
}

std::vector<std::string> arguments_from_the_start(const std::vector<std::string>& args) {
    // --start-time stays: it sets the clock's time of day, not the moment of a joined show.
    return without_options(args, {"--began-at", "--ends-at"});
}

namespace {

// The parameters a page takes: its name, and whether it carries a value.
struct PageParameter {
    // Without the leading dashes, as check_page_parameters compares it.
    std::string_view name;
    // When true, an '=' must be present; a value given to a parameter that takes none is not
    // refused here.
    bool has_value;
};

// With the front ends' options the page takes (frontend_table.cpp).
constexpr std::array<PageParameter, 11> kPageParameters{{
    {"fast", false},
    {"crt", false},
    {"start-time", true},
    {"speed", true},
    {"keys", true},
    {"shot", true},
    {"began-at", true},
    {"ends-at", true},
    {"words", true},
    {"help", false},
    {"version", false},
}};

// The desktop's options a page cannot honour, with the reason; and those of
// the front ends' options that say why.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kDesktopOnly{{
    {"video", "the page always shows the picture in the page"},
    {"font", "a page cannot read files; not available in the page"},
    {"wav", "not available in the page"},
    {"record", "not available in the page"},
    {"record-size", "not available in the page"},
    {"record-from", "not available in the page"},
    {"record-to", "not available in the page"},
    {"record-fps", "not available in the page"},
    {"record-keyframes", "not available in the page"},
    {"captions", "not available in the page"},
    {"messages", "a page cannot read files; choose the file in Help, or drop it on the page"},
}};

}  // namespace

// A name is accepted if kPageParameters has it or if it is a front end's option with no reason
// against the page. Otherwise the front end's reason comes first, then the one in kDesktopOnly,
// and last the unknown parameter message.
void check_page_parameters(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") {
            return;
        }
        const std::string_view item = std::string_view(arg).substr(arg.starts_with("--") ? 2 : 0);
        const std::string_view name = item.substr(0, item.find('='));
        const auto known = std::find_if(kPageParameters.begin(), kPageParameters.end(),
                                        [&](const PageParameter& p) { return p.name == name; });
        // The front ends' table is searched by the full option name, so the dashes taken off above
        // are put back.
        const FrontEndOption* option = find_front_end_option("--" + std::string(name));
        const bool front_end_option = option != nullptr && option->not_in_page.empty();
        if (known != kPageParameters.end() || front_end_option) {
            const bool has_value =
                front_end_option ? option->value != OptionValue::none : known->has_value;
            // Only the '=' is looked for: "keys=" passes here with an empty value.
            if (has_value && item.find('=') == std::string_view::npos) {
                throw UsageError(std::string(name) + ": needs a value (" + std::string(name) +
                                 "=...)");
            }
            continue;
        }
        if (option != nullptr) {
            throw UsageError(std::string(name) + ": " + std::string(option->not_in_page));
        }
        for (const auto& [desktop, reason] : kDesktopOnly) {
            if (desktop == name) {
                throw UsageError(std::string(name) + ": " + std::string(reason));
            }
        }
        throw UsageError("unknown parameter '" + std::string(name) + "' (see ?help)");
    }
}

std::string in_page_terms(std::string_view message) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        // Each quote mark flips the state, and text between two of them is copied unchanged, so a
        // user's value such as '--x' keeps its dashes.
        if (c == '\'') {
            quoted = !quoted;
        }
        // Tested before the option rule, which would otherwise make "see help" of it.
        if (!quoted && message.substr(i).starts_with("see --help")) {
            out += "see ?help";
            // One less than the 10 characters matched, as the loop adds the last step.
            i += std::string_view("see --help").size() - 1;
            continue;
        }
        // An option's name, as "--name" at the start of a word.
        if (!quoted && message.substr(i).starts_with("--") && i + 2 < message.size() &&
            message[i + 2] >= 'a' && message[i + 2] <= 'z' &&
            (i == 0 || message[i - 1] == ' ' || message[i - 1] == '(')) {
            // Together with the loop's step this drops both dashes, so "(--speed" becomes
            // "(speed".
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// The list is kept by hand: a parameter added to kPageParameters needs its line here too. The text
// starts right after the opening parenthesis, so no blank line comes first.
std::string page_usage_text() {
    return R"(The page takes its settings from the address, after a ?, joined by &:
  thornwhistle.html?fast&start-time=12:00:00&mute

  fast                  virtual clock: jump instead of waiting
  start-time=HH:MM:SS   the time of day the clock starts at (start-time=23:59:00)
  speed=X               run the clock X times as fast (speed=4)
  keys=SCRIPT           keys to type, 'T KEY' items separated by ';', T in seconds
                        since the start; + is a blank, %2B a plus: keys=14+alt%2B7
  shot=T:/NAME.png      save the screen at T seconds (or 'end'), offered for
                        download (shot=23.5:/title.png)
  began-at=WHEN         join a show that began at WHEN (2026-12-31T23:00:00, with
                        Z or an offset such as %2B01:00, or seconds since the epoch)
  ends-at=WHEN          start the show so that its hour ends at WHEN
                        (ends-at=2027-01-01T00:00:00)
  volume=0..100         speaker volume (default 50)
  mute                  no sound, and no start screen
  crt                   the picture as a VGA monitor showed it (a switch in Help)
  words=WORDS           the words the show sees as its command line
                        (words=SEVEN+OWLS)
  help                  this list
  version               the version

Messages of your own: choose their file in Help, or drop it on the page; the
link to share carries them after the address's #messages=.
)";
}

}  // namespace tw
