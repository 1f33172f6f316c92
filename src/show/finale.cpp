#include "show/finale.h"

#include <cmath>
#include <cstdint>

#include "show/credits.h"
#include "show/glyph_scan.h"

namespace tw {
namespace {

constexpr float kFadeStep_s = 0.05f;
constexpr float kKeyDrain_s = 1.0f;

void blackout(Machine& m) {
    m.clear_screen();
    m.dac_write_index(0);
    for (int i = 0; i < 768; ++i) {
        m.dac_write_data(0);
    }
}

// Each lit pixel becomes a solid 2x2 block: a 2x2 outline covers all four.
void draw_block(Machine& m, int x, int y, int colour) {
    m.draw_box(x, y, x + 1, y + 1, colour);
}

void draw_closing_lines(Machine& m) {
    m.set_text_colour(16);
    m.print_line("It's over now.");
    m.print_line("We hope you enjoyed.");
    glyph_scan(m, 0, 0, 112, 8,
               [&m](int x, int y) { draw_block(m, 2 * x + 40, 2 * y + 50, block_colour(x, y)); });
    // 160 glyph columns at double size fill the screen's width exactly.
    glyph_scan(m, 0, 8, 160, 8,
               [&m](int x, int y) { draw_block(m, 2 * x, 2 * y + 100, block_colour(x, y)); });
}

// The quotients run far past 63; the DAC keeps only their low 6 bits, so the
// shades jump from step to step before the exact palette settles them.
void over_bright_fade(Machine& m, const ShowState& state) {
    for (std::int16_t k = 1; k <= 63; ++k) {
        const float mark = m.clock_seconds();
        write_snapshot(m, state, SnapshotTransform::scaled_up, k);
        m.timed_wait(mark, kFadeStep_s, WaitTest::greater);
    }
    write_snapshot(m, state, SnapshotTransform::exact);
}

void show_password(Machine& m, const ShowState& state) {
    m.set_text_cursor(22, 1);
    m.set_text_colour(26);
    m.print_line("The secret password is:");
    m.set_text_colour(27);
    m.print_line(state.finale_password);
}

// Throws away every key typed so far and during a little over one second.
void drain_keys(Machine& m) {
    const float mark = m.clock_seconds();
    do {
        m.poll_key();
    } while (m.clock_seconds() - mark <= kKeyDrain_s);
}

// An extended key reads as 0 first, so every function or cursor key ends.
bool key_only_beeps(std::uint8_t code) {
    return code > 64 && code < 200;
}

}  // namespace

int block_colour(int x, int y) {
    const float sum = std::sin(static_cast<float>(x)) + std::sin(static_cast<float>(y));
    return static_cast<int>(std::nearbyint(sum * 2.0f + 27.0f));
}

void run_finale(Machine& m, const ShowState& state) {
    blackout(m);
    draw_closing_lines(m);
    over_bright_fade(m, state);
    show_password(m, state);
    drain_keys(m);
    m.set_text_cursor(21, 1);
    m.set_text_colour(25);
    m.print_line("Press almost any key to quit");
    for (;;) {
        if (!key_only_beeps(m.wait_key())) {
            m.end_program();
        }
        m.beep();
    }
}

}  // namespace tw
