/*
 * Builds the help text by joining literal blocks with lines generated from the front-end table and
 * the record-format table, so that a new row in a table reaches the help without an edit to the
 * literals. The helpers return whole lines that end in a newline, or nothing at all, and
 * usage_text sets them between the blocks in a fixed order. Descriptions line up at one column,
 * which the generated lines take from kHelpColumn and the literals keep by hand. Nothing is kept
 * between calls.
 */
#include "program/usage_text.h"

#include <vector>

#include "frontends/frontend_table.h"
#include "record/record_format.h"

namespace tw {
namespace {

// Where the options' descriptions begin.
constexpr std::size_t kHelpColumn = 26;

// `lines`, broken at '\n', each after the first on a line of its own at the
// help column.
std::string indented(std::string_view lines) {
    std::string text;
    for (const char c : lines) {
        // The newline itself is copied before the blanks go in, so text that ended in '\n' would
        // leave a line of 26 blanks behind it; callers add the final newline themselves.
        text += c;
        if (c == '\n') {
            text += std::string(kHelpColumn, ' ');
        }
    }
    return text;
}

// --video's line, with what each front end's row adds.
std::string video_help() {
    std::string names = "auto";
    std::string notes;
    for (const FrontEndRow& row : front_end_rows()) {
        names += "|" + std::string(row.name);
        if (!row.help.empty()) {
            // The separator comes before each note, so the closing bracket follows the last one
            // directly. A single row with the help "x" gives "(default auto;", then "x)" on the
            // next line at the help column.
            notes += ";\n" + std::string(row.help);
        }
    }
    // Three fixed blanks follow the names, however long the list grows, so the first line of this
    // description need not start at the help column; the lines after it do.
    return "  --video=" + names + "   " + indented("where to show it (default auto" + notes + ")") +
           "\n";
}

// The front ends' options that --help lists at `place`.
std::string options_help(HelpPlace place) {
    std::string text;
    for (const FrontEndOption* option : front_end_options()) {
        if (option->place != place) {
            continue;
        }
        std::string usage = "  " + std::string(option->name);
        // A choice shows its values as "=a|b" and a whole number shows its placeholder; an option
        // of another kind is listed by its bare name.
        if (option->value == OptionValue::choice) {
            usage += "=";
            for (std::size_t i = 0; i < option->choices.size(); ++i) {
                usage += (i == 0 ? "" : "|") + std::string(option->choices[i]);
            }
        } else if (option->value == OptionValue::whole_number) {
            usage += "=" + std::string(option->help_value);
        }
        // At least two blanks before the description, else it starts below.
        usage += usage.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - usage.size(), ' ')
                                                 : "\n" + std::string(kHelpColumn, ' ');
        text += usage + indented(option->help) + "\n";
    }
    return text;
}

// The widest line record_usage makes when it joins words. The literal blocks are broken by hand
// and don't follow this value.
constexpr std::size_t kUsageWidth = 79;

// The formats as the table lists them, those with a picture first; rows
// side by side with the same note share it (".webm or .mkv (VP9, Opus)").
std::string record_formats_phrase(bool with_picture) {
    std::vector<std::string> items;
    std::vector<const RecordFormat*> group;
    // Turns the waiting group into one item and empties it. The rows in a group share one note, so
    // the last row's stands for them all. Three extensions read ".a, .b or .c". An empty group
    // adds nothing, which makes the call after the loop harmless when no row matched.
    auto flush = [&] {
        if (group.empty()) {
            return;
        }
        std::string item;
        for (std::size_t i = 0; i < group.size(); ++i) {
            item += i == 0 ? "" : i + 1 == group.size() ? " or " : ", ";
            item += group[i]->extension;
        }
        const std::string note = group.back()->usage_note;
        items.push_back(note.empty() ? item : item + " (" + note + ")");
        group.clear();
    };
    for (const RecordFormat& f : record_formats()) {
        // A skipped row doesn't end the group, so two rows count as side by side when just rows of
        // the other kind stand between them.
        if (f.has_picture() != with_picture) {
            continue;
        }
        // A row without a note stands alone, even after another without one. The notes are
        // compared as strings because they are character pointers, and equal text may lie at
        // different addresses.
        if (!group.empty() &&
            (*f.usage_note == '\0' || std::string(f.usage_note) != group.back()->usage_note)) {
            flush();
        }
        group.push_back(&f);
    }
    // The last group has no row after it to close it.
    flush();
    std::string phrase;
    for (const std::string& item : items) {
        phrase += (phrase.empty() ? "" : ", ") + item;
    }
    return phrase;
}

// --record's lines, its words wrapped under the column of descriptions.
std::string record_usage() {
    std::string words = "record the show: " + record_formats_phrase(true);
    const std::string sound_alone = record_formats_phrase(false);
    if (!sound_alone.empty()) {
        words += ", or the sound alone: " + sound_alone;
    }
    std::string text;
    std::string line = "  --record=FILE";
    // The option takes 15 characters, so 11 blanks bring the first word to the help column.
    line.resize(kHelpColumn, ' ');
    bool line_has_words = false;
    std::size_t pos = 0;
    while (pos < words.size()) {
        // Words end at blanks alone, so a line may also break inside a note's brackets.
        std::size_t end = words.find(' ', pos);
        if (end == std::string::npos) {
            end = words.size();
        }
        const std::string word = words.substr(pos, end - pos);
        pos = end + 1;
        // The 1 is the blank before the word: a line of 70 takes a word of 8 and is then exactly
        // 79 long, while a word of 9 starts a new line. A line without words takes its word
        // whatever the length, or an overlong one would leave an empty line before it.
        if (line_has_words && line.size() + 1 + word.size() > kUsageWidth) {
            text += line + "\n";
            line = std::string(kHelpColumn, ' ');
            line_has_words = false;
        }
        line += (line_has_words ? " " : "") + word;
        line_has_words = true;
    }
    // The loop stores a line when the next word overflows it, so the last one is still to be added
    // here.
    return text + line + "\n";
}

}  // namespace

std::string usage_text() {
    // Each literal that a helper follows ends with a newline, so that the helper's text starts at
    // the left edge. Keep that newline when editing the blocks.
    return R"(Usage: thornwhistle [OPTIONS] [--] [WORDS...]
A self-running intro that lasts exactly one hour. WORDS, joined by single
blanks, are the command line the show sees.

Options (only before the first word). A value follows '=' or comes as the
next argument: --speed=30 or --speed 30.
)" + video_help() +
           options_help(HelpPlace::after_video) +
           R"(  --fast                  virtual clock: jump instead of waiting
  --start-time=HH:MM:SS[.CC]  the time of day the clock starts at
  --speed=X               run the real clock X times as fast (0.001 to 1000)
  --keys=SCRIPT           keys to type: 'T KEY' items separated by ';', T in
                          seconds since the start, e.g. '5 alt+2; 9 f7'
                          (KEY: a character, space, enter, esc, tab, backspace,
                          f1-f12, left, right, up, down, home, end, pgup, pgdn,
                          ins, del, with shift+, ctrl+, alt+; or code:N)
  --shot=T:FILE.png       save the screen when the clock reaches T seconds
                          (or 'end': as the program leaves it, or @EPOCH: at
                          that wall-clock moment); repeatable
  --began-at=WHEN         join a show that began at WHEN (2026-12-31T23:00:00,
                          with Z or an offset such as +01:00 if wanted, or
                          seconds since the epoch); a later WHEN is waited for
  --ends-at=WHEN          start the show so that its hour ends at WHEN
  --wav=FILE              also write the speaker to a WAV file
  --captions=FILE         also write the show's words as timed cues:
                          .vtt (WebVTT) or .srt (SubRip); with --record-from,
                          timed from the recording's start
)" + record_usage() +
           R"(  --record-size=WxH       the recording's picture size (default 1280x960, at
                          most 7680x4320)
  --record-from=T         start recording at T seconds of the show
  --record-to=T           stop at T seconds (or 'end', the default)
  --record-fps=N          a frame every 1/N s (.mp4 and .mkv: 30), or 'changes'
                          (one where the picture changed: .webm and .gif)
  --record-keyframes=S    a key frame at least every S seconds (default 2)
  --crt                   the picture as a VGA monitor showed it: 400 beam
                          lines and a phosphor grille (window, page, recording)
  --font=FILE             draw text with an 8x8 PSF console font (plain or
                          gzipped); characters it lacks keep our glyphs
  --messages=FILE         the countdown's messages from FILE, a message file or
                          its source text (see thornwhistle-messages(6));
                          qelvo.dat is then looked for nowhere
)" + options_help(HelpPlace::after_files) +
           R"(  -h, --help              show this help
  -V, --version           show the version

The show lasts an hour. Ctrl+C, or closing the window, ends it at any time;
--speed=N or --fast gets there sooner.

Environment:
  THORNWHISTLE_ACCESS_PHRASE    replaces the access phrase (any case; not empty)
  THORNWHISTLE_FINALE_PASSWORD  replaces the finale's password (UTF-8, at most
                                40 characters, each with a code page 437 form)
)";
}

}  // namespace tw
