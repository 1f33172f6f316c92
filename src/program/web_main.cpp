// thornwhistle in a web page: the options from the query string through the
// command line's parser, the start screen, the show, and the end screen that
// offers to watch it again. A show of the time of day begins at a moment the
// page names in its link to share (--began-at), so that the link starts
// everyone's page on the same show. The page's own program entry; the show, the
// machine and the data reader are the desktop's.
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "data/message_source.h"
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
#include "system/whole_file.h"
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

// Where own_messages.js leaves the file that the address's fragment brought,
// and what the page calls it in its errors: the user's file has been checked
// before it was packed (tw_page_check_messages), so a fault here is the
// link's.
constexpr const char* kPageMessagesFile = "messages.txt";
constexpr const char* kLinkMessagesName = "the messages in this link";
constexpr const char* kOwnMessagesLine = "with your own messages";
// What follows a faulty file in the page: a chosen one leaves the show as
// it was; a link's gives way to the show's own messages.
constexpr std::string_view kChosenFileRefused = "the show goes on as it was";
constexpr std::string_view kLinkFileRefused = "the show has its own messages instead";

// Own messages' error lines in the page's words, one line each.
std::string page_error_lines(const std::vector<std::string>& errors) {
    std::string lines;
    for (const std::string& line : errors) {
        lines += (lines.empty() ? "" : "\n") + tw::in_page_terms(line);
    }
    return lines;
}

// The fragment's messages, read as --messages reads a file; none when the
// address brought none.
tw::OwnMessages page_messages() {
    if (::access(kPageMessagesFile, F_OK) != 0) {
        return {};
    }
    const tw::WholeFile file = tw::read_whole_file(kPageMessagesFile, tw::kMessageSourceLimitBytes);
    return tw::own_messages_from(kLinkMessagesName, file.bytes.value_or(""), kLinkFileRefused);
}

// The machine's configuration for a showing: the options' and the messages'.
tw::MachineConfig page_config(const tw::CommandLine& cl,
                              const std::optional<std::string>& messages) {
    tw::MachineConfig config = tw::machine_config(cl);
    if (messages) {
        config.message_image = messages;
        config.message_name = kPageMessagesFile;
    }
    return config;
}

// A joined show that has reached its finale's prompt before the page was
// opened (an old link): there is nothing left of it to watch. Only a show
// that began more than the hour ago is measured.
bool has_ended(const Showing& showing, const std::optional<std::string>& messages) {
    constexpr double kHour_s = 3600;
    if (!showing.joined) {
        return false;
    }
    const double since_s = tw::system_epoch_s() - showing.joined->begin_epoch_s;
    return since_s > kHour_s &&
           since_s > tw::show_length_s(showing.joined->start_s, page_config(showing.cl, messages));
}

// One showing, from its begin to what the show leaves on the page.
void run_once(const Showing& showing, const std::optional<std::string>& messages) {
    const tw::CommandLine& cl = showing.cl;
    const double now_epoch_s = tw::system_epoch_s();
    const double begin_epoch_s = showing.joined ? showing.joined->begin_epoch_s : now_epoch_s;
    const tw::MachineConfig config = page_config(cl, messages);
    const std::vector<tw::Shot> shots = tw::show_shots(cl, begin_epoch_s);
    if (showing.joined) {
        tw::page::show_link(tw::query_from_arguments(tw::shared_arguments(showing.args)));
    }
    if (begin_epoch_s > now_epoch_s) {
        tw::page::show_wait(begin_epoch_s, false);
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

// A file the user chose in the page, checked before the page packs it into
// its address: its errors (the user's file name, line and message numbers),
// or "" when the show can take it. The caller frees the text.
extern "C" char* tw_page_check_messages(const char* name, const char* bytes, int size) {
    const tw::OwnMessages own = tw::own_messages_from(
        name, std::string_view(bytes, static_cast<std::size_t>(size)), kChosenFileRefused);
    return ::strdup(page_error_lines(own.errors).c_str());
}

int main() {
    tw::page::init();
    tw::page::show_line("parameters", tw::page_usage_text());
    std::vector<std::string> query_args = tw::arguments_from_query(tw::page::query());
    Showing showing;
    try {
        showing = showing_from(query_args);
    } catch (const tw::UsageError& e) {
        show_usage_error(e);
        return 2;
    }
    tw::OwnMessages messages = page_messages();
    bool started = false;  // a gesture has started the show already
    if (!messages.errors.empty()) {
        // A faulty file in the link: its lines, and one key or click back
        // to the show's own messages.
        tw::page::show_line("line", page_error_lines(messages.errors));
        tw::page::set_state("error");
        tw::page::offer_own_messages_back(!showing.cl.front_end.mute);
        messages = {};
        started = true;
        showing = showing_from(query_args);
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
    if (has_ended(showing, messages.image)) {
        // An old link: the page says so and offers the whole show, which
        // watching again also gives from now on.
        tw::page::show_ended(showing.joined->begin_epoch_s);
        tw::page::set_state("start");
        tw::page::wait_for_start(!cl.front_end.mute);
        query_args = tw::arguments_from_the_start(query_args);
        showing = showing_from(query_args);
    } else if (!cl.front_end.mute && !started) {
        if (showing.joined && showing.joined->begin_epoch_s > tw::system_epoch_s()) {
            tw::page::show_wait(showing.joined->begin_epoch_s, true);
        }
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
        // Watching again is the whole show, from its start now, also when
        // the page had joined a show where it stood.
        query_args = tw::arguments_from_the_start(query_args);
        showing = showing_from(query_args);
    }
}
