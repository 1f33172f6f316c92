/*
 * Runs the title act on a virtual machine and checks its pixels, DAC values and timing. Each test
 * lets a TitleRun play, then reads the recorded frames or the machine and show state it leaves.
 * Frames are indexed by tick from the act's start: 0 to 247 are the pulse, 248 to 311 the fade.
 * Expected glyphs come from the 8x8 font through source_lit, so the checks say where each lit
 * source pixel must land and in which colour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "machine_fixture.h"
#include "show/title.h"
#include "show_fixture.h"

namespace tw {
namespace {

using test::expect_end;
using test::Frame;
using test::pixel;
using test::RecordingFrontEnd;
using test::TestMachine;

// Three texts end to end, 8 pixels a character: x 0-63, 64-127 and 128-223. The offsets 64 and 128
// in the pixel checks depend on these lengths.
constexpr std::string_view kSource = "MossKitepresentsThornwhistle";

bool source_lit(int x, int y) {
    return test::lit(kSource, x, y);
}

// Runs the title on a fresh machine, keeping the frame shown at every tick.
struct TitleRun : test::FramedMachine {
    explicit TitleRun(MachineConfig config = {}) : FramedMachine(std::move(config)) {}
    void run() { run_title(t->m, state); }

    // Filled in by the act, so the snapshot and the flag are read only after run().
    ShowState state;
};

TEST(Title, PulseTakes248TicksAndTheFade64) {
    TitleRun run;
    run.run();
    EXPECT_EQ(run.t->m.ticks() - run.start_tick, 248 + 64);
    // Entry 16 during the pulse: 2, 4, ... 62, 60, ... 0, four times.
    std::vector<int> levels;
    for (const Frame& f : run.frames) {
        if (f.tick - run.start_tick < 248) {
            levels.push_back(f.dac[3 * 16 + 2]);
        }
    }
    ASSERT_EQ(levels.size(), 248u);
    for (int pass = 0; pass < 248; ++pass) {
        const int phase = pass % 62;
        // One cycle is 62 passes: phase 0 gives 2, phase 30 the peak of 62, phase 31 gives 60 and
        // phase 61 gives 0.
        const int expected = phase < 31 ? 2 * (phase + 1) : 2 * (61 - phase);
        EXPECT_EQ(levels[pass], expected) << "pass " << pass;
    }
}

TEST(Title, FadeScalesTheLowerPicturesToBlackAndLeavesTheGroupName) {
    TitleRun run;
    run.run();
    // The fade's first frame is already at 63/64 and its 64th at 0. The division drops the
    // fraction, so a component of 42 becomes 41.
    const Frame& first_fade = run.frames[248];
    const Frame& last_fade = run.frames[248 + 63];
    const auto& snap = run.state.palette_snapshot;
    // These are component indexes, three to a DAC entry: 18-20 are entry 6, the next three fall in
    // entries 40, 42 and 44, and 150-152 are entry 50.
    for (int i : {18, 19, 20, 120, 126, 134, 150, 151, 152}) {
        EXPECT_EQ(first_fade.dac[i], snap[i] * 63 / 64) << i;
        EXPECT_EQ(last_fade.dac[i], 0) << i;
    }
    for (int e = 25; e <= 32; ++e) {
        EXPECT_EQ(last_fade.dac[3 * e], snap[3 * e]);
    }
}

TEST(Title, LeavesTheGroupNameAloneOnScreenAndTheDacEqualToTheSnapshot) {
    TitleRun run;
    run.run();
    const Machine& m = run.t->m;
    for (int xp = 0; xp < 64; ++xp) {
        for (int y = 0; y < 8; ++y) {
            const bool lit = source_lit(xp, y);
            for (int dy = 0; dy < 4; ++dy) {
                for (int dx = 0; dx < 4; ++dx) {
                    // A lit source pixel becomes a 4x4 block, three rows of colour 25 + y over one
                    // of colour 16. Source pixel (63, 7) fills x 282-285, y 48-51, the block
                    // area's last corner.
                    const int expected = !lit ? 0 : dy < 3 ? 25 + y : 16;
                    ASSERT_EQ(m.read_pixel(4 * xp + 30 + dx, 4 * y + 20 + dy), expected)
                        << xp << "," << y;
                }
            }
        }
    }
    for (int y = 52; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(m.read_pixel(x, y), 0) << x << "," << y;
        }
    }
    for (int i = 0; i < 768; ++i) {
        ASSERT_EQ(m.display().dac()[i], run.state.palette_snapshot[i]) << i;
    }
    EXPECT_EQ(m.cursor_row(), 2);
    EXPECT_EQ(m.cursor_column(), 1);
    EXPECT_EQ(m.text_colour(), 0);
}

TEST(Title, SnapshotHoldsTheDefaultPaletteAndTheCountdownRamps) {
    TitleRun run;
    run.run();
    const auto& snap = run.state.palette_snapshot;
    const DacTable def = default_palette();
    for (int i = 0; i < 195 * 3; ++i) {
        ASSERT_EQ(snap[i], def[i]) << i;
    }
    auto rgb = [&](int e) {
        return std::make_tuple(snap[3 * e], snap[3 * e + 1], snap[3 * e + 2]);
    };
    using T = std::tuple<int, int, int>;
    // Samples at both ends and around the middle of each ramp: red rises to 63 under full green by
    // entry 225, then green falls from 63 at 226 to 0 at 255.
    const std::vector<std::pair<int, T>> ramp = {
        {195, {0, 63, 0}},  {196, {0, 63, 0}},  {197, {2, 63, 0}},  {210, {30, 63, 0}},
        {211, {32, 63, 0}}, {224, {60, 63, 0}}, {225, {63, 63, 0}}, {226, {63, 63, 0}},
        {227, {63, 60, 0}}, {240, {63, 32, 0}}, {241, {63, 30, 0}}, {254, {63, 2, 0}},
        {255, {63, 0, 0}},
    };
    for (const auto& [e, want] : ramp) {
        EXPECT_EQ(T(rgb(e)), want) << "entry " << e;
    }
}

TEST(Title, MidPulseShowsTheWaveTheStretchedTitleAndTheSequelLine) {
    TitleRun run;
    run.run();
    const Pixels& p = run.frames[100].pixels;
    for (int xp = 0; xp < 64; ++xp) {
        // The wave moves each column by -1, 0 or 1 rows: column 0 stays put, while column 2 has
        // sin(0.67) = 0.62, which rounds to 1, one row down.
        const int shift = static_cast<int>(std::nearbyint(std::sin(static_cast<float>(xp) / 3.0f)));
        for (int y = 0; y < 8; ++y) {
            if (source_lit(64 + xp, y)) {
                EXPECT_EQ(pixel(p, xp + 128, y + 80 + shift), 6) << xp << "," << y;
            }
        }
    }
    for (int xp = 0; xp < 96; ++xp) {
        for (int y = 0; y < 8; ++y) {
            // Each source column is three pixels wide from x 16, so column 95 covers x 301-303.
            const int c = pixel(p, 3 * xp + 16, y + 120);
            if (source_lit(128 + xp, y)) {
                EXPECT_GE(c, 40);
                EXPECT_LE(c, 44);
                EXPECT_EQ(pixel(p, 3 * xp + 17, y + 120), c);
                EXPECT_EQ(pixel(p, 3 * xp + 18, y + 120), c);
            } else {
                EXPECT_EQ(c, 0);
            }
        }
    }
    // The source text is blanked: nothing of colour 16 in rows 0-7.
    for (int x = 0; x < 320; ++x) {
        for (int y = 0; y < 8; ++y) {
            ASSERT_NE(pixel(p, x, y), 16);
        }
    }
    int sequel = 0;
    for (int x = 48; x < 272; ++x) {
        for (int y = 160; y < 168; ++y) {
            sequel += pixel(p, x, y) == 50;
        }
    }
    EXPECT_GT(sequel, 300);
}

TEST(Title, AltTwoDuringThePulseEndsTheProgramOtherKeysAreSwallowed) {
    TitleRun run(test::with_keys({{0, char_key('x')},
                                  {0, extended_key(pc_code::alt_7)},
                                  {0, extended_key(pc_code::alt_2)}}));
    const ProgramEnd end = expect_end([&] { run.run(); });
    EXPECT_EQ(end.exit_code, 0);
    // One key per pass: the third pass takes Alt+2 and ends without its wait.
    EXPECT_EQ(run.t->m.ticks() - run.start_tick, 2);
    EXPECT_EQ(run.t->m.display().mode(), DisplayMode::text);
}

TEST(Title, AltTwoAfterThePulseDoesNothing) {
    // The key arrives just after the pulse's last tick, while the fade runs; it must still be
    // waiting at the end, which shows that the fade reads no keys.
    TitleRun run(test::with_keys({{248 * kTickSeconds + 0.01, extended_key(pc_code::alt_2)}}));
    run.run();
    EXPECT_EQ(run.t->m.keys_waiting(), 1u);
}

TEST(Title, TheAccessPhraseArmsTheFlag) {
    // Case and leading spaces do not matter, but a single trailing space or extra character leaves
    // the flag at 0.
    const std::vector<std::pair<std::string, int>> cases = {
        {"SEVEN OWLS DANCE AT NOON", 1},
        {"seven owls dance at noon", 1},
        {"   Seven Owls Dance At Noon", 1},
        {"SEVEN OWLS DANCE AT NOON ", 0},
        {"SEVEN OWLS DANCE AT NOON!", 0},
        {"SEVEN OWLS DANCE", 0},
        {"", 0},
    };
    for (const auto& [line, flag] : cases) {
        MachineConfig config;
        config.command_line = line;
        TitleRun run(config);
        run.run();
        EXPECT_EQ(run.state.access_flag, flag) << "'" << line << "'";
    }
}

}  // namespace
}  // namespace tw
