#pragma once

#include "platform/machine.h"

namespace tw {

// The countdown's four small effects, run to the end: 1 the three-note tune,
// 2 the grey flicker of the background, 3 the box sweeping along the bottom,
// 4 the dot running along the bottom at random heights. Any other number
// does nothing.
void play_key_effect(Machine& m, float n);

}  // namespace tw
