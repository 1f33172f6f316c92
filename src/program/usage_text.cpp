/*
 * Supplies the help as one fixed block of text, with nothing computed or looked up. Defaults,
 * limits and setting names are typed in by hand, so they do not follow the code: a change to
 * kFinalePasswordWidth or to a setting's name in settings.cpp needs the same change in the wording
 * here.
 */
#include "program/usage_text.h"

namespace tw {

// Builds a new string on each call, so a caller may alter its copy freely. The text already ends
// in a line break, and a caller that adds another prints a blank line.
std::string usage_text() {
    // In a raw literal, line breaks, quotes and backslashes come out as typed, and the
    // descriptions line up only through the spaces typed here. Usage follows the opening
    // parenthesis directly, since a break there would print an empty first line. A closing
    // parenthesis followed at once by a double quote ends the literal, so option text must not
    // contain that pair unless a delimiter is added at both ends.
    return R"(Usage: thornwhistle [OPTIONS] [--] [WORDS...]
A self-running intro that lasts exactly one hour. WORDS, joined by single
blanks, are the command line the show sees.

Options (only before the first word):
  --video=auto|window|terminal|text|none   where to show it (default auto;
                          text: no picture, the show's words as lines on
                          stdout as they appear)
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
  --scale=N               window size as a multiple of 320x240 (at most what
                          fits the display)
  --fullscreen            start in desktop fullscreen (Alt+Enter toggles)
  --volume=0..100         speaker volume (default 50)
  --mute                  no sound
  --help                  show this help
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
