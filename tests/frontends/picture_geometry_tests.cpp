// The picture's geometry that the window, the page and the recorder share:
// where 4:3 fits, and the two passes of the sharp scale.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontends/picture_geometry.h"

namespace tw {
namespace {

struct RectCase {
    const char* what;
    PixelSize output_px;
    PixelRect picture;
};

TEST(PictureGeometry, PictureIsFourByThreeLetterboxedAndCentred) {
    const RectCase cases[] = {
        {"default window", {960, 720}, {0, 0, 960, 720}},
        {"HiDPI window at 2x", {1920, 1440}, {0, 0, 1920, 1440}},
        {"fullscreen 16:9", {1920, 1080}, {240, 0, 1440, 1080}},
        {"fullscreen 16:10 HiDPI", {2560, 1600}, {213, 0, 2133, 1600}},
        {"fullscreen 5:4", {1280, 1024}, {0, 32, 1280, 960}},
        {"resized wide", {1000, 700}, {33, 0, 933, 700}},
        {"resized tall", {400, 700}, {0, 200, 400, 300}},
        {"one pixel too wide", {321, 240}, {0, 0, 320, 240}},
        {"minimised", {0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picture_rect(c.output_px), c.picture) << c.what;
    }
}

TEST(PictureGeometry, PictureFitsAndKeepsItsShapeAtEverySize) {
    for (int w = 1; w <= 1200; w += 7) {
        for (int h = 1; h <= 1000; h += 11) {
            const PixelRect r = picture_rect({w, h});
            ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= w && r.y + r.h <= h) << w << "x" << h;
            // One side fills the output, the bars are equal to a pixel.
            ASSERT_TRUE(r.w == w || r.h == h) << w << "x" << h;
            ASSERT_LE(std::abs((w - r.w) - 2 * r.x), 1) << w << "x" << h;
            ASSERT_LE(std::abs((h - r.h) - 2 * r.y), 1) << w << "x" << h;
            // 4:3 to within the rounding of the shorter side.
            ASSERT_LE(std::abs(3 * r.w - 4 * r.h), 4) << w << "x" << h;
        }
    }
}

struct PrescaleCase {
    PixelSize picture_px;
    int max_side_px;
    PixelSize prescaled;
};

TEST(PictureGeometry, PrescaleIsTheNextWholeMultipleOfEachAxis) {
    const PrescaleCase cases[] = {
        {{960, 720}, 16384, {960, 800}},      // 3x across, 3.6 -> 4x down
        {{1440, 1080}, 16384, {1600, 1200}},  // 4.5 -> 5, 5.4 -> 6
        {{1600, 1200}, 16384, {1600, 1200}},  // exact: no linear pass needed
        {{320, 240}, 16384, {320, 400}},
        {{200, 150}, 16384, {320, 200}},  // smaller than the screen: 1x
        {{0, 0}, 16384, {320, 200}},
        {{8000, 6000}, 4096, {3840, 4000}},  // held to the texture limit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(integer_prescale_size(c.picture_px, c.max_side_px), c.prescaled)
            << c.picture_px.w << "x" << c.picture_px.h;
    }
}

TEST(PictureGeometry, TheTextScreenPrescalesByItsOwnSize) {
    // 640x200: 1.5 -> 2x across, 3.6 -> 4x down.
    EXPECT_EQ(integer_prescale_size({640, 200}, {960, 720}, 16384), (PixelSize{1280, 800}));
    EXPECT_EQ(integer_prescale_size({640, 200}, {8000, 6000}, 4096), (PixelSize{3840, 4000}));
}

TEST(PictureGeometry, WholeMultiplesNeedNoBlending) {
    const auto taps = sharp_scale_taps(320, 3, 960);
    ASSERT_EQ(taps.size(), 960u);
    for (int o = 0; o < 960; ++o) {
        ASSERT_EQ(taps[o], (ScaleTap{static_cast<std::uint16_t>(o / 3),
                                     static_cast<std::uint16_t>(o / 3), 0}))
            << o;
    }
}

TEST(PictureGeometry, SharpScaleBlendsOnlyAtPixelBoundaries) {
    // 200 rows, 4x to 800, then down to 720: each row of the result is a
    // source row, or a mix of two neighbours where a boundary falls inside it.
    const auto taps = sharp_scale_taps(200, 4, 720);
    ASSERT_EQ(taps.size(), 720u);
    EXPECT_EQ(taps[0], (ScaleTap{0, 0, 0}));
    EXPECT_EQ(taps[719], (ScaleTap{199, 199, 0}));
    // Output row 3 is centred at 3.5 * 800 / 720 - 0.5 = 3.389 of the 4x
    // picture: between its rows 3 (source 0) and 4 (source 1), 0.389 of the way.
    EXPECT_EQ(taps[3], (ScaleTap{0, 1, 100}));
    int blended = 0;
    for (std::size_t o = 0; o < taps.size(); ++o) {
        const ScaleTap& t = taps[o];
        if (t.weight != 0) {
            ++blended;
            ASSERT_EQ(t.second, t.first + 1) << o;
        }
        if (o > 0) {
            ASSERT_GE(t.first, taps[o - 1].first) << o;  // never goes back
        }
    }
    // One boundary in 3.6 output rows, blended in at most one row each.
    EXPECT_GT(blended, 100);
    EXPECT_LE(blended, 199);
}

TEST(PictureGeometry, ShrinkingSamplesTheNearestPairs) {
    // Smaller than the screen: factor 1, a plain linear scale.
    const auto taps = sharp_scale_taps(320, 1, 160);
    ASSERT_EQ(taps.size(), 160u);
    // Each output pixel covers two source pixels and mixes them equally.
    EXPECT_EQ(taps[0], (ScaleTap{0, 1, 128}));
    EXPECT_EQ(taps[159], (ScaleTap{318, 319, 128}));
    EXPECT_TRUE(sharp_scale_taps(320, 1, 0).empty());
}
}  // namespace
}  // namespace tw
