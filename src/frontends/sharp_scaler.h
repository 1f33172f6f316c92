// The window's two scaling passes (nearest-neighbour to a whole multiple,
// then linear to the picture's size) done on the CPU in one go, from palette
// indices to 32-bit pixels. The window draws its surface with it when there
// is no GPU, and the recorder draws its frames with it. No host types.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "frontends/changed_rows.h"
#include "frontends/picture_geometry.h"

namespace tw {

enum class ScaleFilter {
    sharp,    // the window's: blends a pair of pixels where a boundary falls
    nearest,  // each output pixel one source pixel, so indices stay indices
};

class SharpScaler {
public:
    // A source of source_px palette indices drawn at picture_px. Passes no
    // larger than max_side_px (the renderer's texture limit) on either axis.
    SharpScaler(PixelSize source_px, PixelSize picture_px, ScaleFilter filter = ScaleFilter::sharp,
                int max_side_px = 16384);

    PixelSize source_size() const { return source_px_; }
    PixelSize picture_size() const { return picture_px_; }

    // Draws the source (row after row, source_px.w each) in these colours
    // into `out`, picture_px large, pitch_px pixels from one row to the next.
    // Only the rows whose colours changed since the last draw are drawn
    // again, unless the output was lost (redraw_all). With ScaleFilter::nearest
    // the colours are copied as they are, so an identity table gives indices.
    RowSpan draw(std::span<const std::uint8_t> source,
                 const std::array<std::uint32_t, 256>& colours, std::uint32_t* out,
                 std::ptrdiff_t pitch_px);
    void redraw_all() { changed_.redraw_all(); }

private:
    PixelSize source_px_;
    PixelSize picture_px_;
    std::vector<ScaleTap> taps_x_;
    std::vector<ScaleTap> taps_y_;
    ChangedRows changed_;
    std::vector<std::uint32_t> expanded_;  // the source rows at the output width
};

// Mixes two pixels of 8-bit channels, weight/256 of b; channel order does
// not matter, so it serves any 32-bit pixel format.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t low =
        (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    const std::uint32_t high =
        ((((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    return low | (high << 8);
}

}  // namespace tw
