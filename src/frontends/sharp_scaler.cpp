/*
 * Turns a picture of palette indices into 32-bit pixels at another size, one axis at a time. The
 * constructor works out once which pair of source pixels each output column and row mixes, and how
 * strongly; draw then widens the changed source rows into expanded_ and mixes those downwards into
 * the caller's buffer. expanded_ and changed_ carry over between draws, so the buffer must still
 * hold the previous drawing unless redraw_all is called first.
 */
#include "frontends/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace tw {
namespace {

// The smallest whole factor that reaches picture_px, held to max_side_px.
int prescale_factor(int source_px, int picture_px, int max_side_px) {
    // A source side longer than max_side_px would give 0 here; at least 1 keeps the clamp's bounds
    // in order. For 320 pixels drawn at 1000 the factor is (1000 + 319) / 320 = 4.
    const int most = std::max(1, max_side_px / source_px);
    return std::clamp((std::max(picture_px, 1) + source_px - 1) / source_px, 1, most);
}

std::vector<ScaleTap> axis_taps(int source_px, int picture_px, int max_side_px,
                                ScaleFilter filter) {
    std::vector<ScaleTap> taps = sharp_scale_taps(
        source_px, prescale_factor(source_px, picture_px, max_side_px), picture_px);
    if (filter == ScaleFilter::nearest) {
        // The nearer of the pair, so each output pixel is one source pixel.
        for (ScaleTap& t : taps) {
            // A weight of 128, the exact middle, goes to the second. Weight 0 makes draw copy
            // colours unmixed, which keeps indices intact.
            t = {t.weight < 128 ? t.first : t.second, t.weight < 128 ? t.first : t.second, 0};
        }
    }
    return taps;
}

}  // namespace

SharpScaler::SharpScaler(PixelSize source_px, PixelSize picture_px, ScaleFilter filter,
                         int max_side_px)
    : source_px_(source_px),
      picture_px_(picture_px),
      taps_x_(axis_taps(source_px.w, picture_px.w, max_side_px, filter)),
      taps_y_(axis_taps(source_px.h, picture_px.h, max_side_px, filter)),
      changed_(source_px),
      expanded_(static_cast<std::size_t>(source_px.h) * std::max(picture_px.w, 0), 0) {}

RowSpan SharpScaler::draw(std::span<const std::uint8_t> source,
                          const std::array<std::uint32_t, 256>& colours, std::uint32_t* out,
                          std::ptrdiff_t pitch_px) {
    const int width = picture_px_.w;
    if (width <= 0 || picture_px_.h <= 0) {
        return {};
    }
    const RowSpan changed = changed_.find(source, colours);
    if (changed.empty()) {
        return {};
    }
    // Across first, once per source row; then down, mostly whole-row copies.
    for (int y = changed.top; y <= changed.bottom; ++y) {
        // An unchanged row keeps its widened pixels from an earlier draw; a changed neighbour may
        // still be mixed with them below.
        if (!changed_.changed(y)) {
            continue;
        }
        const std::uint8_t* row_in = source.data() + static_cast<std::size_t>(y) * source_px_.w;
        std::uint32_t* row = expanded_.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const ScaleTap& tap = taps_x_[x];
            const std::uint32_t first = colours[row_in[tap.first]];
            row[x] =
                tap.weight == 0 ? first : blend(first, colours[row_in[tap.second]], tap.weight);
        }
    }
    // Starts inverted so that the first drawn row sets both ends; unchanged rows between drawn
    // ones fall inside the span too.
    RowSpan drawn{picture_px_.h, -1};
    for (int o = 0; o < picture_px_.h; ++o) {
        const ScaleTap& tap = taps_y_[o];
        if (!changed_.changed(tap.first) && !changed_.changed(tap.second)) {
            continue;
        }
        drawn.top = std::min(drawn.top, o);
        drawn.bottom = o;
        std::uint32_t* row_out = out + o * pitch_px;
        const std::uint32_t* first = expanded_.data() + static_cast<std::size_t>(tap.first) * width;
        if (tap.weight == 0) {
            std::memcpy(row_out, first, width * sizeof(std::uint32_t));
            continue;
        }
        const std::uint32_t* second =
            expanded_.data() + static_cast<std::size_t>(tap.second) * width;
        for (int x = 0; x < width; ++x) {
            row_out[x] = blend(first[x], second[x], tap.weight);
        }
    }
    changed_.keep(source, colours);
    return drawn;
}

}  // namespace tw
