// thornwhistle: the one-hour intro. Parses the command line, opens a front
// end, runs the show and puts everything back the way it was.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/frontends.h"
#include "platform/machine.h"
#include "platform/text_events.h"
#include "program/command_line.h"
#include "program/font_file.h"
#include "program/output_paths.h"
#include "program/own_messages.h"
#include "program/settings.h"
#include "program/show_setup.h"
#include "program/together.h"
#include "program/usage_text.h"
#include "record/captions_output.h"
#include "record/record_progress.h"
#include "record/recording_output.h"
#include "record/shots.h"
#include "record/wav_output.h"
#include "show/show.h"
#include "system/install_paths.h"
#include "system/signals.h"
#include "system/standard_output.h"
#include "system/wrapped_lines.h"
#include "version.h"

namespace {

// A line for stderr, wrapped at its terminal's width (79 columns when it
// says none); whole where stderr is a file or a pipe, for the programs that
// read it.
std::string console_text(const std::string& line) {
    if (isatty(STDERR_FILENO) != 1) {
        return line;
    }
    const std::size_t columns = tw::terminal_columns(STDERR_FILENO);
    return tw::wrapped_text(line, columns > 0 ? columns : 79);
}

// What the show leaves for the console once the display is back: the text
// screen (the quit ending's text stays standing), then warnings and notes.
// The errno of a failed write of the text, or 0.
int print_after_the_show(const std::vector<std::string>& text_rows,
                         const std::vector<std::string>& warnings,
                         const std::vector<std::string>& notes) {
    for (const auto& row : text_rows) {
        if (!row.empty()) {
            std::cout << tw::utf8_from_cp437(row) << '\n';
        }
    }
    errno = 0;
    const int text_error = std::cout.flush() ? 0 : (errno != 0 ? errno : EIO);
    for (const auto& w : warnings) {
        std::cerr << console_text("thornwhistle: " + w) << '\n';
    }
    for (const auto& n : notes) {
        if (!n.empty()) {
            std::cerr << console_text(n) << '\n';
        }
    }
    return text_error;
}

// The show without keys: the title, the hour, the credits and the finale
// up to its key, and the prompt held at the end of a recording; what the
// progress line counts the percentage of.
constexpr double kShowLength_s = 3654 + tw::kRecordedKeyWait_s;

// What a user at a terminal gets before a show on the real clock: how long
// it lasts and how to leave or hurry it. On stderr, never mixing with the
// text on stdout; the terminal front end also shows it on the show's own
// screen for its first seconds, since a line written before it takes the
// screen is seen only once the show has ended.
std::string start_line(double speed) {
    std::ostringstream line;
    line << "thornwhistle: the show lasts an hour";
    if (speed != 1.0) {
        line << " (" << 60.0 / speed << " minutes at --speed=" << speed << ")";
    }
    line << "; Ctrl+C (or closing the window) ends it; --fast or --speed=N gets there sooner";
    return line.str();
}

// Our font, or the one --font names; read before anything opens, so that a
// bad file is a usage error with nothing to put back.
tw::FontTable chosen_font(const std::string& path) {
    if (path.empty()) {
        return tw::font8x8();
    }
    const tw::PsfFont font = tw::load_font_file(path);
    if (!font.error.empty()) {
        throw tw::UsageError("--font: " + font.error);
    }
    return font.glyphs;
}

// A moment as local date and time, for the console.
std::string local_text(double epoch_s) {
    const auto t = static_cast<std::time_t>(std::floor(epoch_s));
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Ends the program as the signal would have (the shell's 128+N).
int end_by_signal(int sig) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return 128 + sig;
}

// What was written to stdout counts only once it is there: a failed write,
// flush or close is one line and exit 1. A reader that left (SIGPIPE, if
// caught) ends the program by that signal, as a pipe's writer should.
int with_stdout_closed(int exit_code, int earlier_error = 0) {
    const int closed_error = tw::close_standard_output();
    const int error_number = earlier_error != 0 ? earlier_error : closed_error;
    if (const int sig = tw::take_pending_signal(); sig != 0) {
        return end_by_signal(sig);
    }
    if (error_number != 0) {
        std::cerr << "thornwhistle: cannot write to stdout: " << std::strerror(error_number)
                  << '\n';
        return std::max(exit_code, 1);
    }
    return exit_code;
}

int run(const tw::CommandLine& cl) {
    tw::refuse_shared_output_paths(cl);
    const tw::FontTable font = chosen_font(cl.font_path);
    // Read before anything opens, like the font: a faulty source stops the
    // program with the message tool's own lines.
    tw::OwnMessages own_messages;
    if (!cl.messages_path.empty()) {
        own_messages = tw::read_own_messages(cl.messages_path);
        if (!own_messages.image) {
            for (const std::string& line : own_messages.errors) {
                std::cerr << tw::printable(line) << '\n';
            }
            return 2;
        }
        for (const std::string& line : own_messages.notes) {
            std::cerr << tw::printable(line) << '\n';
        }
    }
    const double program_start_epoch_s = tw::system_epoch_s();
    const std::optional<tw::JoinedStart> joined = tw::joined_start(cl);
    const double begin_epoch_s = joined ? joined->begin_epoch_s : program_start_epoch_s;
    const std::vector<tw::Shot> shots = tw::show_shots(cl, begin_epoch_s);
    for (const auto& [option, moment] :
         {std::pair{"--began-at", &cl.began_at}, {"--ends-at", &cl.ends_at}}) {
        if (*moment && !(*moment)->warning.empty()) {
            std::cerr << "thornwhistle: " << option << ": " << (*moment)->warning << '\n';
        }
    }
    // A show still to come says when it begins.
    const bool waiting = begin_epoch_s > program_start_epoch_s;
    if (waiting) {
        std::cerr << "thornwhistle: the show begins at " << local_text(begin_epoch_s) << ", in "
                  << tw::wait_text(begin_epoch_s - program_start_epoch_s)
                  << "; the screen stays black until then\n";
    }
    tw::install_signal_handlers();
    // A stopped X server, say, holds the main thread in a wait that no
    // signal ends.
    tw::start_end_watchdog(std::chrono::seconds(2));
    tw::ShowState state;
    const auto setting = [](const char* name) -> std::optional<std::string_view> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string_view>(value) : std::nullopt;
    };
    const std::vector<std::string> setting_warnings = tw::apply_settings(
        state, setting("THORNWHISTLE_ACCESS_PHRASE"), setting("THORNWHISTLE_FINALE_PASSWORD"));
    // Opened first, so that a file that cannot be written stops the program
    // before a window opens.
    std::unique_ptr<tw::Recorder> encoder;
    if (cl.record) {
        try {
            encoder = tw::open_loadable_recorder(*cl.record);
        } catch (const tw::RecordError& e) {
            // A signal that cut the open short (of a pipe nobody reads yet)
            // ends the run as the signal does.
            if (const int sig = tw::take_pending_signal(); sig != 0) {
                return end_by_signal(sig);
            }
            std::cerr << "thornwhistle: " << e.what() << '\n';
            return 1;
        }
    }
    if (cl.record && cl.record->crt && cl.record->format->picture == tw::PictureKind::paletted) {
        std::cerr << "thornwhistle: --crt does not apply to a " << cl.record->format->extension
                  << " recording; its colours stay the DAC's\n";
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
                          (!front_end->has_keyboard() || cl.front_end.video == "window");
        recorder =
            std::make_unique<tw::ProgressRecorder>(std::move(encoder), r.path, total_s, live);
    }
    // A show still to come has said when it begins instead.
    if (!cl.fast && !waiting) {
        front_end->show_start_note(start_line(cl.speed));
        if (isatty(STDERR_FILENO) == 1) {
            std::cerr << console_text(start_line(cl.speed)) << '\n';
        }
    }
    tw::MachineConfig config = tw::machine_config(cl);
    config.data_dirs = tw::installed_data_dirs();
    if (own_messages.image) {
        config.message_image = std::move(own_messages.image);
        config.message_name = cl.messages_path;
    }
    config.font = font;
    // Words are followed only for a front end or an output that tells them.
    config.follow_words_always = false;

    std::vector<std::string> text_rows;
    std::vector<std::string> warnings;
    std::vector<std::string> failures;
    tw::ProgramEnd end;
    {
        // The outputs, in the order their failures are told.
        std::vector<tw::MachineOutput*> outputs;
        std::optional<tw::WavOutput> wav;
        if (!cl.wav_path.empty()) {
            outputs.push_back(&wav.emplace(cl.wav_path));
        }
        std::optional<tw::RecordingOutput> recording;
        if (recorder) {
            outputs.push_back(&recording.emplace(*recorder));
        }
        std::optional<tw::CaptionsOutput> captions;
        if (!cl.captions_path.empty()) {
            // A sidecar fits the recording it goes with.
            outputs.push_back(
                &captions.emplace(cl.captions_path, cl.record ? cl.record->from_s : 0.0));
        }
        tw::ShotSchedule shot_schedule(shots);
        outputs.push_back(&shot_schedule);
        tw::Machine machine(*front_end, tw::show_clock(cl, joined), config, std::move(outputs));
        for (const auto& w : setting_warnings) {
            machine.warn_once(w);
        }
        end = tw::run_program(machine, state);
        machine.finish_run();
        // A signal while the last of the WAV was written (to a full pipe,
        // say) ends the run as one during the show does.
        if (const int sig = tw::take_pending_signal(); sig != 0 && end.signal == 0) {
            end = tw::ProgramEnd{128 + sig, sig, {}};
        }
        // The text show has told the text screen's words already.
        if (machine.display().mode() == tw::DisplayMode::text && cl.front_end.video != "text") {
            bool any_text = false;
            for (int row = 0; row < tw::kTextRows; ++row) {
                text_rows.push_back(machine.display().text_row(row));
                any_text = any_text || !text_rows.back().empty();
            }
            // After a normal end the text stays standing, in a window until
            // a key or a close (an error report has had its key already).
            if (any_text && end.exit_code == 0 && end.signal == 0) {
                front_end->keep_text_screen(machine.display());
                if (const int sig = tw::take_pending_signal(); sig != 0) {
                    end.exit_code = 128 + sig;
                    end.signal = sig;
                }
            }
        }
        warnings = machine.warnings();
        failures = machine.output_failures();
    }
    const std::string front_end_note = front_end->end_note();
    front_end.reset();  // the display and the terminal are back from here on
    const std::string record_note = recorder ? recorder->summary() : std::string();
    recorder.reset();  // a recording not finished leaves no file behind
    const int text_error =
        print_after_the_show(text_rows, warnings, {front_end_note, end.note, record_note});
    for (const auto& failure : failures) {
        std::cerr << "thornwhistle: " << failure << '\n';
    }
    if (end.signal != 0) {
        // Let the exit status tell the signal, as the shell expects.
        return end_by_signal(end.signal);
    }
    // An output asked for and not written is a failed run, whatever the show did.
    return with_stdout_closed(failures.empty() ? end.exit_code : std::max(end.exit_code, 1),
                              text_error);
}

}  // namespace

int main(int argc, char** argv) {
    tw::open_missing_standard_streams();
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
        return with_stdout_closed(0);
    }
    if (cl.version) {
        std::cout << "thornwhistle " THORNWHISTLE_VERSION_TEXT "\n";
        return with_stdout_closed(0);
    }
    try {
        return run(cl);
    } catch (const tw::FrontEndError& e) {
        std::cerr << "thornwhistle: " << e.what() << '\n';
        return 2;
    } catch (const tw::OutputError& e) {
        // A signal that cut the open short (of a FIFO nobody reads yet)
        // ends the run as the signal does.
        if (const int sig = tw::take_pending_signal(); sig != 0) {
            return end_by_signal(sig);
        }
        std::cerr << "thornwhistle: " << e.what() << '\n';
        return 1;
    } catch (const tw::UsageError& e) {
        std::cerr << "thornwhistle: " << e.what() << '\n';
        return 2;
    }
}
