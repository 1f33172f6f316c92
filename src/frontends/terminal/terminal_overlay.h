// The words written as real characters over a picture of cells too small
// for their glyphs: the graphics screen's text layer and the labels, each
// in the colour it shows in, on the picture's cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "frontends/terminal/terminal_cells.h"
#include "frontends/terminal/terminal_colours.h"
#include "platform/display.h"

namespace tw {

// For each screen row, the pixels that words written as characters stand
// for: the picture shows the background there.
using PictureMasks = std::array<ColumnSet, kScreenHeight>;

// Whether a label's picture is written as its words on a picture of rect's
// size: when one of its font pixels gets less than a cell's width across or
// less than half a cell down (a half-block), its lettering cannot be told.
bool label_as_words(const Label& label, CellRect rect);

// The colour a label's words are written in: that of the most pixels of the
// family of colours (by hue, greys one family) most of its visible pixels
// show, and no fainter than 4.5:1 against the background as the terminal
// shows both. Nullopt when none of its pixels shows.
std::optional<std::uint32_t> label_ink(const Label& label,
                                       const std::array<std::uint32_t, 256>& palette,
                                       TerminalColours colours, ColourMatcher& matcher);

// The contrast of two RGBA colours, 1 to 21, as WCAG counts it.
double contrast_ratio(std::uint32_t a, std::uint32_t b);
// The RGBA colour the terminal shows for one of its colours (packed RGB, or
// a number of xterm's 256-colour palette).
std::uint32_t shown_rgba(TerminalColours colours, std::int32_t colour);

class TextOverlay {
public:
    // Writes nothing unless `on` (shows_text_as_characters).
    TextOverlay(CellRect rect, bool on, TerminalColours colours);

    // The text cells and the labels written as characters, whose pixels the
    // picture leaves to the background, so that no part of a glyph or of a
    // label's picture shows in the cells around their words.
    PictureMasks masks(const Display& display) const;
    // Makes the characters again when the text layer, the labels, the mode
    // or the colour they are written in changed.
    void update(const Display& display, const std::array<std::uint32_t, 256>& palette, bool first,
                ColourMatcher& matcher);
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

    // What the characters' colours are made from: the background and the
    // colour of each printed text cell and each label written.
    std::vector<std::uint32_t> inks(const Display& display,
                                    const std::array<std::uint32_t, 256>& palette,
                                    ColourMatcher& matcher) const;

    CellRect rect_;
    bool on_;
    TerminalColours colours_;
    std::vector<OverCell> cells_;
    std::vector<OverCell> last_cells_;
    // What the characters were made from, to make them again only when it
    // changed.
    TextLayer last_layer_{};
    std::vector<Label> last_labels_;
    std::vector<std::uint32_t> last_inks_;
    DisplayMode last_mode_ = DisplayMode::text;
    bool changed_ = false;
};

}  // namespace tw
