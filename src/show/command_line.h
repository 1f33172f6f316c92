// The program's command line: options, then the words that the show sees as
// its command tail.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/frontends.h"
#include "platform/recorder.h"
#include "platform/run_time.h"

namespace tw {

struct CommandLine {
    FrontEndOptions front_end;
    bool fast = false;
    std::optional<double> start_time_s;
    double speed = 1.0;
    std::vector<ScriptedKey> keys;
    std::vector<Shot> shots;
    std::string wav_path;
    std::optional<RecordOptions> record;
    std::string font_path;  // --font; empty for our own font
    std::string words;      // joined by single blanks
    bool help = false;
    bool version = false;
};

// Key and shot times past this many seconds (about 31 years) are refused:
// the show never gets there, and the count of ticks must not overflow.
inline constexpr double kLatestScriptTime_s = 1e9;

// A bad option or value; the message names it (exit code 2). Whatever it
// echoes of the command line is made safe for a terminal first.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& text);
};

// The text with control characters and bytes that are not UTF-8 written as
// \xNN escapes, so that echoing it to a terminal can
// never move the cursor or change the terminal's state.
std::string printable(std::string_view text);

CommandLine parse_command_line(std::span<const std::string> args);
std::vector<ScriptedKey> parse_key_script(const std::string& script);
// HH:MM:SS or HH:MM:SS.CC as seconds since midnight.
std::optional<double> parse_time_of_day(const std::string& text);
// WxH for --record-size: even sides from 16 to 7680.
std::optional<PixelSize> parse_record_size(const std::string& text);
std::string usage_text();

}  // namespace tw
