// thornwhistle in a web page: the options from the query string through the
// command line's parser, the start screen, the show, and the end screen that
// offers to watch it again. A show of the time of day begins at a moment the
// page names in its link to share (--began-at), so that the link starts
// everyone's page on the same show. The page's own program entry; the show, the
// machine and the data reader are the desktop's.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "frontends/web/web_frontend.h"
#include "platform/machine.h"
#include "program/command_line.h"
#include "program/moments.h"
#include "program/own_messages.h"
#include "program/page_options.h"
#include "program/show_setup.h"
#include "program/together.h"
#include "record/shots.h"
#include "show/show.h"
#include "version.h"

namespace {

constexpr const char* kEndLine = "The show has ended. Press Enter or click to watch it again";
constexpr const char* kEndTouchLine = "The show has ended. Tap to watch it again";

// The show's options, and the begin they give when the page joins a show.
struct Showing {
    std::vector<std::string> args;
    tw::CommandLine cl;
    std::optional<tw::JoinedStart> joined;
};

// The query's options; a real-time show of the time of day that names no
// begin of its own begins now, as --began-at, so that its link gives every
// page the same show. Throws UsageError.
Showing showing_from(const std::vector<std::string>& query_args) {
    Showing showing;
    showing.args = query_args;
    tw::check_page_parameters(showing.args);
    showing.cl = tw::parse_command_line(showing.args);
    const tw::CommandLine& cl = showing.cl;
    if (!cl.fast && !cl.start_time_s && cl.speed == 1.0 && !cl.began_at && !cl.ends_at &&
        !cl.help && !cl.version) {
        const auto words = std::find(showing.args.begin(), showing.args.end(), "--");
        showing.args.insert(
            words, "--began-at=" + tw::local_moment_text(tw::system_epoch_s(),
                                                         tw::MomentPrecision::millisecond));
        showing.cl = tw::parse_command_line(showing.args);
    }
    showing.joined = tw::joined_start(showing.cl);
    return showing;
}

// Where own_messages.js leaves the file that the address's fragment brought.
constexpr const char* kPageMessagesFile = "messages.txt";
constexpr const char* kOwnMessagesLine = "with your own messages";

// The fragment's messages, read as --messages reads a file; none when the
// address brought none.
tw::OwnMessages page_messages() {
    if (::access(kPageMessagesFile, F_OK) != 0) {
        return {};
    }
    return tw::read_own_messages(kPageMessagesFile);
}

// One showing, from its begin to what the show leaves on the page.
void run_once(const Showing& showing, const std::optional<std::string>& messages) {
    const tw::CommandLine& cl = showing.cl;
    const double now_epoch_s = tw::system_epoch_s();
    const double begin_epoch_s = showing.joined ? showing.joined->begin_epoch_s : now_epoch_s;
    tw::MachineConfig config = tw::machine_config(cl);
    const std::vector<tw::Shot> shots = tw::show_shots(cl, begin_epoch_s);
    if (messages) {
        config.message_image = messages;
        config.message_name = kPageMessagesFile;
    }
    if (showing.joined) {
        tw::page::show_link(tw::query_from_arguments(showing.args));
    }
    if (begin_epoch_s > now_epoch_s) {
        tw::page::show_wait(begin_epoch_s);
    }
    tw::ShowState state;
    tw::WebFrontEnd front_end(cl.front_end);
    std::vector<std::string> notes;
    {
        tw::ShotSchedule shot_schedule(shots);
        tw::Machine machine(front_end, tw::show_clock(cl, showing.joined), config,
                            {&shot_schedule});
        tw::page::set_state("running");
        const tw::ProgramEnd end = tw::run_program(machine, state);
        machine.finish_run();
        front_end.show_now(machine.display());
        tw::page::note_text_screen(machine.display());
        for (const auto& w : machine.warnings()) {
            notes.push_back("thornwhistle: " + w);
        }
        for (const auto& f : machine.output_failures()) {
            notes.push_back("thornwhistle: " + f);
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
    for (const tw::Shot& shot : shots) {
        tw::page::offer_file(shot.path);
    }
}

// A bad parameter: its one-line error on the page, in the page's words.
void show_usage_error(const tw::UsageError& e) {
    tw::page::show_line("line", "thornwhistle: " + tw::in_page_terms(e.what()));
    tw::page::set_state("error");
}

}  // namespace

int main() {
    tw::page::init();
    tw::page::show_line("parameters", tw::page_usage_text());
    const std::vector<std::string> query_args = tw::arguments_from_query(tw::page::query());
    Showing showing;
    try {
        showing = showing_from(query_args);
    } catch (const tw::UsageError& e) {
        show_usage_error(e);
        return 2;
    }
    const tw::OwnMessages messages = page_messages();
    if (!messages.errors.empty()) {
        // A faulty source: the message tool's lines, as for a bad option.
        std::string lines;
        for (const std::string& line : messages.errors) {
            lines += (lines.empty() ? "" : "\n") + line;
        }
        tw::page::show_line("line", lines);
        tw::page::set_state("error");
        return 2;
    }
    if (messages.image) {
        tw::page::show_line("start-messages", kOwnMessagesLine);
    }
    for (const std::string& line : messages.notes) {
        std::cerr << line << '\n';  // the browser's console
    }
    const tw::CommandLine& cl = showing.cl;
    if (cl.help || cl.version) {
        tw::page::show_line(
            "line", cl.help ? tw::page_usage_text() : "thornwhistle " THORNWHISTLE_VERSION_TEXT);
        tw::page::set_state("ended");
        return 0;
    }
    if (!cl.front_end.mute) {
        tw::page::set_state("start");
        tw::page::wait_for_start(true);
        // A show that begins when the page does begins at the click.
        showing = showing_from(query_args);
    }
    for (;;) {
        tw::page::show_line("line", "");
        tw::page::show_line("note", "");
        try {
            run_once(showing, messages.image);
        } catch (const tw::UsageError& e) {
            show_usage_error(e);
            return 2;
        }
        tw::page::show_device_line("line", kEndLine, kEndTouchLine);
        tw::page::set_state("ended");
        tw::page::wait_for_restart();
        // Watching again: a show of its own begins now; a joined one is
        // joined again where it stands.
        showing = showing_from(query_args);
    }
}
