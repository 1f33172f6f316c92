/*
 * Runs the countdown on a test machine and judges it by what the screen shows. CountdownRun hooks
 * a callback into the front end that turns each shown frame into a Moment, reading the clock back
 * from pixels by matching cells against the font; the tests then look moments up by show time. A
 * ScratchMessages has to exist before a run, since it makes the current directory the one holding
 * the message file. The clock arithmetic, the message centring and the hidden keys are also
 * checked directly, from tables of cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "data/message_file.h"
#include "machine_fixture.h"
#include "platform/font.h"
#include "scratch_messages.h"
#include "show/countdown.h"

namespace tw {
namespace {

using test::expect_end;
using test::RecordingFrontEnd;
using test::ScratchMessages;
using test::TestMachine;

// The character of a graphics text cell, and its ink.
std::pair<char, int> cell(const Display& d, int row, int column) {
    Glyph g{};
    int ink = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Rows and columns count from 1 and cells are 8 by 8 pixels, so row 10, column 17
            // covers x 128 to 135 and y 72 to 79.
            const int px = d.pixel((column - 1) * 8 + x, (row - 1) * 8 + y);
            if (px != 0) {
                g[y] |= static_cast<std::uint8_t>(0x80 >> x);
                // The last lit pixel decides the ink, so a cell is taken to have one colour; a
                // blank cell gives 0.
                ink = px;
            }
        }
    }
    // The search starts at the space and wraps round to the codes below 32 last, so a glyph shared
    // by several codes, above all the empty one, is read as the first match from 32 up.
    for (int i = 0; i < 256; ++i) {
        const int c = (32 + i) % 256;
        if (font8x8()[c] == g) {
            return {static_cast<char>(c), ink};
        }
    }
    return {'?', ink};
}

std::string row_text(const Display& d, int row, int column, int count) {
    std::string s;
    for (int c = column; c < column + count; ++c) {
        s += cell(d, row, c).first;
    }
    return s;
}

bool message_area_empty(const Display& d) {
    // Pixel rows 120 to 143 are text rows 16 to 18.
    for (int y = 120; y < 144; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            if (d.pixel(x, y) != 0) {
                return false;
            }
        }
    }
    return true;
}

// What the screen showed at one tick of the hour.
struct Moment {
    double at_s;
    std::string clock;  // columns 16-24 of row 10
    int ink;
    bool message;
    std::array<int, 3> background;
};

// Runs the countdown on a fresh machine (graphics screen, title ramps) and
// keeps one Moment per tick.
struct CountdownRun {
    // The front end's callback keeps this object's address, so a CountdownRun has to stay where it
    // was built for as long as its machine may show frames.
    explicit CountdownRun(double start_s, MachineConfig config = {}) {
        auto fe = std::make_unique<RecordingFrontEnd>([this](const Display& d) { record(d); });
        t = std::make_unique<TestMachine>(std::move(config), start_s, std::move(fe));
        t->m.set_graphics_mode();
        for (int i = 0; i <= 29; ++i) {  // the title's ramps, as the countdown expects
            t->m.dac_write_index(196 + i);
            // Red climbs from 0 to 63 over entries 196 to 225 while green stays at 63 and blue at
            // 0; for i = 10, 630 / 29 gives 21.
            t->m.dac_write_data(63 * i / 29);
            t->m.dac_write_data(63);
            t->m.dac_write_data(0);
        }
    }
    void record(const Display& d) {
        // While TestMachine is still being constructed t is null, and a frame shown then has no
        // machine to read the time from.
        if (!t) {
            return;
        }
        Moment mo{t->m.show_time_s(),
                  row_text(d, 10, 16, 9),
                  cell(d, 10, 17).second,
                  !message_area_empty(d),
                  {d.dac()[0], d.dac()[1], d.dac()[2]}};
        // Several frames can be shown at one time; the last replaces the earlier ones, so a
        // half-drawn clock is not kept as a moment of its own.
        if (!moments.empty() && moments.back().at_s == mo.at_s) {
            moments.back() = mo;
        } else {
            moments.push_back(mo);
        }
    }
    void run() { run_countdown(t->m, state); }
    // Gives the first moment at or after s, or the last one when the run ended sooner. At least
    // one moment must have been recorded.
    const Moment& at(double s) const {
        for (const auto& mo : moments) {
            if (mo.at_s >= s) {
                return mo;
            }
        }
        return moments.back();
    }

    std::unique_ptr<TestMachine> t;
    ShowState state;
    std::vector<Moment> moments;
};

TEST(ClockFigures, MinutesAndSecondsLeft) {
    struct Case {
        double elapsed_s;
        int minutes, seconds;
    };
    // Elapsed time is rounded to whole seconds with halves going to the even one, then taken from
    // 3600. So 1.5 and 2.5 both become 2 and leave 3598 s, which is 59:58, while 0.5 becomes 0 and
    // still shows 60:0. 3600.4 rounds to 3600 and gives 0:0.
    const std::vector<Case> cases = {
        {0.0, 60, 0},    {0.4, 60, 0},     {0.5, 60, 0},   {0.6, 59, 59},  {1.0, 59, 59},
        {1.5, 59, 58},   {2.5, 59, 58},    {59.0, 59, 1},  {60.0, 59, 0},  {61.0, 58, 59},
        {1800.0, 30, 0}, {1801.0, 29, 59}, {3599.0, 0, 1}, {3600.0, 0, 0}, {3540.0, 1, 0},
        {3600.4, 0, 0},  {3585.0, 0, 15},
    };
    for (const auto& c : cases) {
        const ClockFigures f = clock_figures(c.elapsed_s);
        EXPECT_EQ(f.minutes, c.minutes) << c.elapsed_s;
        EXPECT_EQ(f.seconds, c.seconds) << c.elapsed_s;
    }
}

TEST(MessageColumn, CentresWithHalvesToEven) {
    // The column is 21 - n / 2 with halves to even: 5 characters give 18.5 and so 18, 7 give 17.5
    // and also 18, and a full line of 40 starts at column 1.
    const std::vector<std::pair<std::size_t, int>> cases = {
        {0, 21}, {1, 20}, {2, 20}, {3, 20}, {4, 19}, {5, 18}, {7, 18}, {37, 2}, {39, 2}, {40, 1},
    };
    for (const auto& [n, column] : cases) {
        EXPECT_EQ(message_column(n), column) << n;
    }
}

TEST(Countdown, RunsTheHourWithItsColoursAndEndsAtTheFirstTestPast3600) {
    ScratchMessages messages({"Hello"});
    CountdownRun run(12 * 3600.0);
    run.run();
    EXPECT_EQ(run.moments.front().clock, " 60 : 0  ");
    // The ink in all these checks is 255 minus the minutes shown: 195 at 60, 196 at 59, 225 at 30,
    // 226 at 29 and 255 at 0.
    EXPECT_EQ(run.moments.front().ink, 195);
    EXPECT_EQ(run.at(1.0).clock, " 59 : 59 ");
    EXPECT_EQ(run.at(1.0).ink, 196);
    EXPECT_EQ(run.at(50.0).clock, " 59 : 10 ");
    // One digit fewer: the old trailing blank stays behind the new one.
    EXPECT_EQ(run.at(51.0).clock, " 59 : 9  ");
    EXPECT_EQ(run.at(1800.0).clock, " 30 : 0  ");
    EXPECT_EQ(run.at(1800.0).ink, 225);
    EXPECT_EQ(run.at(1801.0).clock, " 29 : 59 ");
    EXPECT_EQ(run.at(1801.0).ink, 226);
    EXPECT_EQ(run.at(3599.0).clock, " 0 : 1   ");
    EXPECT_EQ(run.at(3599.0).ink, 255);
    EXPECT_EQ(run.moments.back().clock, " 0 : 0   ");
    // The end: the first tick past 3600 s since the hour start.
    const double end_s = run.t->m.clock_seconds() - 43200.0;
    EXPECT_GT(end_s, 3600.0);
    EXPECT_LE(end_s - kTickSeconds, 3600.0);
}

TEST(Countdown, MessagesComeAfterMoreThanFiveSecondsAndGoFiveSecondsLater) {
    ScratchMessages messages({"Hello", "", ""});
    // Alt+7 ends the run early. The message area changes a little after every 5 s, so the sixth
    // change comes soon after 30 s and leaves the area empty, which the key needs in order to act
    // at 33 s.
    CountdownRun run(12 * 3600.0, test::with_keys({{33, extended_key(pc_code::alt_7)}}));
    expect_end([&] { run.run(); });
    std::vector<double> changes;
    for (std::size_t i = 1; i < run.moments.size(); ++i) {
        if (run.moments[i].message != run.moments[i - 1].message) {
            changes.push_back(run.moments[i].at_s);
        }
    }
    ASSERT_GE(changes.size(), 4u);
    EXPECT_GT(changes[0], 5.0);
    EXPECT_LT(changes[0], 5.0 + 2 * kTickSeconds);
    for (std::size_t i = 1; i < changes.size(); ++i) {
        // Each gap is measured from the change before it, not from a multiple of 5 s, so the small
        // overshoots may add up.
        EXPECT_GT(changes[i] - changes[i - 1], 5.0);
        EXPECT_LT(changes[i] - changes[i - 1], 5.0 + 2 * kTickSeconds);
    }
    EXPECT_TRUE(run.at(changes[0]).message);
}

TEST(Countdown, AStartInTheSecondHalfOfASecondShows59And59First) {
    ScratchMessages messages({"Hello"});
    // The start lies 0.6 s into a second, and that fraction already counts as elapsed: it rounds
    // to 1 and leaves 59:59.
    CountdownRun run(12 * 3600.0 + 0.6, test::with_keys({{0.3, extended_key(pc_code::alt_7)}}));
    expect_end([&] { run.run(); });
    EXPECT_EQ(run.moments.front().clock, " 59 : 59 ");
    EXPECT_EQ(run.moments.front().ink, 196);
}

TEST(Countdown, HiddenKeysActOnlyWhileTheMessageAreaIsEmpty) {
    ScratchMessages messages({"Hello"});
    // Ctrl+F1 at 1 s acts; Alt+F1 at 7 s falls while "Hello" is shown and is
    // lost; Alt+7 at 12 s, with the area empty again, quits.
    CountdownRun run(12 * 3600.0, test::with_keys({{1, extended_key(pc_code::ctrl_f1)},
                                                   {7, extended_key(pc_code::alt_f1)},
                                                   {12, extended_key(pc_code::alt_7)}}));
    // Quitting by key ends the program instead of returning from run_countdown, so the run goes
    // through expect_end, which hands back the exit code.
    const ProgramEnd end = expect_end([&] { run.run(); });
    EXPECT_EQ(end.exit_code, 0);
    bool magenta = false;
    bool blue = false;
    for (const auto& mo : run.moments) {
        // The flash colours tell the keys apart: magenta belongs to Ctrl+F1 and blue to Alt+F1.
        magenta |= mo.background == std::array<int, 3>{63, 0, 63};
        blue |= mo.background == std::array<int, 3>{0, 0, 63};
    }
    EXPECT_TRUE(magenta);
    EXPECT_FALSE(blue);
    EXPECT_GE(run.t->m.show_time_s(), 12.0);
    EXPECT_LT(run.t->m.show_time_s(), 12.2);
    EXPECT_EQ(run.t->m.display().mode(), DisplayMode::text);
    EXPECT_FALSE(run.t->m.display().text_row(0).empty());
}

TEST(Countdown, RunsStraightAcrossMidnight) {
    ScratchMessages messages({"Hello"});
    // The run starts 30 s before midnight.
    CountdownRun run(23 * 3600.0 + 59 * 60 + 30);
    run.run();
    // Every second of the hour is shown once, in order, without a jump.
    std::vector<std::string> shown;
    for (const auto& mo : run.moments) {
        if (shown.empty() || shown.back() != mo.clock) {
            shown.push_back(mo.clock);
        }
    }
    // From 60:0 down to 0:0 there are 3601 readings, so a skipped second would leave fewer.
    EXPECT_EQ(shown.size(), 3601u);
    // The start at 86370 s plus the hour is 86400 + 3570: the clock counts on past midnight
    // instead of returning to 0.
    EXPECT_GT(run.t->m.clock_seconds(), 86400.0f + 3569.0f);
    EXPECT_NEAR(run.t->m.show_time_s(), 3600.0, 0.1);
}

// One hidden key with the area empty, a given time into the hour.
struct KeyCase {
    const char* name;
    KeyText key;
    double elapsed_s;
    std::int16_t access_flag;
    std::optional<std::array<int, 3>> flash;  // none: refused
    // How far the key shifts the start of the hour. Later (positive) gives time back; earlier
    // (negative) takes it away.
    std::int32_t hour_start_moves_s;
};

TEST(HiddenKeys, EachRowWithItsConditionAndFlash) {
    using C = std::array<int, 3>;
    // The limits are tested on both sides. At 600 s exactly 50:00 is left and Shift+F1 is refused,
    // while at 601 s 49:59 is left and it acts. F7 at 3525 s turns 75 s left into 15 s, but at
    // 3541 s only 59 s remain and it is refused. The last three rows set the access flag to show
    // that it does not let other keys through.
    const std::vector<KeyCase> cases = {
        {"Ctrl+F1", extended_key(94), 10, 0, C{63, 0, 63}, 0},
        {"Shift+F12", extended_key(136), 10, 0, C{63, 63, 63}, 0},
        {"Alt+F1", extended_key(104), 10, 0, C{0, 0, 63}, 0},
        {"Ctrl+End", extended_key(117), 10, 0, C{0, 63, 63}, 0},
        {"Shift+F1 at 50 minutes", extended_key(84), 600, 0, std::nullopt, 0},
        {"Shift+F1 at 49 minutes", extended_key(84), 601, 0, C{63, 63, 0}, 10},
        {"Ctrl+Left at 30 minutes", extended_key(115), 1800, 0, std::nullopt, 0},
        {"Ctrl+Left at 29 minutes", extended_key(115), 1801, 0, C{63, 0, 0}, 60},
        {"F7 without the phrase", extended_key(65), 600, 0, std::nullopt, 0},
        {"F7 with the phrase", extended_key(65), 600, 1, C{0, 63, 0}, -60},
        {"F7 with 1:15 left", extended_key(65), 3525, 1, C{0, 63, 0}, -60},
        {"F7 in the last minute", extended_key(65), 3541, 1, std::nullopt, 0},
        {"F1", extended_key(59), 10, 1, std::nullopt, 0},
        {"a letter", char_key('A'), 10, 1, std::nullopt, 0},
        {"no key", KeyText{}, 10, 1, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        std::vector<C> backgrounds;
        auto fe = std::make_unique<RecordingFrontEnd>([&](const Display& d) {
            backgrounds.push_back({d.dac()[0], d.dac()[1], d.dac()[2]});
        });
        TestMachine t({}, 12 * 3600.0, std::move(fe));
        t.m.set_graphics_mode();
        ShowState state;
        state.access_flag = c.access_flag;
        // The hour start is a whole second, so the clock is floored before the elapsed time is
        // taken off.
        const auto now = static_cast<std::int32_t>(std::floor(t.m.clock_seconds()));
        std::int32_t hour_start = now - static_cast<std::int32_t>(c.elapsed_s);
        take_hidden_key(t.m, state, c.key, hour_start);
        EXPECT_EQ(hour_start - (now - static_cast<std::int32_t>(c.elapsed_s)), c.hour_start_moves_s)
            << c.name;
        std::optional<C> seen;
        for (const auto& b : backgrounds) {
            // The first background that is not black is the flash; a refused key shows none and
            // leaves seen empty, which equals nullopt.
            if (b != C{0, 0, 0} && !seen) {
                seen = b;
            }
        }
        EXPECT_EQ(seen, c.flash) << c.name;
        EXPECT_EQ((std::array<int, 3>{t.m.display().dac()[0], t.m.display().dac()[1],
                                      t.m.display().dac()[2]}),
                  (C{0, 0, 0}))
            << c.name << ": the background ends black";
    }
}

}  // namespace
}  // namespace tw
