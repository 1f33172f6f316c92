#pragma once

#include "platform/machine.h"
#include "show/show_state.h"

namespace tw {

// The title: seed, access phrase, graphics mode, the countdown's colour ramps
// and the palette snapshot, then the enlarged group name, the waved
// "presents", the stretched title, the sequel line, the blue pulse (Alt+2
// ends the program) and the fade of the lower half.
void run_title(Machine& m, ShowState& state);
// The title's first steps, which every later act relies on: the seed, the
// access phrase, the graphics screen, the countdown's colour ramps and the
// palette snapshot. run_title begins with them; a slice of the show that
// starts at a later act (the machine fuzz target) takes them alone.
void prepare_show(Machine& m, ShowState& state);

}  // namespace tw
