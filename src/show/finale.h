#pragma once

#include "platform/machine.h"
#include "show/show_state.h"

namespace tw {

// The colour of the 2x2 block for glyph pixel (x, y) of the closing lines:
// (sin x + sin y) * 2 + 27, rounded; 23 to 31, the grey ramp's upper half.
int block_colour(int x, int y);

// The finale: the two closing lines drawn in the dark, the over-bright fade,
// the exact palette, the password, a second of discarded keys, the prompt,
// and the key loop: codes 65-199 beep, any other key ends the program.
[[noreturn]] void run_finale(Machine& m, const ShowState& state);

}  // namespace tw
