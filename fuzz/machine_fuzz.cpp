// The whole show on the headless front end and the virtual clock, driven by
// a key script: the input's first part is the script, the second the time
// of day it starts at (noon if absent or refused), the third the command
// line words. Every run must end the way the show ends, and quickly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/frontends.h"
#include "fuzz_input.h"
#include "platform/run_time.h"
#include "program/command_line.h"
#include "show/show.h"
#include "show/show_state.h"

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
    const auto front_end = tw::make_headless_front_end();
    tw::Machine machine(*front_end, tw::make_virtual_time(start_s), config);
    tw::ShowState state;
    const tw::ProgramEnd end = tw::run_program(machine, state);
    machine.finish_run();
    if (end.exit_code != 0 && end.exit_code != 1) {
        __builtin_trap();  // no signal is sent, so no other way out
    }
    return 0;
}
