// thornwhistle: the one-hour intro. Parses the command line, opens a front
// end, runs the show and puts everything back the way it was.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/frontends.h"
#include "platform/keys.h"
#include "platform/record_progress.h"
#include "platform/run_time.h"
#include "platform/signals.h"
#include "platform/utf8.h"
#include "show/command_line.h"
#include "show/show.h"

namespace {

std::vector<std::filesystem::path> data_dirs() {
    std::vector<std::filesystem::path> dirs;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        dirs.push_back(exe.parent_path());
        dirs.push_back(exe.parent_path().parent_path() / "share" / "thornwhistle");
    }
    dirs.emplace_back(THORNWHISTLE_DATA_DIR);
    return dirs;
}

// A text-screen row, code page 437, as UTF-8 for the console.
std::string console_text(const std::string& row) {
    std::string out;
    for (const char ch : row) {
        const auto code = static_cast<std::uint8_t>(ch);
        tw::append_utf8(out, code == 0 ? U' ' : tw::unicode_from_cp437(code));
    }
    return out;
}

// What the show leaves for the console once the display is back: the text
// screen (the quit ending's text stays standing), then warnings and notes.
void print_after_the_show(const std::vector<std::string>& text_rows,
                          const std::vector<std::string>& warnings,
                          const std::vector<std::string>& notes) {
    for (const auto& row : text_rows) {
        if (!row.empty()) {
            std::cout << console_text(row) << '\n';
        }
    }
    std::cout.flush();
    for (const auto& w : warnings) {
        std::cerr << "thornwhistle: " << w << '\n';
    }
    for (const auto& n : notes) {
        if (!n.empty()) {
            std::cerr << n << '\n';
        }
    }
}

// The show without keys: the title, the hour, the credits and the finale
// up to its key; what the progress line counts the percentage of.
constexpr double kShowLength_s = 3650;

std::unique_ptr<tw::TimeSource> make_time(const tw::CommandLine& cl) {
    if (cl.fast) {
        return tw::make_virtual_time(cl.start_time_s.value_or(tw::local_time_of_day_s()));
    }
    return tw::make_real_time(cl.speed, cl.start_time_s.value_or(-1));
}

int run(const tw::CommandLine& cl) {
    tw::install_signal_handlers();
    tw::ShowState state;
    if (const char* phrase = std::getenv("THORNWHISTLE_ACCESS_PHRASE")) {
        state.access_phrase = phrase;
    }
    if (const char* password = std::getenv("THORNWHISTLE_FINALE_PASSWORD")) {
        state.finale_password = password;
    }
    // Opened first, so that a file that cannot be written stops the program
    // before a window opens.
    std::unique_ptr<tw::Recorder> encoder;
    if (cl.record) {
        try {
            encoder = tw::open_loadable_recorder(*cl.record);
        } catch (const tw::RecordError& e) {
            std::cerr << "thornwhistle: " << e.what() << '\n';
            return 1;
        }
    }
    std::string note;
    // Declared first, so that the front end's code outlives the front end.
    const auto host = tw::loadable_host_front_ends();
    auto front_end = tw::make_front_end(cl.front_end, *host, note);
    if (!note.empty()) {
        std::cerr << note << '\n';
    }
    std::unique_ptr<tw::ProgressRecorder> recorder;
    if (encoder) {
        const tw::RecordOptions& r = *cl.record;
        const double total_s = r.to_s.value_or(std::max(kShowLength_s, r.from_s)) - r.from_s;
        // The line would stand in the terminal front end's picture.
        const bool live = cl.fast && isatty(STDERR_FILENO) &&
                          (!front_end->has_keyboard() || cl.front_end.video == tw::Video::window);
        recorder =
            std::make_unique<tw::ProgressRecorder>(std::move(encoder), r.path, total_s, live);
    }
    tw::MachineConfig config;
    config.command_line = cl.words;
    config.keys = cl.keys;
    config.shots = cl.shots;
    config.wav_path = cl.wav_path;
    config.volume_percent = cl.front_end.volume_percent;
    config.mute = cl.front_end.mute;
    config.data_dirs = data_dirs();

    std::vector<std::string> text_rows;
    std::vector<std::string> warnings;
    tw::ProgramEnd end;
    {
        tw::Machine machine(*front_end, make_time(cl), config, recorder.get());
        end = tw::run_program(machine, state);
        if (std::string failure = machine.finish_run(); !failure.empty()) {
            end.exit_code = end.signal != 0 ? end.exit_code : 1;
            end.note = failure;
        }
        if (machine.display().mode() == tw::DisplayMode::text) {
            for (int row = 0; row < tw::kTextRows; ++row) {
                text_rows.push_back(machine.display().text_row(row));
            }
        }
        warnings = machine.warnings();
    }
    const std::string front_end_note = front_end->end_note();
    front_end.reset();  // the display and the terminal are back from here on
    const std::string record_note = recorder ? recorder->summary() : std::string();
    recorder.reset();  // a recording not finished leaves no file behind
    print_after_the_show(text_rows, warnings, {front_end_note, end.note, record_note});
    if (end.signal != 0) {
        // Let the exit status tell the signal, as the shell expects.
        std::signal(end.signal, SIG_DFL);
        std::raise(end.signal);
    }
    return end.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    tw::CommandLine cl;
    try {
        cl = tw::parse_command_line(args);
    } catch (const tw::UsageError& e) {
        std::cerr << "thornwhistle: " << e.what() << '\n';
        return 2;
    }
    if (cl.help) {
        std::cout << tw::usage_text();
        return 0;
    }
    if (cl.version) {
        std::cout << "thornwhistle " THORNWHISTLE_VERSION "\n";
        return 0;
    }
    try {
        return run(cl);
    } catch (const tw::FrontEndError& e) {
        std::cerr << "thornwhistle: " << e.what() << '\n';
        return 2;
    }
}
