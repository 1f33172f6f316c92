// The whole show on the virtual clock, act by act, checking what each act
// hands to the next.
#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "scratch_messages.h"
#include "show/countdown.h"
#include "show/credits.h"
#include "show/finale.h"
#include "show/show.h"
#include "show/title.h"

namespace tw {
namespace {

using test::expect_end;
using test::ScratchMessages;
using test::TestMachine;

bool dac_is_snapshot_scaled(const Machine& m, const ShowState& s, int k) {
    for (int i = 0; i < 768; ++i) {
        if (m.display().dac()[i] != s.palette_snapshot[i] * k / 64) {
            return false;
        }
    }
    return true;
}

bool rows_black(const Machine& m, int from_y, int to_y) {
    for (int y = from_y; y <= to_y; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            if (m.read_pixel(x, y) != 0) {
                return false;
            }
        }
    }
    return true;
}

int lit_pixels(const Machine& m, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            n += m.read_pixel(x, y) != 0;
        }
    }
    return n;
}

TEST(WholeShow, EachActHandsOverWhatTheNextExpects) {
    ScratchMessages messages({"Hello"});
    // Enter during the credits would end the program at the prompt; the key
    // drain must throw it away. At the prompt a letter beeps, Enter ends.
    TestMachine t(
        test::with_keys({{3625, char_key(13)}, {3700, char_key('q')}, {3700, char_key(13)}}));
    Machine& m = t.m;
    ShowState state;

    run_title(m, state);
    EXPECT_NEAR(m.show_time_s(), 312 * kTickSeconds, 1e-9);
    EXPECT_TRUE(dac_is_snapshot_scaled(m, state, 64));
    EXPECT_GT(lit_pixels(m, 30, 20, 285, 51), 1000);
    EXPECT_TRUE(rows_black(m, 52, 199));
    EXPECT_EQ(m.cursor_row(), 2);

    run_countdown(m, state);
    const double hour_end_s = m.show_time_s();
    EXPECT_NEAR(hour_end_s, 312 * kTickSeconds + 3600, 0.2);
    EXPECT_TRUE(dac_is_snapshot_scaled(m, state, 64));
    EXPECT_GT(lit_pixels(m, 120, 72, 191, 79), 0);  // the clock's last value

    run_credits(m, state);
    EXPECT_TRUE(dac_is_snapshot_scaled(m, state, 63));
    EXPECT_EQ(m.text_colour(), 16);
    EXPECT_EQ(m.cursor_row(), 2);
    EXPECT_EQ(m.cursor_column(), 1);
    EXPECT_GT(lit_pixels(m, 40, 15, 281, 24), 200);  // the title line
    EXPECT_NEAR(m.show_time_s() - hour_end_s, 128 * kTickSeconds + 5 * 5.05, 1.0);
    EXPECT_EQ(m.keys_waiting(), 1u);  // the Enter of 3625 s is still waiting

    const ProgramEnd end = expect_end([&] { run_finale(m, state); });
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_TRUE(end.note.empty());
    // 'q' beeped for a quarter second before Enter ended it.
    EXPECT_GE(m.show_time_s(), 3700.25);
    EXPECT_LT(m.show_time_s(), 3700.25 + 2 * kTickSeconds);
    EXPECT_EQ(m.display().mode(), DisplayMode::text);
    EXPECT_EQ(m.display().text_row(0), "");
}

TEST(WholeShow, LastsAboutAnHourAndFiftySecondsToThePrompt) {
    ScratchMessages messages({"Hello"});
    TestMachine t;
    ShowState state;
    const ProgramEnd end = run_program(t.m, state);
    // No key left to press at the prompt: the run ends there, with a note.
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_NE(end.note.find("waits for a key"), std::string::npos);
    EXPECT_GT(t.m.show_time_s(), 3640.0);
    EXPECT_LT(t.m.show_time_s(), 3660.0);
}

}  // namespace
}  // namespace tw
