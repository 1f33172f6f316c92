/*
 * Runs an hour's clock by polling: a pass shows or wipes the messages when their phase is over,
 * redraws the clock, polls for a key and tests for the end. No remaining time is stored; it is
 * worked out afresh from the machine's clock and hour_start. The time keys therefore only move
 * hour_start, and the figures, the colour and the end of the loop follow. Keys polled while
 * messages stand are dropped.
 */
#include "show/countdown.h"

#include <cmath>
#include <string>

#include "data/message_file.h"
#include "show/key_effects.h"
#include "show/quit_ending.h"

namespace tw {
namespace {

constexpr int kClockRow = 10;
constexpr int kClockColumn = 16;
constexpr int kMessageRow = 16;
constexpr float kMessagePhase_s = 5.0f;
constexpr double kHour_s = 3600.0;

// Nearest whole number, a half to the even neighbour.
std::int32_t round_even(double v) {
    // nearbyint follows the current rounding mode; half to even is the default one.
    return static_cast<std::int32_t>(std::nearbyint(v));
}

double elapsed_s(Machine& m, std::int32_t hour_start) {
    return static_cast<double>(m.clock_seconds()) - hour_start;
}

std::int32_t minutes_left(Machine& m, std::int32_t hour_start) {
    return clock_figures(elapsed_s(m, hour_start)).minutes;
}

// The background (every pixel of index 0) shows a colour for one tick.
void flash(Machine& m, int red, int green, int blue) {
    // The mark is taken before the colour is sent, so the writes count towards the hundredth of a
    // second.
    const float mark = m.clock_seconds();
    m.dac_write_index(0);
    m.dac_write_data(red);
    m.dac_write_data(green);
    m.dac_write_data(blue);
    m.timed_wait(mark, 0.01f, WaitTest::at_least);
    // Three data writes move the DAC on to entry 1, so entry 0 has to be selected again before it
    // is set back to black.
    m.dac_write_index(0);
    m.dac_write_data(0);
    m.dac_write_data(0);
    m.dac_write_data(0);
}

void clear_message_area(Machine& m) {
    m.set_text_cursor(kMessageRow);
    for (int i = 0; i < 3; ++i) {
        m.print_line(std::string(40, ' '));
    }
}

void show_message(Machine& m, ShowState& state) {
    m.set_text_colour(31);
    load_message(m, state.message_lines);
    for (int i = 0; i < 3; ++i) {
        const std::string& line = state.message_lines[i];
        m.set_text_cursor(kMessageRow + i, message_column(line.size()));
        m.print_line(line);
    }
}

void draw_clock(Machine& m, std::int32_t hour_start) {
    // Every figure reads the clock afresh, as the loop always has.
    m.set_text_colour(255 - minutes_left(m, hour_start));
    m.set_text_cursor(kClockRow, kClockColumn);
    const std::int32_t minutes = minutes_left(m, hour_start);
    m.print_text(static_cast<double>(minutes));
    m.print_text(":");
    m.print_line(clock_figures(elapsed_s(m, hour_start)).seconds);
    // Told in words once a minute, not at every second.
    m.display().set_clock_row(kClockRow - 1, minutes_left_words(minutes));
}

}  // namespace

// A start moved later lowers the elapsed time and so lengthens the hour; one moved earlier
// shortens it.
void take_hidden_key(Machine& m, const ShowState& state, const KeyText& key,
                     std::int32_t& hour_start) {
    // Extended keys arrive as a zero and a code; no key and ordinary characters stop here.
    if (key.size() != 2 || key[0] != '\0') {
        return;
    }
    switch (static_cast<std::uint8_t>(key[1])) {
        case pc_code::ctrl_f1:
            flash(m, 63, 0, 63);
            play_key_effect(m, 1);
            break;
        case pc_code::shift_f12:
            flash(m, 63, 63, 63);
            play_key_effect(m, 2);
            break;
        case pc_code::alt_f1:
            flash(m, 0, 0, 63);
            play_key_effect(m, 3);
            break;
        case pc_code::ctrl_end:
            flash(m, 0, 63, 63);
            play_key_effect(m, 4);
            break;
        case pc_code::shift_f1:  // ten more seconds, once fewer than 50 minutes are left
            // Fewer than 50 minutes left means over 600 s elapsed, so taking ten off cannot put
            // the start ahead of the clock.
            if (minutes_left(m, hour_start) < 50) {
                hour_start += 10;
                flash(m, 63, 63, 0);
                m.describe("ten seconds added");
            }
            break;
        case pc_code::ctrl_left:  // a minute more, once fewer than 30 are left
            if (minutes_left(m, hour_start) < 30) {
                hour_start += 60;
                flash(m, 63, 0, 0);
                m.describe("a minute added");
            }
            break;
        case pc_code::f7:  // a minute less, for those who know the phrase
            // At least 60 s must be left, so the jump lands at about the hour's end at the
            // furthest.
            if (state.access_flag == 1 && minutes_left(m, hour_start) > 0) {
                hour_start -= 60;
                flash(m, 0, 63, 0);
                m.describe("a minute taken away");
            }
            break;
        case pc_code::alt_7:
            quit_ending(m);
        default:
            break;
    }
}

ClockFigures clock_figures(double elapsed) {
    // As 3600 is even, both roundings agree on ties and left + whole is always 3600. At 59.5 s
    // they give 3540 and 60, shown as 59 and 0; at 61 s, 3539 and 61 give 58 and 59.
    const std::int32_t left = round_even(kHour_s - elapsed);
    const std::int32_t whole = round_even(elapsed);
    const std::int32_t past = whole % 60;
    return {left / 60, past == 0 ? 0 : 60 - past};
}

int message_column(std::size_t length) {
    // Columns count from 1: 40 characters start at 1, 20 at 11. Odd lengths give a half, rounded
    // to even: 39 gives 1.5, so 2.
    return static_cast<int>(std::nearbyint(21.0 - static_cast<double>(length) / 2.0));
}

void run_countdown(Machine& m, ShowState& state) {
    // Rounded down to a whole second, so the hour may begin with a fraction already elapsed: from
    // 100.7 the start is 100.
    std::int32_t hour_start = static_cast<std::int32_t>(std::floor(m.clock_seconds()));
    float message_mark = m.clock_seconds();
    std::int16_t message_shown = 0;
    m.set_text_colour(31);
    for (;;) {
        if (m.clock_seconds() - message_mark > kMessagePhase_s) {
            if (message_shown == 1) {
                clear_message_area(m);
                message_shown = 0;
            } else {
                show_message(m, state);
                message_shown = 1;
            }
            // Read again after the drawing, so the time it took does not shorten the next phase.
            message_mark = m.clock_seconds();
        }
        draw_clock(m, hour_start);
        const KeyText key = m.poll_key();
        if (message_shown == 0) {
            take_hidden_key(m, state, key, hour_start);
        }
        // Tested after the key, so time added in this pass can still keep the hour going.
        if (elapsed_s(m, hour_start) > kHour_s) {
            return;
        }
    }
}

}  // namespace tw
