// The picture's geometry as the window, the page and the recorder all need
// it: sizes in pixels, the 4:3 shape the VGA monitor gave the picture, where
// it fits inside an output, and the two-pass sharp scale's arithmetic. Pure
// arithmetic, no host library, so the sizes can be checked with a table.
// Sizes are in output pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace tw {

struct PixelSize {
    int w = 0;
    int h = 0;
    bool operator==(const PixelSize&) const = default;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const PixelRect&) const = default;
};

// A VGA monitor showed mode 13h's 200 lines over the height that 240 square
// pixels would take, so the picture is 4:3 and each pixel 1.2 times as tall
// as wide.
inline constexpr int kShownWidth = 320;
inline constexpr int kShownHeight = 240;

// The largest 4:3 rectangle that fits the output, centred; the rest of the
// output is the black letterbox.
PixelRect picture_rect(PixelSize output_px);

// The size of the nearest-neighbour pass: each axis of 320x200 scaled by the
// smallest whole factor that reaches the picture's size, so the following
// linear pass only shrinks and smooths no more than a fraction of a pixel.
// Never larger than max_side_px on either axis (the renderer's texture limit).
PixelSize integer_prescale_size(PixelSize picture_px, int max_side_px);
// The same for a source of another size.
PixelSize integer_prescale_size(PixelSize source_px, PixelSize picture_px, int max_side_px);

// One output pixel of both passes along one axis, as the CPU scaler does
// them in one go: source pixels `first` and `second` mixed with `weight`/256
// of the second. Sampling at pixel centres, clamped at the edges, as a GPU's
// linear filter does.
struct ScaleTap {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t weight = 0;  // 0-255; 0 means `first` alone
    bool operator==(const ScaleTap&) const = default;
};

// The taps of an axis of source_px pixels, nearest-neighbour scaled by
// `factor`, then linearly to output_px.
std::vector<ScaleTap> sharp_scale_taps(int source_px, int factor, int output_px);

}  // namespace tw
