#include "program/usage_text.h"

#include "frontends/frontend_table.h"

namespace tw {
namespace {

// Where the options' descriptions begin.
constexpr std::size_t kHelpColumn = 26;

// `lines`, broken at '\n', each after the first on a line of its own at the
// help column.
std::string indented(std::string_view lines) {
    std::string text;
    for (const char c : lines) {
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
            notes += ";\n" + std::string(row.help);
        }
    }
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

}  // namespace

std::string usage_text() {
    return R"(Usage: thornwhistle [OPTIONS] [--] [WORDS...]
A self-running intro that lasts exactly one hour. WORDS, joined by single
blanks, are the command line the show sees.

Options (only before the first word):
)" + video_help() +
           options_help(HelpPlace::after_video) +
           R"(  --fast                  virtual clock: jump instead of waiting
  --start-time=HH:MM:SS[.CC]  the time of day the clock starts at
  --speed=X               run the real clock X times as fast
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
                          .vtt (WebVTT) or .srt (SubRip)
  --record=FILE           record the show: .mp4 (H.264, AAC), .webm or .mkv
                          (VP9, Opus), .gif (no sound), or the sound alone:
                          .flac, .opus, .ogg (Vorbis), .wav
  --record-size=WxH       the recording's picture size (default 1280x960, at
                          most 7680x4320)
  --record-from=T         start recording at T seconds of the show
  --record-to=T           stop at T seconds (or 'end', the default)
  --font=FILE             draw text with an 8x8 PSF console font (plain or
                          gzipped); characters it lacks keep our glyphs
  --messages=FILE         the countdown's messages from FILE, a message file or
                          its source text (see thornwhistle-messages(6));
                          qelvo.dat is then looked for nowhere
)" + options_help(HelpPlace::after_files) +
           R"(  --help                  show this help
  --version               show the version

The show lasts an hour. Ctrl+C, or closing the window, ends it at any time;
--speed=N or --fast gets there sooner.

Environment:
  THORNWHISTLE_ACCESS_PHRASE    replaces the access phrase (any case; not empty)
  THORNWHISTLE_FINALE_PASSWORD  replaces the finale's password (UTF-8, at most
                                40 characters, each with a code page 437 form)
)";
}

}  // namespace tw
