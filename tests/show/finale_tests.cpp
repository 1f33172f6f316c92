/*
 * Runs the finale on headless machines and compares its picture, palette and key handling with
 * models worked out in the tests themselves. A fixture records the frames shown, and a schedule
 * predicted from the clock's own readings says at which tick each fade step, the exact palette and
 * the end of the key drain should appear. The tests look up frames by tick offset, or place
 * scripted keys just before and after those ticks, and read the result from the way the program
 * ended, the keys still waiting and the show time used. The schedule depends on the machine's
 * start tick, so it has to be worked out before the finale runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "show/credits.h"
#include "show/finale.h"
#include "show_fixture.h"

namespace tw {
namespace {

using test::expect_end;
using test::Frame;
using test::lit;
using test::pixel;
using test::RecordingFrontEnd;
using test::sample_state;
using test::TestMachine;

constexpr std::string_view kFirstLine = "It's over now.";
constexpr std::string_view kSecondLine = "We hope you enjoyed.";
constexpr std::string_view kPrompt = "Press almost any key to quit";
constexpr std::string_view kPasswordLine = "The secret password is:";
// The default of the password setting, shown as the show's joke.
constexpr std::string_view kShownPassword = "PoNdLiLyHeRoNwAtErFoX";

// What the DAC shows after a write of the snapshot scaled by 64/k.
DacTable over_bright(const ShowState& state, int k) {
    DacTable dac{};
    for (std::size_t i = 0; i < dac.size(); ++i) {
        // Multiplying before the truncating division matters: 63 at k 2 is 4032 / 2 = 2016, which
        // leaves 32. At k 1 every component is a multiple of 64 and so becomes 0, a fully black
        // screen.
        dac[i] = static_cast<std::uint8_t>((state.palette_snapshot[i] * 64 / k) % 64);
    }
    return dac;
}

DacTable exact(const ShowState& state) {
    DacTable dac{};
    std::copy(state.palette_snapshot.begin(), state.palette_snapshot.end(), dac.begin());
    return dac;
}

// When each fade step starts, in ticks after the start (step[1] to
// step[63]; step[64] is when the exact palette is written and the key drain
// begins), and the tick at which the drain ends.
struct Schedule {
    // Zeroed on purpose: step[1] stays 0, the start of the fade, and schedule_from builds the
    // later entries on it. step[0] has no meaning.
    std::array<std::int64_t, 65> step{};
    std::int64_t drain_end = 0;
};

// Takes and returns offsets from start_tick, but compares clock readings at absolute ticks, so the
// result follows any rounding in those readings. The comparison is strict: a tick exactly at the
// threshold is not past it, and the answer is at least one tick after `from`.
std::int64_t first_tick_past(std::int64_t start_tick, std::int64_t from, float threshold_s) {
    std::int64_t t = from + 1;
    while (seconds_for_tick(start_tick + t) - seconds_for_tick(start_tick + from) <= threshold_s) {
        ++t;
    }
    return t;
}

Schedule schedule_from(std::int64_t start_tick) {
    Schedule s;
    for (int k = 1; k < 64; ++k) {
        // Each step is timed from the tick at which the previous one really began, not from the
        // start of the fade, so a step that runs long pushes back all that follow.
        s.step[k + 1] = first_tick_past(start_tick, s.step[k], 0.05f);
    }
    s.drain_end = first_tick_past(start_tick, s.step[64], 1.0f);
    return s;
}

// Counts from show time 0, without adding a start tick, so it suits keys for a FinaleRun, where
// the finale is the first act to run. A test that plays another act first needs absolute times.
double at_tick(std::int64_t offset) {
    return static_cast<double>(offset) * kTickSeconds;
}

// Runs the finale on a graphics screen full of leftovers (colour 7, a DAC
// unlike the snapshot), keeping the frame shown at every tick.
struct FinaleRun : test::FramedMachine {
    explicit FinaleRun(MachineConfig config = {}) : FramedMachine(std::move(config)) {
        test::fill_with_leftovers(t->m);
        // The base class has set start_tick by now, and the members' own initialisers have run, so
        // this replaces the empty schedule.
        schedule = schedule_from(start_tick);
    }
    ProgramEnd run() {
        return expect_end([this] { run_finale(t->m, state); });
    }
    std::int64_t elapsed() { return t->m.ticks() - start_tick; }
    // The picture on screen `offset` ticks after the start: the last frame
    // shown at or before it (a wait of two ticks jumps over one).
    const Frame& at(std::int64_t offset) const {
        // Finds the first frame later than the wanted tick and steps back one. With frames at
        // ticks 10 and 12, asking for tick 11 gives the one from 10. This relies on the frames
        // being kept in tick order.
        const auto after =
            std::upper_bound(frames.begin(), frames.end(), start_tick + offset,
                             [](std::int64_t tick, const Frame& f) { return tick < f.tick; });
        EXPECT_NE(after, frames.begin()) << "nothing shown by tick " << offset;
        return *std::prev(after);
    }

    ShowState state = sample_state();
    Schedule schedule;
};

// The run_finale of a headless machine whose key script has run out ends
// with this kind of note instead of the plain end_program.
bool ended_by_key(const ProgramEnd& end) {
    return end.exit_code == 0 && end.note.empty();
}

TEST(Finale, OverBrightTransformSendsTheLowEightBitsAndTheDacKeepsSix) {
    struct Case {
        std::int16_t v, k;
        int sent;
    };
    // Worked through for 63 at k 2: 63 * 64 / 2 = 2016, whose low eight bits are 224, and the DAC
    // keeps 224 % 64 = 32. For 32 at k 3 the division truncates to 682, which sends 170 and leaves
    // 42.
    const std::vector<Case> cases = {
        {63, 1, 192}, {63, 2, 224}, {63, 3, 64},  {63, 4, 240}, {63, 32, 126}, {63, 63, 64},
        {32, 1, 0},   {32, 2, 0},   {32, 3, 170}, {32, 4, 0},   {32, 32, 64},  {32, 63, 32},
        {0, 1, 0},    {1, 63, 1},   {42, 7, 128}, {21, 5, 12},
    };
    TestMachine t;
    Machine& m = t.m;
    m.set_graphics_mode();
    ShowState state;
    for (const Case& c : cases) {
        EXPECT_EQ(transformed_component(c.v, SnapshotTransform::scaled_up, c.k), c.sent)
            << c.v << " at k=" << c.k;
        state.palette_snapshot.fill(c.v);
        write_snapshot(m, state, SnapshotTransform::scaled_up, c.k);
        // The snapshot holds one value throughout, so checking the first and last components shows
        // that the write reached both ends of the table.
        EXPECT_EQ(m.display().dac()[0], c.sent % 64) << c.v << " at k=" << c.k;
        EXPECT_EQ(m.display().dac()[767], c.sent % 64) << c.v << " at k=" << c.k;
    }
}

TEST(Finale, BlockColoursFollowTheSinePatternWithinTheGreyRamp) {
    struct Case {
        int x, y, colour;
    };
    const std::vector<Case> cases = {{0, 0, 27}, {1, 1, 30}, {5, 4, 24}, {2, 1, 31}};
    for (const Case& c : cases) {
        EXPECT_EQ(block_colour(c.x, c.y), c.colour) << c.x << "," << c.y;
    }
    std::array<int, 256> seen{};
    // These ranges cover the widest line: 320 pixels in blocks two wide make 160 columns, and a
    // glyph has 8 rows.
    for (int x = 0; x < 160; ++x) {
        for (int y = 0; y < 8; ++y) {
            const int c = block_colour(x, y);
            ASSERT_GE(c, 23) << x << "," << y;
            ASSERT_LE(c, 31) << x << "," << y;
            ++seen[c];
        }
    }
    // Reaching both ends shows that the limits above are tight, not merely wide enough.
    EXPECT_GT(seen[23], 0);
    EXPECT_GT(seen[31], 0);
}

TEST(Finale, DrawsTheClosingLinesInTheDarkAsSolidBlocksAcrossTheWholeWidth) {
    FinaleRun run;
    run.run();
    const Frame& first = run.at(0);
    // At k 1 the whole DAC is 0, so nothing can be seen yet. The drawing is therefore checked by
    // colour number, not by what shows.
    EXPECT_EQ(first.dac, over_bright(run.state, 1));
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            int want = 0;
            if (y < 8) {
                want = lit(kFirstLine, x, y) ? 16 : 0;
            } else if (y < 16) {
                want = lit(kSecondLine, x, y - 8) ? 16 : 0;
            } else if (y >= 50 && y <= 65 && x >= 40 && x <= 263) {
                // Each glyph pixel becomes a 2 by 2 block, so halving the offset gives the source
                // pixel. The line's 14 characters take 14 * 8 * 2 = 224 pixels, hence x 40 to 263.
                const int gx = (x - 40) / 2;
                const int gy = (y - 50) / 2;
                want = lit(kFirstLine, gx, gy) ? block_colour(gx, gy) : 0;
            } else if (y >= 100 && y <= 115) {
                // Twenty characters take 20 * 8 * 2 = 320 pixels, the full width, so this line
                // starts at x 0 and needs no side limits.
                const int gx = x / 2;
                const int gy = (y - 100) / 2;
                want = lit(kSecondLine, gx, gy) ? block_colour(gx, gy) : 0;
            }
            ASSERT_EQ(pixel(first.pixels, x, y), want) << x << "," << y;
        }
    }
    // The period of "enjoyed." reaches into the last block columns.
    int rightmost = 0;
    for (int x = 0; x < kScreenWidth; ++x) {
        for (int y = 100; y <= 115; ++y) {
            if (pixel(first.pixels, x, y) != 0) {
                rightmost = x;
            }
        }
    }
    EXPECT_GE(rightmost, 300);
}

TEST(Finale, FadesInOverBrightIn63StepsOfOneOrTwoTicksThenWritesTheExactPalette) {
    // Enter at 300 s comes long after the drain, so it is not thrown away and the run goes on well
    // past the frames examined here.
    FinaleRun run(test::with_keys({{300.0, char_key(13)}}));
    run.run();
    const Schedule& s = run.schedule;
    for (int k = 1; k <= 63; ++k) {
        const std::int64_t length = s.step[k + 1] - s.step[k];
        EXPECT_TRUE(length == 1 || length == 2) << "step " << k << ": " << length;
        // Looks at every tick of a step, so in a two-tick step the palette must also hold through
        // the second tick.
        for (std::int64_t f = s.step[k]; f < s.step[k + 1]; ++f) {
            ASSERT_EQ(run.at(f).dac, over_bright(run.state, k)) << "step " << k;
        }
        // Black stays black at every step, so the source text never shows.
        ASSERT_EQ(run.at(s.step[k]).dac[3 * 16], 0);
    }
    // The last step is not yet close to the real picture: a component of 63 at k 63 gives 64,
    // which wraps to 0. This write is what brings it to 63.
    EXPECT_EQ(run.at(s.step[64]).dac, exact(run.state));
    EXPECT_EQ(run.t->m.display().mode(), DisplayMode::text);
}

// The text of one cell row as printed in a colour, on background 0.
void expect_row(const Pixels& p, int row, std::string_view text, int colour) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const int want = lit(text, x, y) ? colour : 0;
            // Rows count from 1, so row 21 covers y 160 to 167. Cells beyond the end of the text
            // must be background, which is how an empty text checks for a blank row.
            ASSERT_EQ(pixel(p, x, 8 * (row - 1) + y), want) << "row " << row << " " << x;
        }
    }
}

TEST(Finale, ShowsThePasswordAtOnceAndThePromptAfterTheDrain) {
    FinaleRun run(test::with_keys({{300.0, char_key(13)}}));
    run.run();
    const Schedule& s = run.schedule;
    // The last tick of the drain and the one after it are compared, so a prompt that came a tick
    // early or late would fail.
    const Pixels& drain = run.at(s.drain_end - 1).pixels;
    expect_row(drain, 21, "", 25);
    expect_row(drain, 22, kPasswordLine, 26);
    expect_row(drain, 23, kShownPassword, 27);
    const Pixels& waiting = run.at(s.drain_end).pixels;
    expect_row(waiting, 21, kPrompt, 25);
    expect_row(waiting, 22, kPasswordLine, 26);
    expect_row(waiting, 23, kShownPassword, 27);
}

TEST(Finale, ThePasswordIsASetting) {
    FinaleRun run(test::with_keys({{300.0, char_key(13)}}));
    run.state.finale_password = "Marsh Heron";
    run.run();
    expect_row(run.at(run.schedule.drain_end).pixels, 23, "Marsh Heron", 27);
}

TEST(Finale, NoKeyPressedBeforeTheDrainEndsCountsAndTheDrainLastsJustOverASecond) {
    const Schedule s = FinaleRun().schedule;
    // Eighteen ticks are about 0.99 s, not yet past the one-second threshold.
    EXPECT_EQ(s.drain_end - s.step[64], 19);  // 19 ticks are 1.04 s
    std::vector<ScriptedKey> keys;
    for (int i = 0; i < 15; ++i) {
        keys.push_back({0.0, char_key(13)});
    }
    keys.push_back({at_tick(s.step[30]), char_key(27)});
    keys.push_back({at_tick(s.step[64] + 1), char_key('1')});
    // A key arriving on the very tick at which the drain ends is still thrown away. With the
    // script then empty, the run ends without a key having counted.
    keys.push_back({at_tick(s.drain_end), extended_key(59)});
    FinaleRun run(test::with_keys(keys));
    const ProgramEnd end = run.run();
    EXPECT_FALSE(ended_by_key(end));  // the key script ran out
    EXPECT_EQ(run.elapsed(), s.drain_end);

    // One tick later a key is read.
    FinaleRun late(test::with_keys({{at_tick(s.drain_end + 1), char_key('1')}}));
    EXPECT_TRUE(ended_by_key(late.run()));
    EXPECT_EQ(late.elapsed(), s.drain_end + 1);
}

TEST(Finale, CodesFrom65To199BeepAndEveryOtherKeyEndsTheProgram) {
    struct Case {
        KeyText key;
        bool beeps;
    };
    std::vector<Case> cases = {
        {char_key(13), false},
        {char_key(27), false},
        {char_key(' '), false},
        {char_key('0'), false},
        {char_key('9'), false},
        {char_key(1), false},
        {char_key(64), false},
        {char_key(65), true},
        {char_key('Z'), true},
        {char_key('a'), true},
        {char_key('z'), true},
        {char_key(127), true},
        {char_key(128), true},
        {char_key(199), true},
        {char_key(200), false},
        {char_key(255), false},
        {extended_key(59), false},
        // Alt+7's code would beep, but the 0 before it ends the program.
        {extended_key(pc_code::alt_7), false},
    };
    // Together with the next loop this covers the codes around the letters, showing that the rule
    // is a plain range and not a test for letters.
    for (int code = 91; code <= 96; ++code) {
        cases.push_back({char_key(static_cast<std::uint8_t>(code)), true});
    }
    for (int code = 123; code <= 126; ++code) {
        cases.push_back({char_key(static_cast<std::uint8_t>(code)), true});
    }
    const Schedule s = FinaleRun().schedule;
    const double key_s = at_tick(s.drain_end + 2);
    for (const Case& c : cases) {
        // Used only in failure messages. The cast keeps codes above 127 from turning negative, and
        // the added 1000 marks two-byte extended keys.
        const int code = static_cast<std::uint8_t>(c.key[0]) + (c.key.size() == 2 ? 1000 : 0);
        // Enter follows: it ends the program after a beep.
        FinaleRun run(test::with_keys({{key_s, c.key}, {key_s, char_key(13)}}));
        const ProgramEnd end = run.run();
        EXPECT_TRUE(ended_by_key(end)) << code;
        const double after_key_s = run.t->m.show_time_s() - key_s;
        if (c.beeps) {
            // Both keys arrive at the same moment, so the count left tells which one ended the
            // program: 0 means the first was refused and Enter was read, 1 means the first ended
            // it at once.
            EXPECT_EQ(run.t->m.keys_waiting(), 0u) << code;
            EXPECT_GE(after_key_s, 0.25 - 1e-9) << code;
            EXPECT_LE(after_key_s, 0.25 + kTickSeconds) << code;
        } else {
            EXPECT_EQ(run.t->m.keys_waiting(), 1u) << code;
            EXPECT_NEAR(after_key_s, 0.0, 1e-9) << code;
        }
    }
}

TEST(Finale, EachRefusedKeyBeepsOnceAndIsForgotten) {
    const Schedule s = FinaleRun().schedule;
    const double key_s = at_tick(s.drain_end + 2);
    FinaleRun run(test::with_keys({{key_s, char_key('a')},
                                   {key_s, char_key('B')},
                                   {key_s, char_key(150)},
                                   {key_s, char_key('5')}}));
    EXPECT_TRUE(ended_by_key(run.run()));
    const double after_key_s = run.t->m.show_time_s() - key_s;
    // Three refused keys give three beeps of 0.25 s, 0.75 s in all, and each may run on by up to a
    // tick. The tiny allowance is for floating-point rounding.
    EXPECT_GE(after_key_s, 3 * 0.25 - 1e-9);
    EXPECT_LE(after_key_s, 3 * (0.25 + kTickSeconds));
}

TEST(Finale, AfterTheCreditsOnlyKeysTypedAfterTheDrainCount) {
    // Keys during the credits, which read none, and during the fade: all
    // thrown away; long after, a letter beeps and Escape ends.
    TestMachine t(test::with_keys({{1.0, char_key(27)},
                                   {12.0, char_key('1')},
                                   {34.5, extended_key(59)},
                                   {60.0, char_key('x')},
                                   {60.0, char_key(27)}}));
    Machine& m = t.m;
    m.set_graphics_mode();
    const ShowState state = sample_state();
    run_credits(m, state);
    // The keys from 1 s and 12 s are still in the buffer, and the one at 34.5 s has yet to come,
    // so the finale's drain has both old and new keys to discard.
    EXPECT_EQ(m.keys_waiting(), 2u);
    const ProgramEnd end = expect_end([&] { run_finale(m, state); });
    EXPECT_TRUE(ended_by_key(end));
    // The letter at 60 s costs one beep of 0.25 s before the Escape behind it is read. An end
    // before 60 s would mean that an earlier key had counted.
    EXPECT_GE(m.show_time_s(), 60.25);
    EXPECT_LE(m.show_time_s(), 60.25 + 2 * kTickSeconds);
    EXPECT_EQ(m.display().mode(), DisplayMode::text);
}

}  // namespace
}  // namespace tw
