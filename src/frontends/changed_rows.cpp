/*
 * Compares pictures by the colours they show, not by their indices, against the copy and palette
 * stored by keep(). find() stores nothing of the new picture, so keep() must follow the draw.
 */
#include "frontends/changed_rows.h"

#include <algorithm>

namespace tw {

ChangedRows::ChangedRows(PixelSize source_px)
    : source_px_(source_px),
      shown_(static_cast<std::size_t>(std::max(source_px.w, 0)) * std::max(source_px.h, 0), 0),
      changed_(std::max(source_px.h, 0), false) {}

RowSpan ChangedRows::find(std::span<const std::uint8_t> source,
                          const std::array<std::uint32_t, 256>& colours) {
    RowSpan rows{source_px_.h, -1};
    if (source.size() < shown_.size()) {
        return rows;
    }
    for (int y = 0; y < source_px_.h; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * source_px_.w;
        bool changed = all_;
        for (int x = 0; x < source_px_.w && !changed; ++x) {
            // Another index with the same colour is no change; the scan of a row stops at its
            // first difference.
            changed = colours[source[at + x]] != shown_colours_[shown_[at + x]];
        }
        changed_[y] = changed;
        if (changed) {
            rows.top = std::min(rows.top, y);
            rows.bottom = y;
        }
    }
    return rows;
}

void ChangedRows::keep(std::span<const std::uint8_t> source,
                       const std::array<std::uint32_t, 256>& colours) {
    // Copies shown_.size() entries, so `source` must hold at least that many.
    std::copy_n(source.begin(), shown_.size(), shown_.begin());
    shown_colours_ = colours;
    all_ = false;
}

}  // namespace tw
