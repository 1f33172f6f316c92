// Which rows of an indexed picture look different since it was last drawn,
// for the drawers that turn the screen's indices into host pixels (the
// sharp scaler, the CRT look): a row is drawn again only when one of its
// pixels shows another colour, by a new index or by a palette change, so a
// palette effect on a few lines of text costs a few lines.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "frontends/picture_geometry.h"

namespace tw {

// Output rows [top, bottom] that a draw changed; empty when top > bottom.
struct RowSpan {
    int top = 0;
    int bottom = -1;
    bool empty() const { return top > bottom; }
};

class ChangedRows {
public:
    explicit ChangedRows(PixelSize source_px);

    // Marks the rows of `source` (source_px.w indices each) whose colours
    // differ from those last kept, every row after redraw_all() or at the
    // start. The source rows that changed, first to last; empty when none,
    // or when `source` is smaller than source_px.
    RowSpan find(std::span<const std::uint8_t> source,
                 const std::array<std::uint32_t, 256>& colours);
    bool changed(int row) const { return changed_[row]; }
    // Keeps the source and colours as now drawn, for the next find().
    void keep(std::span<const std::uint8_t> source, const std::array<std::uint32_t, 256>& colours);
    // The output was lost: the next find() marks every row.
    void redraw_all() { all_ = true; }

private:
    PixelSize source_px_;
    std::vector<std::uint8_t> shown_;                 // the source as last drawn,
    std::array<std::uint32_t, 256> shown_colours_{};  // in these colours
    std::vector<bool> changed_;
    bool all_ = true;
};

}  // namespace tw
