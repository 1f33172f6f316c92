#include "platform/display.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/font.h"

namespace tw {
namespace {

// The BIOS builds the 216 hue entries of mode 13h from nine blocks of 24:
// three intensities (full 63, medium 28, low 16) times three saturations.
// Within a block the 24 hues walk round the colour square blue, magenta,
// red, yellow, green, cyan and back, each side in four steps over five
// levels: the block's lowest level, three between, and its highest.
constexpr std::array<std::array<std::uint8_t, 5>, 9> kHueLevels{{
    {0, 16, 31, 47, 63},   // full intensity, high saturation
    {31, 39, 47, 55, 63},  // full intensity, medium saturation
    {45, 49, 54, 58, 63},  // full intensity, low saturation
    {0, 7, 14, 21, 28},    // medium intensity
    {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},  // low intensity
    {8, 10, 12, 14, 16},
    {11, 12, 13, 15, 16},
}};

// The 16 EGA colours: 0 and 42 per component for the dark eight, with 21
// added for the bright eight; brown is the exception (green halved).
constexpr std::array<std::array<std::uint8_t, 3>, 16> kEgaColours{{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

// The grey ramp of entries 16-31.
constexpr std::array<std::uint8_t, 16> kGreyRamp{0,  5,  8,  11, 14, 17, 20, 24,
                                                 28, 32, 36, 40, 45, 50, 56, 63};

std::array<std::uint8_t, 3> hue(const std::array<std::uint8_t, 5>& level, int step) {
    const int side = step / 4;
    const int i = step % 4;
    const std::uint8_t lo = level[0];
    const std::uint8_t hi = level[4];
    switch (side) {
        case 0:
            return {level[i], lo, hi};  // blue to magenta: red rises
        case 1:
            return {hi, lo, level[4 - i]};  // magenta to red: blue falls
        case 2:
            return {hi, level[i], lo};  // red to yellow: green rises
        case 3:
            return {level[4 - i], hi, lo};  // yellow to green: red falls
        case 4:
            return {lo, hi, level[i]};  // green to cyan: blue rises
        default:
            return {lo, level[4 - i], hi};  // cyan to blue: green falls
    }
}

}  // namespace

DacTable default_palette() {
    DacTable dac{};
    auto put = [&dac](int entry, std::array<std::uint8_t, 3> rgb) {
        std::copy(rgb.begin(), rgb.end(), dac.begin() + 3 * entry);
    };
    for (int e = 0; e < 16; ++e) {
        put(e, kEgaColours[e]);
    }
    for (int e = 0; e < 16; ++e) {
        put(16 + e, {kGreyRamp[e], kGreyRamp[e], kGreyRamp[e]});
    }
    for (int block = 0; block < 9; ++block) {
        for (int step = 0; step < 24; ++step) {
            put(32 + 24 * block + step, hue(kHueLevels[block], step));
        }
    }
    // Entries 248-255 stay black.
    return dac;
}

void Display::set_graphics_mode() {
    mode_ = DisplayMode::graphics;
    pixels_.fill(0);
    text_layer_.fill(TextCell{});
    forget_words();
    dac_ = default_palette();
    ++frame_version_;
}

void Display::set_text_mode() {
    mode_ = DisplayMode::text;
    text_layer_.fill(TextCell{});
    forget_words();
    for (auto& row : text_) {
        row.fill(' ');
    }
    dac_ = default_palette();
    ++frame_version_;
}

void Display::dac_write_index(int index) {
    write_entry_ = index & 0xFF;
    write_component_ = 0;
}

void Display::dac_write_data(int value) {
    // The port takes 8 bits; the DAC's converters are 6 bits wide and ignore
    // the top two, so 64 becomes 0 and 100 becomes 36.
    std::uint8_t& component = dac_[3 * write_entry_ + write_component_];
    if (component != (value & 0x3F)) {
        component = static_cast<std::uint8_t>(value & 0x3F);
        ++frame_version_;
    }
    if (++write_component_ == 3) {
        write_component_ = 0;
        write_entry_ = (write_entry_ + 1) & 0xFF;
    }
}

void Display::dac_read_index(int index) {
    read_entry_ = index & 0xFF;
    read_component_ = 0;
}

int Display::dac_read_data() {
    const int value = dac_[3 * read_entry_ + read_component_];
    if (++read_component_ == 3) {
        read_component_ = 0;
        read_entry_ = (read_entry_ + 1) & 0xFF;
    }
    return value;
}

void Display::set_palette_attribute(int entry, std::int64_t packed) {
    const auto illegal = [] {
        throw RunTimeError(ErrorCode::illegal_function_call, ErrorSite::palette_attribute);
    };
    if (entry < 0 || entry > 255) {
        illegal();
    }
    if (packed == -1) {
        return;
    }
    const std::int64_t red = packed & 0xFF;
    const std::int64_t green = (packed >> 8) & 0xFF;
    const std::int64_t blue = packed >> 16;
    if (packed < 0 || red > 63 || green > 63 || blue > 63) {
        illegal();
    }
    dac_[3 * entry] = static_cast<std::uint8_t>(red);
    dac_[3 * entry + 1] = static_cast<std::uint8_t>(green);
    dac_[3 * entry + 2] = static_cast<std::uint8_t>(blue);
    ++frame_version_;
}

void Display::put_glyph(int row, int column, std::uint8_t code, std::uint8_t colour,
                        const Glyph& glyph) {
    for (int gy = 0; gy < 8; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
            const bool lit = (glyph[gy] & (0x80 >> gx)) != 0;
            std::uint8_t& p = pixels_[(row * 8 + gy) * kScreenWidth + column * 8 + gx];
            const std::uint8_t c = lit ? colour : 0;
            if (p != c) {
                p = c;
                ++frame_version_;
            }
        }
    }
    if (!labels_.empty()) {
        drop_labels(PixelBox{column * 8, row * 8, column * 8 + 7, row * 8 + 7});
    }
    const TextCell cell{true, code, colour};
    TextCell& kept = text_layer_[row * kCellColumns + column];
    if (kept != cell) {
        kept = cell;
        ++frame_version_;
    }
}

void Display::clear_pixels() {
    pixels_.fill(0);
    text_layer_.fill(TextCell{});
    forget_words();
    ++frame_version_;
}

void Display::scroll_up(int rows) {
    const auto shift = static_cast<std::ptrdiff_t>(rows) * kScreenWidth;
    std::copy(pixels_.begin() + shift, pixels_.end(), pixels_.begin());
    std::fill(pixels_.end() - shift, pixels_.end(), 0);
    forget_words();
    // Whole text rows move with the pixels; a part of a row leaves no cell
    // whole.
    if (rows % 8 == 0) {
        const auto cells = static_cast<std::ptrdiff_t>(rows / 8) * kCellColumns;
        std::copy(text_layer_.begin() + cells, text_layer_.end(), text_layer_.begin());
        std::fill(text_layer_.end() - cells, text_layer_.end(), TextCell{});
    } else {
        text_layer_.fill(TextCell{});
    }
    ++frame_version_;
}

void Display::scroll_text_up() {
    std::copy(text_.begin() + 1, text_.end(), text_.begin());
    text_.back().fill(' ');
    ++frame_version_;
}

std::string Display::text_row(int row) const {
    std::string s(text_[row].begin(), text_[row].end());
    const auto end = s.find_last_not_of(std::string(" \0", 2));
    s.resize(end == std::string::npos ? 0 : end + 1);
    return s;
}

std::vector<std::uint8_t> text_screen_picture(const Display& display, int line_repeat) {
    const int height = kTextPictureHeight * line_repeat;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kTextPictureWidth) * height, 0);
    const auto& font = font8x8();
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextColumns; ++col) {
            const auto& glyph = font[static_cast<std::uint8_t>(display.text_at(row, col))];
            for (int gy = 0; gy < 8 * line_repeat; ++gy) {
                for (int gx = 0; gx < 8; ++gx) {
                    if (glyph[gy / line_repeat] & (0x80 >> gx)) {
                        pixels[(row * 8 * line_repeat + gy) * kTextPictureWidth + col * 8 + gx] = 7;
                    }
                }
            }
        }
    }
    return pixels;
}

}  // namespace tw
