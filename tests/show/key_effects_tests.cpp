#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "machine_fixture.h"
#include "show/key_effects.h"

namespace tw {
namespace {

using test::TestMachine;

constexpr int kFill = 7;  // what the screen holds before an effect

struct Frame {
    std::int64_t tick;
    Pixels pixels;
};

// A headless front end that hands on every frame it is shown and keeps
// every sound it is handed.
class EffectFrontEnd final : public FrontEnd {
public:
    explicit EffectFrontEnd(std::function<void(const Display&)> on_present)
        : on_present_(std::move(on_present)) {}
    void present(const Display& display) override { on_present_(display); }
    void pump(InputSink&) override {}
    void wait_for_input(double) override {}
    void play_samples(std::span<const std::int16_t> s) override {
        samples.insert(samples.end(), s.begin(), s.end());
    }

    std::vector<std::int16_t> samples;

private:
    std::function<void(const Display&)> on_present_;
};

// One effect on a graphics screen filled with kFill, keeping the frame shown
// at every tick (the last one shown, as the eye would see it).
struct EffectRun {
    explicit EffectRun(MachineConfig config = {}) {
        auto fe = std::make_unique<EffectFrontEnd>([this](const Display& d) {
            if (!t) {
                return;
            }
            const std::int64_t tick = t->m.ticks();
            if (frames.empty() || frames.back().tick != tick) {
                frames.push_back({tick, d.pixels()});
            } else {
                frames.back().pixels = d.pixels();
            }
        });
        front_end = fe.get();
        t = std::make_unique<TestMachine>(std::move(config), test::kNoon_s, std::move(fe));
        t->m.set_graphics_mode();
        t->m.fill_box(0, 0, 319, 199, kFill);
        t->m.seed_random(43210.77);
    }

    void run(float n) {
        start_tick = t->m.ticks();
        start_version = t->m.display().frame_version();
        start_dac = t->m.display().dac();
        frames.clear();
        play_key_effect(t->m, n);
    }
    std::int64_t ticks_taken() { return t->m.ticks() - start_tick; }
    // The frame at the p-th tick of the effect.
    const Pixels& frame(std::int64_t p) const {
        const Frame& f = frames.at(static_cast<std::size_t>(p));
        EXPECT_EQ(f.tick, start_tick + p);
        return f.pixels;
    }

    EffectFrontEnd* front_end = nullptr;
    std::unique_ptr<TestMachine> t;
    std::vector<Frame> frames;
    std::int64_t start_tick = 0;
    std::uint64_t start_version = 0;
    DacTable start_dac{};
};

Pixels filled(int colour) {
    Pixels p;
    p.fill(static_cast<std::uint8_t>(colour));
    return p;
}

void put(Pixels& p, int x, int y, int colour) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
        p[y * kScreenWidth + x] = static_cast<std::uint8_t>(colour);
    }
}

// The outline from (x - 10, 189) to (x + 10, 199), clipped to the screen.
void put_outline(Pixels& p, int x, int colour) {
    for (int px = x - 10; px <= x + 10; ++px) {
        put(p, px, 189, colour);
        put(p, px, 199, colour);
    }
    for (int py = 189; py <= 199; ++py) {
        put(p, x - 10, py, colour);
        put(p, x + 10, py, colour);
    }
}

int count_of(const Pixels& p, int colour) {
    return static_cast<int>(std::count(p.begin(), p.end(), static_cast<std::uint8_t>(colour)));
}

// Effects 3 and 4 step once per tick; the tune lasts until the first tick at
// or past 1.5 s; the flicker and every other number take no time at all.
// Keys typed meanwhile stay in the buffer.
TEST(KeyEffect, TicksTakenAndKeysLeftWaiting) {
    struct Case {
        float n;
        std::int64_t ticks;
    };
    const std::vector<Case> cases = {{1, 28}, {2, 0}, {3, 170}, {4, 160}, {0, 0}, {5, 0}};
    for (const Case& c : cases) {
        EffectRun run(test::with_keys({{0, char_key('a')}, {1.0, char_key('b')}}));
        run.run(c.n);
        EXPECT_EQ(run.ticks_taken(), c.ticks) << "effect " << c.n;
        const std::size_t arrived = c.ticks * kTickSeconds >= 1.0 ? 2 : 1;
        EXPECT_EQ(run.t->m.keys_waiting(), arrived) << "effect " << c.n;
    }
}

TEST(KeyEffect, TuneIsOneAndAHalfSecondsOfSoundAndDrawsNothing) {
    EffectRun run;
    run.run(1);
    // Three quarter notes of 0.5 s at 48 kHz, handed over as the tune starts.
    EXPECT_EQ(run.front_end->samples.size(), 3u * 24000u);
    EXPECT_GE(run.t->m.show_time_s(), 1.5);
    EXPECT_LT(run.t->m.show_time_s(), 1.5 + kTickSeconds);
    EXPECT_EQ(run.t->m.display().frame_version(), run.start_version);
}

// Nothing is presented between the writes, so the 128 of them can only be
// counted; the screen never shows a grey on this machine, only the end state.
TEST(KeyEffect, FlickerWritesEntryZero128TimesAndLeavesItBlack) {
    EffectRun run;
    run.t->m.set_palette_attribute(0, 10 + 256 * 20 + 65536 * 30);
    run.run(2);
    EXPECT_EQ(run.t->m.display().frame_version(), run.start_version + 128);
    EXPECT_TRUE(run.frames.empty());
    EXPECT_EQ(run.ticks_taken(), 0);
    const DacTable& dac = run.t->m.display().dac();
    for (int i = 0; i < 768; ++i) {
        ASSERT_EQ(dac[i], i < 3 ? 0 : run.start_dac[i]) << "component " << i;
    }
    EXPECT_EQ(count_of(run.t->m.display().pixels(), kFill), kScreenWidth * kScreenHeight);
    EXPECT_TRUE(run.front_end->samples.empty());
}

TEST(KeyEffect, BoxSweepsTwoPixelsATickAndErasesItsOutlines) {
    EffectRun run;
    run.run(3);
    Pixels expected = filled(kFill);
    for (int p = 0; p < 170; ++p) {
        const int x = -10 + 2 * p;
        Pixels shown = expected;
        put_outline(shown, x, 9);
        ASSERT_EQ(run.frame(p), shown) << "box at x = " << x;
        put_outline(expected, x, 0);
    }
    // The first box shows only its right edge at x 0, the last only its
    // left edge at 318 and the top and bottom out to 319.
    EXPECT_EQ(count_of(run.frame(0), 9), 11);
    EXPECT_EQ(count_of(run.frame(169), 9), 13);
    EXPECT_EQ(run.t->m.display().pixels(), expected);
}

TEST(KeyEffect, BoxLeavesColourZeroOnEveryPixelItTouched) {
    EffectRun run;
    run.run(3);
    const Machine& m = run.t->m;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // Rows 189 and 199 are all covered; the sides fall on even columns.
            const bool touched = y == 189 || y == 199 || (y > 189 && x % 2 == 0);
            ASSERT_EQ(m.read_pixel(x, y), touched ? 0 : kFill) << x << "," << y;
        }
    }
}

TEST(KeyEffect, DotRunsAlongTheBottomOnTheGeneratorsRows) {
    EffectRun run;
    EffectRun twin;
    std::vector<int> rows;
    for (int p = 0; p < 160; ++p) {
        rows.push_back(180 + static_cast<int>(std::floor(20.0f * twin.t->m.random_unit())));
    }
    run.run(4);
    Pixels expected = filled(kFill);
    for (int p = 0; p < 160; ++p) {
        ASSERT_GE(rows[p], 180);
        ASSERT_LE(rows[p], 199);
        Pixels shown = expected;
        put(shown, 2 * p, rows[p], 15);
        ASSERT_EQ(run.frame(p), shown) << "dot " << p;
        put(expected, 2 * p, rows[p], 0);
    }
    EXPECT_EQ(run.t->m.display().pixels(), expected);
    EXPECT_GT(std::set<int>(rows.begin(), rows.end()).size(), 15u);
    // 160 numbers drawn, no more and no fewer.
    EXPECT_EQ(run.t->m.random_unit(), twin.t->m.random_unit());
}

TEST(KeyEffect, AnyOtherNumberDoesNothing) {
    const std::vector<float> cases = {0,
                                      5,
                                      -1,
                                      2.5f,
                                      std::nextafter(1.0f, 2.0f),
                                      std::nextafter(4.0f, 0.0f),
                                      std::numeric_limits<float>::quiet_NaN()};
    for (const float n : cases) {
        EffectRun run;
        EffectRun twin;
        run.run(n);
        EXPECT_EQ(run.ticks_taken(), 0) << n;
        EXPECT_EQ(run.t->m.display().frame_version(), run.start_version) << n;
        EXPECT_TRUE(run.front_end->samples.empty()) << n;
        EXPECT_EQ(run.t->m.random_unit(), twin.t->m.random_unit()) << n;
    }
}

}  // namespace
}  // namespace tw
