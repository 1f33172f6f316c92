/*
 * Works out where the 4:3 picture sits in an output and how a source is scaled to it. The scale is
 * a whole-number enlargement followed by a linear pass, and the taps fold both into one step per
 * axis. Integer arithmetic throughout keeps the results exact and repeatable.
 */
#include "frontends/picture_geometry.h"

#include <algorithm>

#include "platform/display.h"

namespace tw {
namespace {

// Rounds up for positive operands: 1440 over 320 gives 5.
int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

// Rounds a / b to the nearest integer for positive operands.
int round_div(long long a, long long b) {
    return static_cast<int>((2 * a + b) / (2 * b));
}

}  // namespace

PixelRect picture_rect(PixelSize output_px) {
    if (output_px.w <= 0 || output_px.h <= 0) {
        return {};
    }
    PixelRect rect;
    // Cross-multiplied in 64 bits, so the shapes compare without rounding or overflow. An output
    // of 1920x1080 gives 5760 against 4320, hence a picture of 1440x1080 at x 240.
    if (static_cast<long long>(output_px.w) * 3 >= static_cast<long long>(output_px.h) * 4) {
        // Wider than 4:3: full height, bars left and right.
        rect.h = output_px.h;
        rect.w = std::min(output_px.w, round_div(4LL * output_px.h, 3));
    } else {
        rect.w = output_px.w;
        rect.h = std::min(output_px.h, round_div(3LL * output_px.w, 4));
    }
    rect.x = (output_px.w - rect.w) / 2;
    rect.y = (output_px.h - rect.h) / 2;
    return rect;
}

PixelSize integer_prescale_size(PixelSize picture_px, int max_side_px) {
    return integer_prescale_size({kScreenWidth, kScreenHeight}, picture_px, max_side_px);
}

PixelSize integer_prescale_size(PixelSize source_px, PixelSize picture_px, int max_side_px) {
    // At least 1, so that the clamp's bounds stay in order and the factor never reaches zero.
    const int max_x = std::max(1, max_side_px / source_px.w);
    const int max_y = std::max(1, max_side_px / source_px.h);
    // A 1440x1080 picture from 320x200 takes factors 5 and 6, giving 1600x1200; a limit of 1024
    // cuts them to 3 and 5.
    const int factor_x = std::clamp(ceil_div(std::max(picture_px.w, 1), source_px.w), 1, max_x);
    const int factor_y = std::clamp(ceil_div(std::max(picture_px.h, 1), source_px.h), 1, max_y);
    return {source_px.w * factor_x, source_px.h * factor_y};
}

std::vector<ScaleTap> sharp_scale_taps(int source_px, int factor, int output_px) {
    std::vector<ScaleTap> taps;
    if (source_px <= 0 || factor <= 0 || output_px <= 0) {
        return taps;
    }
    taps.reserve(output_px);
    const long long prescaled = static_cast<long long>(source_px) * factor;
    // The centre of output pixel o lies at prescaled coordinate
    // (o + 0.5) * prescaled / output - 0.5, kept as a fraction over 2 * output.
    const long long denominator = 2LL * output_px;
    // With source 2, factor 2 and output 3, the numerators over 6 are 1, 9 and 17, and the taps
    // come out as {0,0,0}, {0,1,128} and {1,1,0}.
    for (int o = 0; o < output_px; ++o) {
        long long numerator = (2LL * o + 1) * prescaled - output_px;
        // Negative when the output is larger than the prescaled axis; the first pixels then hold
        // the edge.
        if (numerator < 0) {
            numerator = 0;
        }
        const long long j0 = numerator / denominator;
        const long long j1 = std::min(j0 + 1, prescaled - 1);
        const long long rest = numerator - j0 * denominator;
        const auto first = static_cast<std::uint16_t>(j0 / factor);
        const auto second = static_cast<std::uint16_t>(j1 / factor);
        const int weight = static_cast<int>((rest * 256 + denominator / 2) / denominator);
        // Two prescaled pixels from the same source pixel need no mixing, which keeps pixel
        // interiors flat.
        if (first == second || weight == 0) {
            taps.push_back({first, first, 0});
        } else if (weight >= 256) {
            // Rounding can reach 256, outside the weight's 0-255 range, so the second pixel is
            // stored alone.
            taps.push_back({second, second, 0});
        } else {
            taps.push_back({first, second, static_cast<std::uint16_t>(weight)});
        }
    }
    return taps;
}

}  // namespace tw
