#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "show/show_state.h"

namespace tw {

// How write_snapshot turns a snapshot component v into the value it sends.
enum class SnapshotTransform {
    scaled_down,  // (v * k) / 64, k = 0-63: the fades to and from black
    scaled_up,    // (v * 64) / k, k = 1-63: the finale's over-bright fade
    exact,        // v itself; k is not used
};

// The value sent to port 0x3C9 for component v: the 16-bit quotient, of
// which only the low 8 bits go out (the DAC then keeps 6 of them).
std::uint8_t transformed_component(std::int16_t v, SnapshotTransform transform, std::int16_t k);

// Writes all 768 snapshot components to the DAC from entry 0 on.
void write_snapshot(Machine& m, const ShowState& state, SnapshotTransform transform,
                    std::int16_t k = 0);

// The credits: fade to black, the three-layer title built in the dark, fade
// in to 63/64 of the snapshot, then five pages of a striped label and a
// waving name, five seconds each. Reads no key.
void run_credits(Machine& m, const ShowState& state);

}  // namespace tw
