// thornwhistle in a web page: the options from the query string through the
// command line's parser, the start screen, the show, and the end screen that
// offers to watch it again. The page's own program entry; the show, the
// machine and the data reader are the desktop's.
#include <exception>
#include <string>
#include <vector>

#include "platform/run_time.h"
#include "platform/web_frontend.h"
#include "show/command_line.h"
#include "show/page_options.h"
#include "show/show.h"
#include "version.h"

namespace {

constexpr const char* kEndLine = "The show has ended. Press Enter or click to watch it again";

// Options of the desktop that a page cannot honour, named as a usage error.
void reject_desktop_options(const tw::CommandLine& cl) {
    if (cl.front_end.video != tw::Video::automatic) {
        throw tw::UsageError("--video: the page always shows the picture in the page");
    }
    if (cl.front_end.scale != 0) {
        throw tw::UsageError("--scale: the page follows the size of the browser window");
    }
    if (cl.front_end.fullscreen) {
        throw tw::UsageError(
            "--fullscreen: a page may go fullscreen only on a click or a key "
            "(double-click, or Alt+Enter)");
    }
    if (!cl.font_path.empty()) {
        throw tw::UsageError("--font: a page cannot read files; not available in the page");
    }
    if (!cl.wav_path.empty()) {
        throw tw::UsageError("--wav: not available in the page");
    }
}

std::unique_ptr<tw::TimeSource> make_time(const tw::CommandLine& cl) {
    if (cl.fast) {
        return tw::make_virtual_time(cl.start_time_s.value_or(tw::local_time_of_day_s()));
    }
    return tw::make_real_time(cl.speed, cl.start_time_s.value_or(-1));
}

// One showing, from the start screen to what the show leaves on the page.
void run_once(const tw::CommandLine& cl) {
    tw::ShowState state;
    tw::WebFrontEnd front_end(cl.front_end);
    tw::MachineConfig config;
    config.command_line = cl.words;
    config.keys = cl.keys;
    config.shots = cl.shots;
    config.volume_percent = cl.front_end.volume_percent;
    config.mute = cl.front_end.mute;
    std::vector<std::string> notes;
    {
        tw::Machine machine(front_end, make_time(cl), config);
        tw::page::set_state("running");
        const tw::ProgramEnd end = tw::run_program(machine, state);
        machine.finish_run();
        front_end.show_now(machine.display());
        tw::page::note_text_screen(machine.display());
        for (const auto& w : machine.warnings()) {
            notes.push_back("thornwhistle: " + w);
        }
        if (!end.note.empty()) {
            notes.push_back(end.note);
        }
    }
    std::string note_text;
    for (const auto& n : notes) {
        note_text += (note_text.empty() ? "" : "\n") + n;
    }
    tw::page::show_line("note", note_text);
    for (const tw::Shot& shot : cl.shots) {
        tw::page::offer_file(shot.path);
    }
}

}  // namespace

int main() {
    tw::page::init();
    const std::vector<std::string> args = tw::arguments_from_query(tw::page::query());
    tw::CommandLine cl;
    try {
        cl = tw::parse_command_line(args);
        reject_desktop_options(cl);
    } catch (const tw::UsageError& e) {
        tw::page::show_line("line", std::string("thornwhistle: ") + e.what());
        tw::page::set_state("error");
        return 2;
    }
    if (cl.help || cl.version) {
        tw::page::show_line("line",
                            cl.help ? tw::usage_text() : "thornwhistle " THORNWHISTLE_VERSION_TEXT);
        tw::page::set_state("ended");
        return 0;
    }
    if (!cl.front_end.mute) {
        tw::page::set_state("start");
        tw::page::wait_for_start(true);
    }
    for (;;) {
        tw::page::show_line("line", "");
        tw::page::show_line("note", "");
        run_once(cl);
        tw::page::show_line("line", kEndLine);
        tw::page::set_state("ended");
        tw::page::wait_for_restart();
    }
}
