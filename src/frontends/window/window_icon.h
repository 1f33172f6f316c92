// The window's icon: the desktop icon's picture (the title's T), made from
// a shot of the show when the program is built.
#pragma once

#include <cstdint>

namespace tw {

extern const int kWindowIconSize;                // pixels a side
extern const std::uint32_t kWindowIconPixels[];  // 0xAARRGGBB, row after row

}  // namespace tw
