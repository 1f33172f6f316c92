// The program's command line: options, then the words that the show sees as
// its command tail.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontends/frontends.h"
#include "platform/machine.h"
#include "program/moments.h"
#include "record/recorder.h"
#include "record/shots.h"

namespace tw {

// A --shot given in wall time: --shot=@EPOCH:FILE.
struct WallShot {
    double epoch_s = 0;
    std::string path;
};

// The range of --speed: what the clock keeps between a thousandth and a
// thousand times the real one.
inline constexpr double kSlowestSpeed = 0.001;
inline constexpr double kFastestSpeed = 1000;

struct CommandLine {
    FrontEndOptions front_end;
    bool fast = false;
    std::optional<double> start_time_s;
    double speed = 1.0;
    std::vector<ScriptedKey> keys;
    std::vector<Shot> shots;
    std::vector<WallShot> wall_shots;
    std::optional<Moment> began_at;
    std::optional<Moment> ends_at;
    std::string wav_path;
    std::string captions_path;  // --captions
    std::optional<RecordOptions> record;
    std::string font_path;      // --font; empty for our own font
    std::string messages_path;  // --messages; empty for the search of qelvo.dat
    std::string words;          // joined by single blanks
    bool help = false;
    bool version = false;
};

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
// WxH for --record-size: even sides from 16 up to kLargestRecordSize.
std::optional<PixelSize> parse_record_size(const std::string& text);

}  // namespace tw
