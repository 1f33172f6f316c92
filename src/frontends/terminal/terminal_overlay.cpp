#include "frontends/terminal/terminal_overlay.h"

#include <algorithm>
#include <string>

#include "platform/keys.h"
#include "platform/text_events.h"

namespace tw {

TextOverlay::TextOverlay(CellRect rect, bool on)
    : rect_(rect),
      on_(on),
      cells_(static_cast<std::size_t>(rect.width * rect.height)),
      last_cells_(cells_.size()) {}

TextMasks TextOverlay::masks(const Display& display) const {
    TextMasks masks{};
    if (!on_ || display.mode() != DisplayMode::graphics) {
        return masks;
    }
    const TextLayer& layer = display.text_layer();
    for (int row = 0; row < kCellRows; ++row) {
        for (int column = 0; column < kCellColumns; ++column) {
            if (layer[static_cast<std::size_t>(row * kCellColumns + column)].printed) {
                masks[static_cast<std::size_t>(row)] |= std::uint64_t{1} << column;
            }
        }
    }
    return masks;
}

void TextOverlay::update(const Display& display, const std::array<std::uint32_t, 256>& palette,
                         const EntrySet& recoloured, bool first, ColourMatcher& matcher) {
    changed_ = false;
    if (!on_) {
        return;
    }
    const TextLayer& layer = display.text_layer();
    EntrySet shown;
    shown.set(0);
    for (const TextCell& cell : layer) {
        if (cell.printed) {
            shown.set(cell.colour);
        }
    }
    for (const Label& label : display.labels()) {
        for (const auto& [colour, count] : label.colours) {
            shown.set(colour);
        }
    }
    if (first || layer != last_layer_ || display.labels() != last_labels_ ||
        display.mode() != last_mode_ || (shown & recoloured).any()) {
        make(display, palette, matcher);
        last_layer_ = layer;
        last_labels_ = display.labels();
        last_mode_ = display.mode();
        changed_ = cells_ != last_cells_;
    }
}

bool TextOverlay::row_changed(int y) const {
    const auto begin = static_cast<std::ptrdiff_t>(y * rect_.width);
    return changed_ && !std::equal(cells_.begin() + begin, cells_.begin() + begin + rect_.width,
                                   last_cells_.begin() + begin);
}

void TextOverlay::sent() {
    if (changed_) {
        last_cells_ = cells_;
    }
}

// The first terminal column whose centre lies at or right of screen
// column px.
int TextOverlay::first_column_at(int px) const {
    // Centre of column x: (2x + 1) * 320 / (2 * width).
    const int twice = 2 * px * rect_.width - kScreenWidth;
    return twice <= 0 ? 0 : (twice + 2 * kScreenWidth - 1) / (2 * kScreenWidth);
}

// The text layer as terminal cells. Every cell whose centre lies in a
// printed text cell shows the background (entry 0, as the glyph's unlit
// pixels); each run of printed cells of a text row is written as its
// characters side by side from the terminal column where the run starts,
// on the terminal row that holds the text row's middle. A character
// never gives way to a blank of another text row that falls on the same
// terminal row.
void TextOverlay::make(const Display& display, const std::array<std::uint32_t, 256>& palette,
                       ColourMatcher& matcher) {
    cells_.assign(static_cast<std::size_t>(rect_.width * rect_.height), OverCell{});
    if (!on_ || display.mode() != DisplayMode::graphics) {
        return;
    }
    const TextLayer& layer = display.text_layer();
    const auto printed = [&layer](int row, int column) {
        return layer[static_cast<std::size_t>(row * kCellColumns + column)].printed;
    };
    const std::int32_t background = matcher.terminal_colour(palette[0]);
    const OverCell blank{true, Cell{' ', background, background}};
    for (int t = 0; t < rect_.height; ++t) {
        const int text_row = (2 * t + 1) * kScreenHeight / (2 * rect_.height * 8);
        for (int x = 0; x < rect_.width; ++x) {
            const int text_column = (2 * x + 1) * kScreenWidth / (2 * rect_.width * 8);
            if (printed(text_row, text_column)) {
                cells_[static_cast<std::size_t>(t * rect_.width + x)] = blank;
            }
        }
    }
    for (int row = 0; row < kCellRows; ++row) {
        const int t = (8 * row + 4) * rect_.height / kScreenHeight;
        for (int c0 = 0; c0 < kCellColumns;) {
            if (!printed(row, c0)) {
                ++c0;
                continue;
            }
            int c1 = c0;
            while (c1 < kCellColumns && printed(row, c1)) {
                ++c1;
            }
            // Where the run's first cell starts, so that runs which start
            // together in the picture start together here; moved left as
            // far as the run needs to fit.
            const int start =
                std::max(0, std::min(first_column_at(8 * c0), rect_.width - (c1 - c0)));
            for (int c = c0; c < c1 && start + c - c0 < rect_.width; ++c) {
                const TextCell& text = layer[static_cast<std::size_t>(row * kCellColumns + c)];
                const std::int32_t ink = matcher.terminal_colour(palette[text.colour]);
                const char32_t ch = unicode_from_cp437(text.code);
                OverCell& over = cells_[static_cast<std::size_t>(t * rect_.width + start + c - c0)];
                if (ink != background && ch != ' ' && ch != 0 && ch != 0xA0) {
                    over = OverCell{true, Cell{ch, ink, background}};
                } else if (!over.on || over.cell.ch == ' ') {
                    over = blank;
                }
            }
            c0 = c1;
        }
    }
    make_label_text(display, palette, matcher);
}

// Each label that shows, as its words in its colour: every cell that
// takes in a pixel of its box shows the background, and the words stand
// centred on the terminal row that holds the box's middle.
void TextOverlay::make_label_text(const Display& display,
                                  const std::array<std::uint32_t, 256>& palette,
                                  ColourMatcher& matcher) {
    const std::int32_t background = matcher.terminal_colour(palette[0]);
    for (const Label& label : display.labels()) {
        const auto ink = std::find_if(
            label.colours.begin(), label.colours.end(),
            [&display](const auto& c) { return colour_shows(display.dac(), c.first); });
        if (ink == label.colours.end()) {
            continue;
        }
        const int x0 = label.box.left * rect_.width / kScreenWidth;
        const int x1 = std::min(label.box.right * rect_.width / kScreenWidth + 1, rect_.width);
        const int t0 = label.box.top * rect_.height / kScreenHeight;
        const int t1 = std::min(label.box.bottom * rect_.height / kScreenHeight + 1, rect_.height);
        for (int t = t0; t < t1; ++t) {
            for (int x = x0; x < x1; ++x) {
                cells_[static_cast<std::size_t>(t * rect_.width + x)] =
                    OverCell{true, Cell{' ', background, background}};
            }
        }
        const std::u32string words = [&label] {
            std::u32string w;
            for (const char ch : label.words) {
                w += unicode_from_cp437(static_cast<std::uint8_t>(ch));
            }
            return w;
        }();
        const int t = (label.box.top + label.box.bottom) / 2 * rect_.height / kScreenHeight;
        const int n = static_cast<int>(words.size());
        const int start = std::clamp((x0 + x1 - n) / 2, 0, std::max(rect_.width - n, 0));
        const std::int32_t colour = matcher.terminal_colour(palette[ink->first]);
        for (int i = 0; i < n && start + i < rect_.width; ++i) {
            if (words[static_cast<std::size_t>(i)] != U' ') {
                cells_[static_cast<std::size_t>(t * rect_.width + start + i)] =
                    OverCell{true, Cell{words[static_cast<std::size_t>(i)], colour, background}};
            }
        }
    }
}

}  // namespace tw
