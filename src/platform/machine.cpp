// The machine as a whole: its start, display modes, the command line, the
// warnings, the end of the program and the run-time error report.
#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "system/signals.h"

namespace tw {
namespace {

// The name the error report gives for the module, eight characters.
constexpr std::string_view kModuleName = "THORNWHI";
// The code segment shown in the error report's address.
constexpr unsigned kCodeSegment = 0x0F2A;

}  // namespace

std::string error_text(ErrorCode code) {
    switch (code) {
        case ErrorCode::illegal_function_call:
            return "Illegal function call";
        case ErrorCode::bad_record_number:
            return "Bad record number";
    }
    return "Unknown error";
}

Machine::Machine(FrontEnd& front_end, std::unique_ptr<TimeSource> time, MachineConfig config,
                 std::vector<MachineOutput*> outputs)
    : front_end_(front_end),
      outputs_(std::move(outputs)),
      time_(std::move(time)),
      config_(std::move(config)),
      synth_(config_.mute ? 0 : config_.volume_percent) {
    follows_words_ = config_.follow_words_always || front_end_.wants_words() ||
                     std::any_of(outputs_.begin(), outputs_.end(),
                                 [](const MachineOutput* o) { return o->wants_words(); });
    display_.keep_labels(follows_words_);
    start_mode_ = display_.mode();
    start_tick_ = time_->now_ticks();
    std::stable_sort(config_.keys.begin(), config_.keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.at_s < b.at_s; });
    reach_now();
}

Machine::~Machine() {
    close_files();
}

// ---- outputs ----------------------------------------------------------------

void Machine::output_failed(const OutputError& error) {
    shut_down();
    // A write that a signal cut short is that signal's end, not a fault.
    if (const int sig = take_pending_signal(); sig != 0) {
        throw ProgramEnd{128 + sig, sig, {}};
    }
    throw ProgramEnd{1, 0, std::string("thornwhistle: ") + error.what()};
}

// ---- display modes ----------------------------------------------------------

void Machine::set_graphics_mode() {
    display_.set_graphics_mode();
    front_end_.enter_graphics();
    cursor_row_ = 1;
    cursor_column_ = 1;
    text_colour_ = 15;
}

void Machine::set_text_mode() {
    display_.set_text_mode();
    front_end_.leave_graphics();
    cursor_row_ = 1;
    cursor_column_ = 1;
    text_colour_ = 7;
}

// ---- command line, end and errors ---------------------------------------------------

std::string Machine::command_tail() const {
    std::string tail = config_.command_line;
    const auto end = tail.find_first_of(std::string("\r\0", 2));
    if (end != std::string::npos) {
        tail.resize(end);
    }
    tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
    return upper_case_like_command_tail(tail);
}

std::string upper_case_like_command_tail(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

void Machine::warn_once(const std::string& text) {
    warn_once(text, text);
}

void Machine::warn_once(const std::string& kind, const std::string& text) {
    if (std::find(warning_kinds_.begin(), warning_kinds_.end(), kind) == warning_kinds_.end()) {
        warning_kinds_.push_back(kind);
        warnings_.push_back(text);
    }
}

void Machine::end_program() {
    shut_down();
    throw ProgramEnd{0, 0, {}};
}

void Machine::shut_down() {
    close_files();
    // The outputs end on the screen the program leaves (the quit ending's
    // text), not on the display mode of the start.
    const double time_s = show_time_s();
    observe_text(time_s);
    to_outputs([&](MachineOutput& output) { output.leaving(display_, time_s); });
    // Sound stops with the program; what is still queued is cut off.
    sound_end_s_ = std::min(sound_end_s_, time_s);
    if (display_.mode() != start_mode_) {
        if (start_mode_ == DisplayMode::text) {
            set_text_mode();
        } else {
            set_graphics_mode();
        }
    }
}

void Machine::report_error(const RunTimeError& error) {
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", kCodeSegment,
                  static_cast<unsigned>(error.site()));
    const std::string line = std::string(error.what()) + " in module " + std::string(kModuleName) +
                             " at address " + address;
    newline();
    print_item(error.what());
    print_item(" in ");
    print_item("module ");
    print_item(kModuleName);
    print_item(" at address ");
    print_item(address);
    newline();
    print_item("Hit any key to return to system");
    key_buffer_.clear();
    pending_extended_.clear();
    int signal = 0;
    try {
        wait_key();
    } catch (const ProgramEnd& end) {
        signal = end.signal;
    }
    shut_down();
    // Unlike the PC's run time, a failed run does not report success.
    throw ProgramEnd{signal != 0 ? 128 + signal : 1, signal, "thornwhistle: " + line};
}

void Machine::finish_run() {
    const double time_s = show_time_s();
    const double end_s = std::max(time_s, sound_end_s_);
    for (MachineOutput* output : outputs_) {
        output->finish(time_s, end_s);
    }
    for (const MachineOutput* output : outputs_) {
        for (const std::string& warning : output->warnings()) {
            warn_once(warning);
        }
    }
}

std::vector<std::string> Machine::output_failures() const {
    std::vector<std::string> failures;
    for (const MachineOutput* output : outputs_) {
        for (const std::string& failure : output->failures()) {
            failures.push_back(failure);
        }
    }
    return failures;
}

}  // namespace tw
