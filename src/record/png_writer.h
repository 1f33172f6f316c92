// Snapshots of the screen as 8-bit indexed PNG files: the pixel values are
// the screen's palette indices and the palette is the DAC, each 6-bit
// component c widened to round(c * 255 / 63) so that it reads back exactly.
#pragma once

#include <string>

#include "platform/display.h"

namespace tw {

// The graphics screen, or on the text screen a 640x200 picture of its 80x25
// cells in the 8x8 font, light grey on black. Empty when written, else
// "cannot write PATH: reason"; a failed write leaves no file under PATH.
std::string write_screen_png(const std::string& path, const Display& display);

}  // namespace tw
