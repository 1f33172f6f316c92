// The machine's drawing: pixels, lines, boxes and the bitmaps that
// capture_block takes and paste_block puts back.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/machine.h"

namespace tw {
namespace {

// Real coordinates become pixels by rounding to the nearest, a half to even
// (the PC's FPU default rounding).
long long to_pixel(double v) {
    // nearbyint follows the floating-point rounding mode in force, so this holds while that mode
    // is the default: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<long long>(std::nearbyint(v));
}

// Colours wrap modulo 256 instead of being refused: 256 draws as 0, -1 as 255.
std::uint8_t low_byte(int colour) {
    return static_cast<std::uint8_t>(colour & 0xFF);
}

bool on_screen(long long x, long long y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

}  // namespace

// The bounds are tested after rounding, so x = -0.4 still lands in column 0; a point off the
// screen is dropped silently.
void Machine::set_pixel(double x, double y, int colour) {
    const long long px = to_pixel(x);
    const long long py = to_pixel(y);
    if (on_screen(px, py)) {
        display_.set_pixel(static_cast<int>(px), static_cast<int>(py), low_byte(colour));
    }
}

int Machine::read_pixel(double x, double y) const {
    const long long px = to_pixel(x);
    const long long py = to_pixel(y);
    if (!on_screen(px, py)) {
        return -1;
    }
    return display_.pixel(static_cast<int>(px), static_cast<int>(py));
}

// Bresenham's line in whole pixels, both ends included. From (0,0) to (3,1), dx = 3, dy = -1 and
// err starts at 2; the pixels are (0,0), (1,0), (2,1), (3,1).
void Machine::draw_line(double x1, double y1, double x2, double y2, int colour) {
    long long x = to_pixel(x1);
    long long y = to_pixel(y1);
    const long long xe = to_pixel(x2);
    const long long ye = to_pixel(y2);
    const long long dx = std::llabs(xe - x);
    const long long dy = -std::llabs(ye - y);
    const long long sx = x < xe ? 1 : -1;
    const long long sy = y < ye ? 1 : -1;
    long long err = dx + dy;
    const auto c = low_byte(colour);
    for (;;) {
        // Clipping pixel by pixel, not by moving the ends, keeps the visible part on the same
        // steps as the whole line.
        if (on_screen(x, y)) {
            display_.set_pixel(static_cast<int>(x), static_cast<int>(y), c);
        }
        if (x == xe && y == ye) {
            break;
        }
        // Both tests need the error from before this step, hence the copy; when both pass, the
        // step is diagonal.
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Machine::draw_box(double x1, double y1, double x2, double y2, int colour) {
    draw_line(x1, y1, x2, y1, colour);
    draw_line(x1, y2, x2, y2, colour);
    draw_line(x1, y1, x1, y2, colour);
    draw_line(x2, y1, x2, y2, colour);
}

// The corners may come in either order and both edges are filled. A box wholly off the screen ends
// up with its limits crossed (x from -5 to -2 gives left 0, right -2), so the loops draw nothing.
void Machine::fill_box(double x1, double y1, double x2, double y2, int colour) {
    const long long left = std::max(0LL, std::min(to_pixel(x1), to_pixel(x2)));
    const long long right =
        std::min<long long>(kScreenWidth - 1, std::max(to_pixel(x1), to_pixel(x2)));
    const long long top = std::max(0LL, std::min(to_pixel(y1), to_pixel(y2)));
    const long long bottom =
        std::min<long long>(kScreenHeight - 1, std::max(to_pixel(y1), to_pixel(y2)));
    const auto c = low_byte(colour);
    for (long long y = top; y <= bottom; ++y) {
        for (long long x = left; x <= right; ++x) {
            display_.set_pixel(static_cast<int>(x), static_cast<int>(y), c);
        }
    }
}

void Machine::clear_screen() {
    if (display_.mode() == DisplayMode::graphics) {
        display_.clear_pixels();
    } else {
        for (int row = 0; row < kTextRows; ++row) {
            for (int col = 0; col < kTextColumns; ++col) {
                display_.put_text(row, col, ' ');
            }
        }
    }
    // The cursor counts from 1, while the cells above count from 0.
    cursor_row_ = 1;
    cursor_column_ = 1;
}

// ---- bitmaps ----------------------------------------------------------------

void Machine::capture_block(int x1, int y1, int x2, int y2, std::vector<std::uint16_t>& buffer) {
    const int left = std::min(x1, x2);
    const int right = std::max(x1, x2);
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    // With the corners sorted, these two on the screen mean that the whole block is.
    if (!on_screen(left, top) || !on_screen(right, bottom)) {
        illegal_function_call(ErrorSite::capture_block);
    }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    // Two 16-bit size words, then a byte for each pixel, row after row without padding: 3 by 3
    // pixels take 13 bytes, so the caller's buffer needs 7 words.
    const std::size_t bytes = 4 + static_cast<std::size_t>(width) * height;
    if (buffer.size() * 2 < bytes) {
        illegal_function_call(ErrorSite::capture_block);
    }
    // Words are little-endian, as in the PC's memory.
    auto put_byte = [&buffer](std::size_t at, std::uint8_t v) {
        auto& word = buffer[at / 2];
        // Only the addressed half changes; after an odd byte count the last word keeps its old
        // high half.
        word = (at % 2 == 0) ? static_cast<std::uint16_t>((word & 0xFF00) | v)
                             : static_cast<std::uint16_t>((word & 0x00FF) | (v << 8));
    };
    // The width is stored in bits, eight to a pixel; paste_block divides by 8 to get it back.
    buffer[0] = static_cast<std::uint16_t>(width * 8);
    buffer[1] = static_cast<std::uint16_t>(height);
    std::size_t at = 4;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            put_byte(at++, display_.pixel(x, y));
        }
    }
    // This must follow the copying, since the words are remembered under a fingerprint of the
    // filled buffer.
    if (follows_words_) {
        remember_captured_words(buffer, bytes, display_.printed_words(left, top, width, height));
    }
}

// Unlike the pixel and line calls, a paste is not clipped: the block must fit on the screen whole.
void Machine::paste_block(int x, int y, const std::vector<std::uint16_t>& buffer,
                          PasteAction action) {
    if (buffer.size() < 2) {
        illegal_function_call(ErrorSite::paste_block);
    }
    const int width = buffer[0] / 8;
    const int height = buffer[1];
    if (x < 0 || y < 0 || x + width > kScreenWidth || y + height > kScreenHeight ||
        buffer.size() * 2 < 4 + static_cast<std::size_t>(width) * height) {
        illegal_function_call(ErrorSite::paste_block);
    }
    // The byte count is reckoned as in capture_block, so an unchanged buffer gives the same
    // fingerprint. The label has to be open before the first pixel is drawn.
    const bool labelled = begin_paste_label(buffer, 4 + static_cast<std::size_t>(width) * height);
    std::size_t at = 4;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col, ++at) {
            const auto s = static_cast<std::uint8_t>(buffer[at / 2] >> (8 * (at % 2)));
            const std::uint8_t d = display_.pixel(x + col, y + row);
            std::uint8_t v = s;
            switch (action) {
                case PasteAction::bit_or:
                    v = d | s;
                    break;
                case PasteAction::bit_and:
                    v = d & s;
                    break;
                case PasteAction::bit_not:
                    v = static_cast<std::uint8_t>(~s);
                    break;
                case PasteAction::copy:
                    v = s;
                    break;
                case PasteAction::bit_xor:
                    // Pasting the same block twice this way restores the background: 12 ^ 10 = 6,
                    // then 6 ^ 10 = 12.
                    v = d ^ s;
                    break;
            }
            display_.set_pixel(x + col, y + row, v);
        }
    }
    if (labelled) {
        display_.end_label();
    }
}

}  // namespace tw
