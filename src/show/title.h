#pragma once

#include "platform/run_time.h"
#include "show/show_state.h"

namespace tw {

// The title: seed, access phrase, graphics mode, the countdown's colour ramps
// and the palette snapshot, then the enlarged group name, the waved
// "presents", the stretched title, the sequel line, the blue pulse (Alt+2
// ends the program) and the fade of the lower half.
void run_title(Machine& m, ShowState& state);

}  // namespace tw
