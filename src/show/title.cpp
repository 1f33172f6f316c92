#include "show/title.h"

#include <cmath>
#include <string>

#include "show/glyph_scan.h"

namespace tw {
namespace {

constexpr const char* kSourceText = "MossKitepresentsThornwhistle";

void write_entry(Machine& m, int entry, int red, int green, int blue) {
    m.dac_write_index(entry);
    m.dac_write_data(red);
    m.dac_write_data(green);
    m.dac_write_data(blue);
}

// Entries 195-225 run from green to yellow and 226-255 from yellow to red:
// the countdown picks its colour from them by the minutes left.
void load_countdown_ramps(Machine& m) {
    write_entry(m, 195, 0, 63, 0);
    for (int i = 0; i <= 29; ++i) {
        write_entry(m, 196 + i, 63 * i / 29, 63, 0);
        write_entry(m, 226 + i, 63, 63 * (29 - i) / 29, 0);
    }
}

void capture_snapshot(Machine& m, ShowState& state) {
    m.dac_read_index(0);
    for (auto& component : state.palette_snapshot) {
        component = static_cast<std::int16_t>(m.dac_read_data());
    }
}

// Each source pixel becomes a 4x4 cell: three rows in the colour of its
// source row, then a line in colour 16 that the pulse lights up.
void draw_group_name(Machine& m) {
    glyph_scan(m, 0, 0, 64, 8, [&m](int x, int y) {
        m.fill_box(4 * x + 30, 4 * y + 20, 4 * x + 33, 4 * y + 22, 25 + y);
        m.draw_line(4 * x + 30, 4 * y + 23, 4 * x + 33, 4 * y + 23, 16);
    });
}

// Every column of the word moves by the rounded sine of its position.
void draw_presents(Machine& m) {
    glyph_scan(m, 64, 0, 64, 8, [&m](int x, int y) {
        const float wave_y = static_cast<float>(y) + 80.0f + std::sin(static_cast<float>(x) / 3.0f);
        m.set_pixel(x + 128, wave_y, 6);
    });
}

// Stretched three times in width, each pixel in a random warm colour.
void draw_title(Machine& m) {
    glyph_scan(m, 128, 0, 96, 8, [&m](int x, int y) {
        const int colour = 40 + static_cast<int>(std::floor(5.0f * m.random_unit()));
        m.draw_line(3 * x + 16, y + 120, 3 * x + 18, y + 120, colour);
    });
}

// Entry 16 climbs to a blue of 62 and back to black, four times.
void pulse(Machine& m) {
    std::int16_t level = 0;
    std::int16_t step = 2;
    std::int16_t reversals = 0;
    for (;;) {
        const float mark = m.clock_seconds();
        level = static_cast<std::int16_t>(level + step);
        m.set_palette_attribute(16, static_cast<std::int64_t>(level) * 65536);
        if (level == 62 || level == 0) {
            step = static_cast<std::int16_t>(-step);
            ++reversals;
        }
        if (m.poll_key() == extended_key(pc_code::alt_2)) {
            m.end_program();
        }
        m.timed_wait(mark, 0.02f, WaitTest::at_least);
        if (reversals == 8) {
            return;
        }
    }
}

void write_scaled(Machine& m, const ShowState& state, int first, int count, int k) {
    for (int i = first; i < first + count; ++i) {
        m.dac_write_data(state.palette_snapshot[i] * k / 64);
    }
}

// The wave (6), the title (40-44) and the sequel line (50) fade to black.
void fade_lower_pictures(Machine& m, const ShowState& state) {
    for (int k = 63; k >= 0; --k) {
        const float mark = m.clock_seconds();
        m.dac_write_index(6);
        write_scaled(m, state, 18, 3, k);
        m.dac_write_index(40);
        write_scaled(m, state, 120, 15, k);
        m.dac_write_index(50);
        write_scaled(m, state, 150, 3, k);
        m.timed_wait(mark, 0.01f, WaitTest::greater);
    }
}

}  // namespace

void prepare_show(Machine& m, ShowState& state) {
    m.seed_random(m.clock_seconds());
    if (m.command_tail() == state.access_phrase) {
        state.access_flag = 1;
    }
    m.set_graphics_mode();
    load_countdown_ramps(m);
    capture_snapshot(m, state);
}

void run_title(Machine& m, ShowState& state) {
    prepare_show(m, state);

    m.set_text_colour(16);
    m.print_line(kSourceText);
    draw_group_name(m);
    draw_presents(m);
    draw_title(m);

    m.set_text_cursor(21, 7);
    m.set_text_colour(50);
    m.print_line("The sequel to Fernlightfolly");
    // Blank the source text so that no colour-16 pixel of it lights up.
    m.set_text_cursor(1, 1);
    m.set_text_colour(0);
    m.print_line(std::string(28, ' '));

    pulse(m);
    fade_lower_pictures(m, state);
    m.fill_box(0, 70, 319, 199, 0);

    m.dac_write_index(0);
    for (const auto component : state.palette_snapshot) {
        m.dac_write_data(component);
    }
}

}  // namespace tw
