// The show on the headless front end and the virtual clock, a short slice of
// it driven by a key script: the input's first part is the script (its times
// from the start of the slice), the second the time of day it starts at
// (noon if absent or refused), the third the command line words, the fourth
// the act the slice begins with: "countdown", "credits" or "finale" (after
// the title's first steps alone), else the title; a fifth part "words"
// follows the screen's words as a front end that tells them does (which
// reads the whole text screen at every frame, so only those inputs pay for
// it). The slice ends a few
// seconds of show time in (the title and the credits whole), so that a run
// takes milliseconds; every run must end the way the show ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/frontends.h"
#include "fuzz_input.h"
#include "platform/machine.h"
#include "program/command_line.h"
#include "show/countdown.h"
#include "show/credits.h"
#include "show/finale.h"
#include "show/show.h"
#include "show/show_state.h"
#include "show/title.h"

namespace {

enum class Act { title, countdown, credits, finale };

struct SliceSpec {
    const char* name;
    Act act;
    double length_s;
};
// The title lasts about 17 s and the credits 35 s; the countdown and the
// finale are taken for as long as a few keys need.
constexpr SliceSpec kSlices[] = {
    {"countdown", Act::countdown, 8},
    {"credits", Act::credits, 40},
    {"finale", Act::finale, 8},
};
constexpr SliceSpec kTitleSlice{"title", Act::title, 20};

// The headless front end, asking for the end once the slice is over.
class SliceFrontEnd final : public tw::FrontEnd {
public:
    SliceFrontEnd(tw::FrontEnd& inner, double end_s) : inner_(inner), end_s_(end_s) {}

    void present(const tw::Display& display) override { inner_.present(display); }
    void pump(tw::InputSink& sink) override {
        inner_.pump(sink);
        if (machine != nullptr && machine->show_time_s() >= end_s_) {
            sink.request_end(0);
        }
    }
    void wait_for_input(double timeout_s) override { inner_.wait_for_input(timeout_s); }
    void play_samples(std::span<const std::int16_t> samples) override {
        inner_.play_samples(samples);
    }
    bool has_audio() const override { return inner_.has_audio(); }
    bool ring_bell() override { return inner_.ring_bell(); }
    void leave_graphics() override { inner_.leave_graphics(); }
    void enter_graphics() override { inner_.enter_graphics(); }
    void keep_text_screen(const tw::Display& display) override { inner_.keep_text_screen(display); }
    bool has_keyboard() const override { return inner_.has_keyboard(); }

    tw::Machine* machine = nullptr;

private:
    tw::FrontEnd& inner_;
    double end_s_;
};

void run_acts(tw::Machine& m, tw::ShowState& state, Act act) {
    if (act == Act::title) {
        tw::run_title(m, state);
    } else {
        tw::prepare_show(m, state);
    }
    if (act == Act::title || act == Act::countdown) {
        tw::run_countdown(m, state);
    }
    if (act != Act::finale) {
        tw::run_credits(m, state);
    }
    tw::run_finale(m, state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool in_scratch = ::chdir(tw::fuzz::scratch_dir().c_str()) == 0;
    if (!in_scratch) {
        __builtin_trap();
    }
    const std::vector<std::string> parts = tw::fuzz::parts_of(tw::fuzz::text_of(data, size));
    tw::MachineConfig config;
    try {
        config.keys = tw::parse_key_script(parts[0]);
    } catch (const tw::UsageError&) {
        return -1;  // not worth keeping in the corpus
    }
    const double start_s =
        parts.size() > 1 ? tw::parse_time_of_day(parts[1]).value_or(43200) : 43200;
    if (parts.size() > 2) {
        config.command_line = parts[2];
    }
    config.follow_words_always = parts.size() > 4 && parts[4] == "words";
    SliceSpec slice = kTitleSlice;
    for (const SliceSpec& s : kSlices) {
        if (parts.size() > 3 && parts[3] == s.name) {
            slice = s;
        }
    }
    const auto headless = tw::make_headless_front_end();
    SliceFrontEnd front_end(*headless, slice.length_s);
    tw::Machine machine(front_end, tw::make_virtual_time(start_s), config);
    front_end.machine = &machine;
    tw::ShowState state;
    const tw::ProgramEnd end =
        tw::run_as_program(machine, [&] { run_acts(machine, state, slice.act); });
    machine.finish_run();
    if (end.exit_code != 0 && end.exit_code != 1) {
        __builtin_trap();  // no signal is sent, so no other way out
    }
    return 0;
}
