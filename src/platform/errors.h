// How the program stops: run-time errors and end_program both unwind to main
// as exceptions, so every front end restores the display in its destructor.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tw {

// The run-time errors the show can raise, numbered as the PC's error report
// numbered them.
enum class ErrorCode : std::uint8_t {
    illegal_function_call = 5,
    bad_record_number = 63,
};

// Where an error was raised; shown as the offset of the report's address.
enum class ErrorSite : std::uint16_t {
    text_cursor = 0x0112,
    text_colour = 0x0124,
    palette_attribute = 0x0140,
    capture_block = 0x0216,
    paste_block = 0x0238,
    play_music = 0x0302,
    seek_file = 0x0410,
    char_code = 0x0432,
};

std::string error_text(ErrorCode code);

class RunTimeError : public std::runtime_error {
public:
    RunTimeError(ErrorCode code, ErrorSite site)
        : std::runtime_error(error_text(code)), code_(code), site_(site) {}
    ErrorCode code() const { return code_; }
    ErrorSite site() const { return site_; }

private:
    ErrorCode code_;
    ErrorSite site_;
};

// What the PC raised for an argument out of range.
[[noreturn]] inline void illegal_function_call(ErrorSite site) {
    throw RunTimeError(ErrorCode::illegal_function_call, site);
}

// A file the program was asked to write cannot be made; the message names
// it (exit code 1).
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by end_program (and by a closed window or a signal). Not derived from
// std::exception so that no generic handler swallows it on the way to main.
struct ProgramEnd {
    int exit_code = 0;
    int signal = 0;      // the signal that ended the run, 0 for none
    std::string note{};  // one line for stderr, empty for none
};

}  // namespace tw
