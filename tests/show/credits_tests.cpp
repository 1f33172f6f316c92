/*
 * Runs the credits on a framed test machine and compares what was shown, tick by tick, with
 * pictures worked out here from the font, the sine wave and the palette snapshot. A frame's index
 * is its distance in ticks from the start: 0 to 63 fade out, 64 to 127 fade in over the finished
 * title, and the five pages follow from 128. Page lengths come from the clock's own conversion of
 * ticks to seconds, so page_starts has to be worked out before frames on a page can be addressed.
 * One test replaces the clock with a jumping one and looks only at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "show/credits.h"
#include "show_fixture.h"

namespace tw {
namespace {

using test::Frame;
using test::lit;
using test::pixel;
using test::sample_state;

using test::RecordingFrontEnd;
using test::TestMachine;

constexpr std::string_view kTitle = "MossKite Thornwhistle credits:";
constexpr std::array<std::string_view, 5> kLabels = {
    "Code:", "Texts:", "Texts:", "Texts:", "Texts:"};
// All names are padded to seven characters, the 56 glyph columns the wave covers. Entries 0 and 2
// are the same, which the comparison of those two pages relies on.
constexpr std::array<std::string_view, 5> kNames = {"  Vux  ", "Pendrix", "  Vux  ", " Kelbo ",
                                                    " Dorn  "};
// One colour for each of the eight pixel rows of a label.
constexpr std::array<int, 8> kStripes = {50, 52, 52, 50, 48, 48, 49, 51};
// Both ends are included. The wave itself reaches only rows 99 to 115, so the rest of the band
// also catches stray pixels.
constexpr int kBandTop = 85;
constexpr int kBandBottom = 125;

DacTable scaled(const ShowState& state, int k) {
    DacTable dac{};
    for (std::size_t i = 0; i < dac.size(); ++i) {
        // The division truncates: a full 63 at k = 63 gives 3969 / 64, which is 62, so no step of
        // a fade reaches a nonzero snapshot value.
        dac[i] = static_cast<std::uint8_t>(state.palette_snapshot[i] * k / 64);
    }
    return dac;
}

// The name band as a frame with the given phase leaves it: the worked-out
// wave, each glyph column one row down where the sine is above 0.5 and one
// up where it is below -0.5.
std::vector<std::uint8_t> expected_band(std::string_view name, int phase) {
    std::vector<std::uint8_t> band(kScreenWidth * (kBandBottom - kBandTop + 1), 0);
    for (int x = 0; x < 56; ++x) {
        const float s = std::sin(static_cast<float>(phase + x) / 3.0f);
        const int offset = s > 0.5f ? 1 : s < -0.5f ? -1 : 0;
        for (int y = 0; y < 8; ++y) {
            if (lit(name, x, y)) {
                // Glyph pixels land two apart both ways from x 110 and y 100, and the pixels
                // between them stay 0. For phase 2 and x 0 the sine of 2/3 is about 0.62, so that
                // column moves down to start at row 101.
                band[(2 * y + 100 + offset - kBandTop) * kScreenWidth + 2 * x + 110] = 9;
            }
        }
    }
    return band;
}

std::vector<std::uint8_t> band_of(const Pixels& p) {
    return {p.begin() + kBandTop * kScreenWidth, p.begin() + (kBandBottom + 1) * kScreenWidth};
}

// The title as the three layers combine: C (40) at (40,15), B (42) one pixel
// down and right, A (44) one more.
int expected_title_pixel(int x, int y) {
    int v = 0;
    const std::array<int, 3> colours = {40, 42, 44};
    for (int d = 0; d < 3; ++d) {
        // Each layer reads the same text shifted by its own offset. Points outside the text are
        // passed on as they are, so lit has to answer false for them.
        if (lit(kTitle, x - 40 - d, y - 15 - d)) {
            // The colours are combined bit by bit: 40 with 42 stays 42, 40 with 44 stays 44, and
            // 42 with 44 gives 46, with or without 40.
            v |= colours[d];
        }
    }
    return v;
}

// Runs the credits on a fresh graphics screen that holds leftovers of the
// countdown (colour 7 everywhere, a DAC unlike the snapshot), keeping the
// frame shown at every tick.
struct CreditsRun : test::FramedMachine {
    explicit CreditsRun(MachineConfig config = {}) : FramedMachine(std::move(config)) {
        test::fill_with_leftovers(t->m);
    }
    void run() { run_credits(t->m, state); }

    // The frame shown at `offset` ticks after the start.
    const Frame& at(std::int64_t offset) const {
        // Indexing by offset works only while every tick has exactly one frame; the tick
        // comparison reports the first gap or double that a lookup runs into.
        const Frame& f = frames.at(static_cast<std::size_t>(offset));
        EXPECT_EQ(f.tick, start_tick + offset) << "a tick without a frame";
        return f;
    }

    // Page p starts (and shows its first frame) at page_start[p] ticks after
    // the start; page_start[5] is the end. A page runs frames until the
    // clock is more than 5 s past its mark.
    std::array<std::int64_t, 6> page_starts() const {
        std::array<std::int64_t, 6> starts{};
        starts[0] = 128;
        for (int p = 0; p < 5; ++p) {
            const std::int64_t mark_tick = start_tick + starts[p];
            // A page shows at least one frame, so the count starts at 1. It has to be found for
            // each page from its own mark, because the converted seconds make some pages 91 ticks
            // long and others 92.
            std::int64_t n = 1;
            while (seconds_for_tick(mark_tick + n) - seconds_for_tick(mark_tick) <= 5.0f) {
                ++n;
            }
            starts[p + 1] = starts[p] + n;
        }
        return starts;
    }

    ShowState state = sample_state();
};

TEST(Credits, ScaledDownTransformTruncatesAndSendsTheQuotient) {
    struct Case {
        std::int16_t v, k;
        int sent;
    };
    // The product is divided by 64 and cut off, not rounded: 42 at k = 48 is 31.5 and sends 31,
    // and 21 at k = 3 is just under 1 and sends 0.
    const std::vector<Case> cases = {
        {63, 63, 62}, {32, 63, 31}, {1, 63, 0}, {63, 0, 0},   {0, 63, 0},
        {63, 32, 31}, {63, 1, 0},   {2, 32, 1}, {42, 48, 31}, {21, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transformed_component(c.v, SnapshotTransform::scaled_down, c.k), c.sent)
            << c.v << " at k=" << c.k;
    }
    // The exact transform ignores k.
    EXPECT_EQ(transformed_component(37, SnapshotTransform::exact, 5), 37);
}

TEST(Credits, BothFadesTake64TicksAndWriteTheScaledSnapshotAtEveryStep) {
    CreditsRun run;
    run.run();
    for (int j = 0; j < 64; ++j) {
        // The first step is already at 63/64, and step 63 reaches black; the fade-in starts from
        // black again, so the screen is dark for two ticks running.
        ASSERT_EQ(run.at(j).dac, scaled(run.state, 63 - j)) << "fade-out step " << j;
        ASSERT_EQ(run.at(64 + j).dac, scaled(run.state, j)) << "fade-in step " << j;
    }
    const DacTable black{};
    EXPECT_EQ(run.at(63).dac, black);
    EXPECT_EQ(run.at(64).dac, black);
    // The fade-in ends one step short of the snapshot.
    const DacTable& last = run.at(127).dac;
    const auto& snap = run.state.palette_snapshot;
    // The table holds three components per colour, so these are the red of 15, the red of 40 and
    // the green of 44.
    for (int i : {3 * 15, 3 * 40, 3 * 44 + 1}) {
        EXPECT_EQ(snap[i], 63);
        EXPECT_EQ(last[i], 62);
    }
    const auto index_of = [&](int v) {
        // Searches from colour 195 on. The value has to occur there, as the result is used as an
        // index without a check for the end.
        return std::find(snap.begin() + 3 * 195, snap.end(), v) - snap.begin();
    };
    EXPECT_EQ(last[index_of(32)], 31);
    EXPECT_EQ(last[index_of(1)], 0);
}

TEST(Credits, TitleIsBuiltInTheDarkFromThreeLayersCombinedByOr) {
    CreditsRun run;
    run.run();
    const Frame& dark = run.at(64);
    ASSERT_EQ(dark.dac, DacTable{});
    std::array<int, 256> counts{};
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const int v = pixel(dark.pixels, x, y);
            ASSERT_EQ(v, expected_title_pixel(x, y)) << x << "," << y;
            ++counts[v];
            if (v != 0) {
                // The title is 30 characters, or 240 pixels, wide and 8 high; the two shifts add 2
                // each way, giving x 40 to 281 and y 15 to 24.
                EXPECT_TRUE(x >= 40 && x <= 281 && y >= 15 && y <= 24) << x << "," << y;
            }
        }
    }
    // Every kind of overlap occurs: C with B (42), C with A (44), B with A (46).
    for (int v : {40, 42, 44, 46}) {
        EXPECT_GT(counts[v], 0) << v;
    }
    // The five counts add up to the whole screen, so no other colour occurs.
    EXPECT_EQ(counts[40] + counts[42] + counts[44] + counts[46] + counts[0],
              kScreenWidth * kScreenHeight);
}

TEST(Credits, TitleIsTheSameInAnyPasteOrder) {
    CreditsRun run;
    run.run();
    const Pixels& title = run.at(64).pixels;

    TestMachine scratch;
    Machine& m = scratch.m;
    m.set_graphics_mode();
    std::array<std::vector<std::uint16_t>, 3> layers;  // C, B, A
    const std::array<int, 3> colours = {40, 42, 44};
    for (int i = 0; i < 3; ++i) {
        m.clear_screen();
        m.set_text_colour(colours[i]);
        m.print_line(kTitle);
        // 240 by 8 pixels, one element each.
        layers[i].resize(1920);
        m.capture_block(0, 0, 239, 7, layers[i]);
    }
    // next_permutation visits all six orders only when it starts from the sorted one.
    std::array<int, 3> order = {0, 1, 2};
    do {
        m.clear_screen();
        for (int i : order) {
            m.paste_block(40 + i, 15 + i, layers[i], Machine::PasteAction::bit_or);
        }
        ASSERT_EQ(m.display().pixels(), title) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Credits, LabelsAreStripedByRowAndNothingOfCodeRemainsUnderTexts) {
    CreditsRun run;
    run.run();
    const auto starts = run.page_starts();
    for (int p = 0; p < 5; ++p) {
        const Pixels& px = run.at(starts[p]).pixels;
        for (int x = 0; x < 48; ++x) {
            for (int y = 0; y < 8; ++y) {
                // The width is that of "Texts:", six cells. "Code:" fills five, so on page 0 the
                // last cell must be blank.
                const int want = lit(kLabels[p], x, y) ? kStripes[y] : 0;
                ASSERT_EQ(pixel(px, 140 + x, 60 + y), want) << "page " << p << " " << x << "," << y;
            }
        }
        // Nothing else around the label.
        for (int y = 55; y < 85; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                if (x < 140 || x > 187 || y < 60 || y > 67) {
                    ASSERT_EQ(pixel(px, x, y), 0) << "page " << p << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(Credits, EveryFrameShowsTheNameWavedAtItsPhaseAndNothingOfTheFrameBefore) {
    CreditsRun run;
    run.run();
    const auto starts = run.page_starts();
    for (int p = 0; p < 5; ++p) {
        // The first frame of a page draws with phase 2; each later one erases
        // the last and draws one phase on.
        for (std::int64_t f = starts[p]; f < starts[p + 1]; ++f) {
            const int phase = static_cast<int>(f - starts[p]) + 2;
            // The whole band is compared, so a pixel left over from the frame before fails just as
            // a missing one does.
            ASSERT_EQ(band_of(run.at(f).pixels), expected_band(kNames[p], phase))
                << "page " << p << " phase " << phase;
        }
    }
}

TEST(Credits, PageTwoShowsPageZerosNameUnderTexts) {
    CreditsRun run;
    run.run();
    const auto starts = run.page_starts();
    const Pixels& page0 = run.at(starts[0]).pixels;
    const Pixels& page2 = run.at(starts[2]).pixels;
    EXPECT_EQ(band_of(page0), band_of(page2));
    // x 183 lies in the sixth character cell, which "Code:" leaves empty.
    EXPECT_EQ(pixel(page0, 180 + 3, 60 + 2), 0);
    EXPECT_EQ(pixel(page2, 180 + 3, 60 + 2), kStripes[2]);  // the ':' of "Texts:"
}

TEST(Credits, EachPageRunsUntilItsMarkIsMoreThanFiveSecondsOld) {
    CreditsRun run;
    run.run();
    const auto starts = run.page_starts();
    EXPECT_EQ(run.t->m.ticks() - run.start_tick, starts[5]);
    // One more than the number of ticks, since the frames at the start and at the end both count.
    EXPECT_EQ(static_cast<std::int64_t>(run.frames.size()), starts[5] + 1);
    for (int p = 0; p < 5; ++p) {
        const std::int64_t ticks = starts[p + 1] - starts[p];
        EXPECT_TRUE(ticks == 91 || ticks == 92) << "page " << p << ": " << ticks;
    }
}

// A clock that overshoots every wait by more than five seconds.
class JumpingTime final : public TimeSource {
public:
    explicit JumpingTime(double start_s) : tick_(tick_at_or_after(start_s)) {}
    std::int64_t now_ticks() override { return tick_; }
    void sleep_toward(std::int64_t tick, FrontEnd&) override {
        // A wait for a tick already reached leaves the clock alone. A wait for the next tick moves
        // it by 101, about 5.5 s, which is more than a page lasts.
        if (tick > tick_) {
            tick_ = tick + 100;
        }
    }
    bool is_virtual() const override { return true; }

private:
    std::int64_t tick_;
};

TEST(Credits, AClockThatJumpsPastFiveSecondsEndsEachPageAfterOneFrame) {
    auto fe = make_headless_front_end();
    Machine m(*fe, std::make_unique<JumpingTime>(test::kNoon_s), {});
    m.set_graphics_mode();
    const std::int64_t start = m.ticks();
    run_credits(m, sample_state());
    // 128 fade steps and five one-frame pages, each wait 101 ticks long.
    EXPECT_EQ(m.ticks() - start, (128 + 5) * 101);
    // With one frame per page, the last name is still at its first phase, 2.
    EXPECT_EQ(band_of(m.display().pixels()), expected_band(kNames[4], 2));
}

TEST(Credits, LeavesTitleLabelAndLastNameFrameAt63of64AndReadsNoKey) {
    // All three keys arrive while the credits are running, so finding three still waiting shows
    // that none was taken.
    CreditsRun run(test::with_keys(
        {{1.0, char_key(13)}, {10.0, extended_key(pc_code::alt_7)}, {20.0, char_key('q')}}));
    run.run();
    const Machine& m = run.t->m;
    EXPECT_EQ(m.keys_waiting(), 3u);
    EXPECT_EQ(m.cursor_row(), 2);
    EXPECT_EQ(m.cursor_column(), 1);
    EXPECT_EQ(m.text_colour(), 16);
    // The palette stays at the last fade-in step; the exact snapshot is not written at the end.
    EXPECT_EQ(m.display().dac(), scaled(run.state, 63));

    const auto starts = run.page_starts();
    // The last frame is the one a tick before the end: a page of 92 ticks ends on phase 93.
    const int last_phase = static_cast<int>(starts[5] - 1 - starts[4]) + 2;
    const std::vector<std::uint8_t> band = expected_band(kNames[4], last_phase);
    const Pixels& px = m.display().pixels();
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // The regions do not overlap: the last name in rows 0 to 7, the title in 15 to 24, the
            // label in 60 to 67 and the band from 85. Outside them the expected title value is 0,
            // so the remaining screen is checked for being empty.
            int want = expected_title_pixel(x, y);
            if (y < 8) {
                want = lit(kNames[4], x, y) ? 16 : 0;  // the invisible source text
            } else if (x >= 140 && x < 188 && y >= 60 && y < 68) {
                want = lit("Texts:", x - 140, y - 60) ? kStripes[y - 60] : 0;
            } else if (y >= kBandTop && y <= kBandBottom) {
                want = band[(y - kBandTop) * kScreenWidth + x];
            }
            ASSERT_EQ(pixel(px, x, y), want) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace tw
