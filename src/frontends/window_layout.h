// The window's own size: how large it opens on a display. All sizes are in
// output pixels unless named _pt (window points, which differ from pixels on
// HiDPI).
#pragma once

#include "frontends/picture_geometry.h"

namespace tw {

// The multiple of 320x240 the window starts at: `--scale=N` (scale_option >
// 0) or, when that would not fit the display's usable area, the largest
// multiple that does; without the option, the largest multiple that fits in
// 80% of the usable area. At least 1x, however small the display.
int window_scale(PixelSize usable_display_pt, int scale_option);
PixelSize initial_window_size_pt(PixelSize usable_display_pt, int scale_option);

}  // namespace tw
