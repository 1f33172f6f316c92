#include <gtest/gtest.h>

#include "frontends/window_layout.h"

namespace tw {
namespace {

struct WindowCase {
    PixelSize usable_display_pt;
    int scale_option;
    PixelSize window_pt;
};

TEST(WindowLayout, InitialWindowIsTheLargestMultipleInEightyPercentOrTheScaleThatFits) {
    const WindowCase cases[] = {
        {{1280, 1024}, 0, {960, 720}},    // 1024 x 819 available
        {{1920, 1050}, 0, {960, 720}},    // height limits: 840 / 240 = 3.5
        {{2560, 1400}, 0, {1280, 960}},   // 1120 / 240 = 4.67
        {{3840, 2110}, 0, {2240, 1680}},  // 1688 / 240 = 7.03
        {{1200, 900}, 0, {960, 720}},     // exactly 80%: 960 x 720
        {{1199, 900}, 0, {640, 480}},     // a pixel short of 3x
        {{640, 480}, 0, {320, 240}},
        {{320, 200}, 0, {320, 240}},  // never below 1x
        {{1920, 1050}, 1, {320, 240}},
        {{1280, 1024}, 3, {960, 720}},   // --scale wins over the 80%
        {{1280, 1024}, 4, {1280, 960}},  // up to the whole usable area
        {{1280, 1024}, 5, {1280, 960}},  // but no further
        {{1920, 1080}, 5, {1280, 960}},  // 1200 rows would not fit 1080
        {{1920, 1040}, 4, {1280, 960}},  // a panel's 40 rows still leave room
        {{1920, 950}, 4, {960, 720}},    // not room enough for 960 rows
        {{300, 200}, 2, {320, 240}},     // never below 1x
    };
    for (const auto& c : cases) {
        EXPECT_EQ(initial_window_size_pt(c.usable_display_pt, c.scale_option), c.window_pt)
            << c.usable_display_pt.w << "x" << c.usable_display_pt.h << " scale " << c.scale_option;
    }
}

}  // namespace
}  // namespace tw
