// The words written as real characters over a picture of cells too small
// for their glyphs: the graphics screen's text layer and the labels, each
// in the colour it shows in, on the picture's cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontends/terminal/terminal_cells.h"
#include "frontends/terminal/terminal_colours.h"
#include "platform/display.h"

namespace tw {

// For each text row, the text cells written as characters, one bit per
// column.
using TextMasks = std::array<std::uint64_t, kCellRows>;

// Whether screen column x lies in a text cell of the mask.
inline bool masked(std::uint64_t mask, int x) {
    return ((mask >> (x / 8)) & 1) != 0;
}

class TextOverlay {
public:
    // Writes nothing unless `on` (shows_text_as_characters).
    TextOverlay(CellRect rect, bool on);

    // The text cells written as characters, whose pixels the picture leaves
    // to the background so that no part of a glyph shows in the rows around.
    TextMasks masks(const Display& display) const;
    // Makes the characters again when the text layer, the labels, the mode
    // or the colour of an entry they show changed.
    void update(const Display& display, const std::array<std::uint32_t, 256>& palette,
                const EntrySet& recoloured, bool first, ColourMatcher& matcher);
    // Whether the last update changed any character, and any of cell row y.
    bool changed() const { return changed_; }
    bool row_changed(int y) const;
    // The character over cell `at` (row-major), or null where the picture shows.
    const Cell* over(std::size_t at) const { return cells_[at].on ? &cells_[at].cell : nullptr; }
    // Takes the characters as sent, once the frame has been written.
    void sent();

private:
    struct OverCell {
        bool on = false;
        Cell cell;
        bool operator==(const OverCell&) const = default;
    };

    int first_column_at(int px) const;
    void make(const Display& display, const std::array<std::uint32_t, 256>& palette,
              ColourMatcher& matcher);
    void make_label_text(const Display& display, const std::array<std::uint32_t, 256>& palette,
                         ColourMatcher& matcher);

    CellRect rect_;
    bool on_;
    std::vector<OverCell> cells_;
    std::vector<OverCell> last_cells_;
    // What the characters were made from, to make them again only when it
    // changed.
    TextLayer last_layer_{};
    std::vector<Label> last_labels_;
    DisplayMode last_mode_ = DisplayMode::text;
    bool changed_ = false;
};

}  // namespace tw
