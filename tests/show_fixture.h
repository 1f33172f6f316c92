// Helpers shared by the tests of the acts that draw text and fade the
// countdown's palette: what the font lights, a pixel of a frame, and a show
// state whose palette snapshot meets every component value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "show/show_state.h"

namespace tw::test {

// Whether the 8x8 font lights pixel (x, y) of `text` drawn at the origin,
// one character every 8 pixels; false outside the text.
inline bool lit(std::string_view text, int x, int y) {
    if (x < 0 || y < 0 || y > 7 || static_cast<std::size_t>(x / 8) >= text.size()) {
        return false;
    }
    return (font8x8()[static_cast<std::uint8_t>(text[x / 8])][y] & (0x80 >> (x % 8))) != 0;
}

inline int pixel(const Pixels& p, int x, int y) {
    return p[y * kScreenWidth + x];
}

// The BIOS palette with the countdown's ramp entries replaced by every
// component value 0-63 in turn, so that each scaling meets all of them.
inline ShowState sample_state() {
    ShowState state;
    const DacTable def = default_palette();
    for (std::size_t i = 0; i < state.palette_snapshot.size(); ++i) {
        state.palette_snapshot[i] = static_cast<std::int16_t>(i < 3 * 195 ? def[i] : i % 64);
    }
    return state;
}

// A graphics screen full of what an earlier act could leave: colour 7
// everywhere and a DAC unlike the snapshot, so that an act must clear and
// rewrite both itself.
inline void fill_with_leftovers(Machine& m) {
    m.set_graphics_mode();
    m.fill_box(0, 0, 319, 199, 7);
    m.dac_write_index(0);
    for (int i = 0; i < 768; ++i) {
        m.dac_write_data(63 - i % 64);
    }
}

}  // namespace tw::test
