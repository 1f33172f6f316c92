// The main sequence: title, countdown, credits, finale.
#pragma once

#include "platform/run_time.h"
#include "show/show_state.h"

namespace tw {

// Ends the program: in the finale, or earlier through Alt+2 or Alt+7.
[[noreturn]] void run_show(Machine& m, ShowState& state);

// Runs the show to its end and reports a run-time error the way the PC's
// run time does. Returns how the program ended.
ProgramEnd run_program(Machine& m, ShowState& state);

}  // namespace tw
