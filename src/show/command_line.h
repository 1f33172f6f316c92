// The program's command line: options, then the words that the show sees as
// its command tail.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/frontends.h"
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
    std::string font_path;  // --font; empty for our own font
    std::string words;      // joined by single blanks
    bool help = false;
    bool version = false;
};

// A bad option or value; the message names it (exit code 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

CommandLine parse_command_line(std::span<const std::string> args);
std::vector<ScriptedKey> parse_key_script(const std::string& script);
// HH:MM:SS or HH:MM:SS.CC as seconds since midnight.
std::optional<double> parse_time_of_day(const std::string& text);
std::string usage_text();

}  // namespace tw
