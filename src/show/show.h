// The main sequence: title, countdown, credits, finale.
#pragma once

#include <functional>

#include "platform/machine.h"
#include "show/show_state.h"

namespace tw {

// Ends the program: in the finale, or earlier through Alt+2 or Alt+7.
[[noreturn]] void run_show(Machine& m, ShowState& state);

// Runs the show to its end and reports a run-time error the way the PC's
// run time does. Returns how the program ended.
ProgramEnd run_program(Machine& m, ShowState& state);

// The same for other acts than the whole show (the fuzz target runs the show
// from a later act): after the start, `acts` run as the program.
ProgramEnd run_as_program(Machine& m, const std::function<void()>& acts);

}  // namespace tw
