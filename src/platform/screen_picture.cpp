#include "platform/screen_picture.h"

#include "platform/font.h"

namespace tw {

ScreenPicture screen_picture(const Display& display) {
    if (display.mode() == DisplayMode::graphics) {
        const auto& px = display.pixels();
        return {kScreenWidth, kScreenHeight, std::vector<std::uint8_t>(px.begin(), px.end())};
    }
    constexpr int width = kTextColumns * 8;
    constexpr int height = kTextRows * 8;
    ScreenPicture picture{width, height, std::vector<std::uint8_t>(width * height, 0)};
    const auto& font = font8x8();
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextColumns; ++col) {
            const auto& glyph = font[static_cast<std::uint8_t>(display.text_at(row, col))];
            for (int gy = 0; gy < 8; ++gy) {
                for (int gx = 0; gx < 8; ++gx) {
                    if (glyph[gy] & (0x80 >> gx)) {
                        picture.pixels[(row * 8 + gy) * width + col * 8 + gx] = 7;
                    }
                }
            }
        }
    }
    return picture;
}

}  // namespace tw
