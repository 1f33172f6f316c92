/*
 * Returns the display as a picture that owns its pixels: graphics pixels are copied out, any other
 * mode is drawn as text.
 */
#include "platform/screen_picture.h"

#include "platform/font.h"

namespace tw {

ScreenPicture screen_picture(const Display& display) {
    if (display.mode() == DisplayMode::graphics) {
        const auto& px = display.pixels();
        return {kScreenWidth, kScreenHeight, std::vector<std::uint8_t>(px.begin(), px.end())};
    }
    return {kTextPictureWidth, kTextPictureHeight, text_screen_picture(display)};
}

}  // namespace tw
