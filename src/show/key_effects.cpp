#include "show/key_effects.h"

#include <cmath>
#include <cstdint>

namespace tw {
namespace {

void play_tune(Machine& m) {
    m.play_music("c4d4e4");
}

// Entry 0 flashes through the greys, black again after each one. Nothing
// waits: the flicker lasts as long as the 128 writes take.
void flicker_background(Machine& m) {
    for (float i = 0; i <= 63; i += 1) {
        m.set_palette_attribute(0, std::llround(i + 256 * i + 65536 * i));
        m.set_palette_attribute(0, 0);
    }
}

// An outline 21 x 11 standing on the bottom row, moving 2 pixels a tick
// from beyond the left border to beyond the right one; draw_box clips it.
void sweep_box(Machine& m) {
    m.describe("a blue box sweeps along the bottom");
    for (float x = -10; x <= 329; x += 2) {
        const float mark = m.clock_seconds();
        m.draw_box(x - 10, 189, x + 10, 199, 9);
        m.timed_wait(mark, 0.01f, WaitTest::greater);
        m.draw_box(x - 10, 189, x + 10, 199, 0);
    }
}

// One dot at a time, 2 pixels further right each tick, on a random one of
// the bottom 20 rows.
void run_dot(Machine& m) {
    m.describe("a white dot runs along the bottom");
    for (float x = 0; x <= 319; x += 2) {
        const float h = std::floor(20.0f * m.random_unit());
        const float mark = m.clock_seconds();
        m.set_pixel(x, 180 + h, 15);
        m.timed_wait(mark, 0.01f, WaitTest::greater);
        m.set_pixel(x, 180 + h, 0);
    }
}

}  // namespace

void play_key_effect(Machine& m, float n) {
    if (n == 1) {
        play_tune(m);
    } else if (n == 2) {
        flicker_background(m);
    } else if (n == 3) {
        sweep_box(m);
    } else if (n == 4) {
        run_dot(m);
    }
}

}  // namespace tw
