// What a front end or a snapshot shows of the display, as palette indices:
// the graphics screen as it is, or the text screen drawn in the 8x8 font.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace tw {

struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height palette indices, row by row
};

// The graphics screen, or on the text screen a 640x200 picture of its 80x25
// cells in the 8x8 font, light grey (index 7) on black (index 0).
ScreenPicture screen_picture(const Display& display);

}  // namespace tw
