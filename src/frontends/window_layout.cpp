#include "frontends/window_layout.h"

#include <algorithm>

namespace tw {

int window_scale(PixelSize usable_display_pt, int scale_option) {
    if (scale_option > 0) {
        // A window taller than the display would put its title bar, and the
        // way to move or close it, out of reach.
        const int by_width = usable_display_pt.w / kShownWidth;
        const int by_height = usable_display_pt.h / kShownHeight;
        return std::max(1, std::min({scale_option, by_width, by_height}));
    }
    // 80% of the display, in whole multiples: w * 0.8 / 320 = w / 400.
    const int by_width = usable_display_pt.w / 400;
    const int by_height = usable_display_pt.h * 4 / (5 * kShownHeight);
    return std::max(1, std::min(by_width, by_height));
}

PixelSize initial_window_size_pt(PixelSize usable_display_pt, int scale_option) {
    const int scale = window_scale(usable_display_pt, scale_option);
    return {kShownWidth * scale, kShownHeight * scale};
}

}  // namespace tw
