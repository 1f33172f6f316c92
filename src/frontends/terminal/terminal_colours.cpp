/*
 * Converts DAC tables to RGBA pixels, tells which entries differ between two tables, and finds and
 * writes the terminal's colour for a pixel. In truecolor that colour is computed directly; in the
 * indexed modes ColourMatcher has chafa draw a one-cell canvas and remembers each answer by its
 * RGBA value.
 */
#include "frontends/terminal/terminal_colours.h"

#include <chafa.h>

#include <cstring>
#include <vector>

#include "frontends/terminal/terminal_cells.h"
#include "frontends/terminal/terminal_picture.h"

namespace tw {

std::array<std::uint32_t, 256> dac_as_rgba(const DacTable& dac) {
    std::array<std::uint32_t, 256> palette{};
    for (std::size_t e = 0; e < palette.size(); ++e) {
        // The mask drops the two bits above the 6-bit component. 63 becomes 252 | 3 = 255, and 32
        // becomes 128 | 2 = 130.
        const auto widen = [&](std::size_t c) -> std::uint32_t {
            const std::uint32_t v = dac[3 * e + c] & 0x3F;
            return (v << 2) | (v >> 4);
        };
        palette[e] = widen(0) | (widen(1) << 8) | (widen(2) << 16) | 0xFF000000u;
    }
    return palette;
}

EntrySet changed_entries(const DacTable& a, const DacTable& b) {
    EntrySet changed;
    for (std::size_t e = 0; e < 256; ++e) {
        if (std::memcmp(&a[3 * e], &b[3 * e], 3) != 0) {
            changed.set(e);
        }
    }
    return changed;
}

// Appends parameters only: the caller supplies the escape that opens the sequence and the letter
// that ends it. In 16 colours, foreground 9 gives 30 + 9 - 8 + 60 = 91.
void append_colour(std::string& out, TerminalColours colours, bool foreground,
                   std::int32_t colour) {
    switch (colours) {
        case TerminalColours::truecolor:
            out += foreground ? "38;2;" : "48;2;";
            append_number(out, (colour >> 16) & 0xFF);
            out += ';';
            append_number(out, (colour >> 8) & 0xFF);
            out += ';';
            append_number(out, colour & 0xFF);
            break;
        case TerminalColours::indexed_256:
            out += foreground ? "38;5;" : "48;5;";
            append_number(out, colour);
            break;
        case TerminalColours::indexed_16:
            // 0-7 are SGR 30-37 / 40-47, the bright 8-15 are 90-97 / 100-107.
            append_number(out, (foreground ? 30 : 40) + (colour < 8 ? colour : colour - 8 + 60));
            break;
    }
}

ColourMatcher::ColourMatcher(TerminalColours colours, int cell_width_px, int cell_height_px)
    : colours_(colours) {
    if (colours != TerminalColours::truecolor) {
        probe_ = new_canvas(colours, 1, 1, cell_width_px, cell_height_px);
    }
}

ColourMatcher::~ColourMatcher() {
    if (probe_ != nullptr) {
        chafa_canvas_unref(probe_);
    }
}

std::int32_t ColourMatcher::terminal_colour(std::uint32_t rgba) {
    if (colours_ == TerminalColours::truecolor) {
        // Swaps red and blue, since pixels hold red in the low byte and packed RGB holds it on
        // top: 0xFF112233 becomes 0x332211.
        return static_cast<std::int32_t>(((rgba & 0xFF) << 16) | (rgba & 0xFF00) |
                                         ((rgba >> 16) & 0xFF));
    }
    const auto found = probed_.find(rgba);
    if (found != probed_.end()) {
        return found->second;
    }
    // draw_on_canvas reads screen-wide rows, so even one cell needs a full block of pixels.
    const std::vector<std::uint32_t> block(kCellPixels * kScreenWidth, rgba);
    draw_on_canvas(probe_, block.data(), kCellPixels);
    // The background is the one to read: read_cell turns a full block into a blank and moves its
    // colour there.
    const std::int32_t colour = read_cell(probe_, colours_, 0, 0).bg;
    probed_.emplace(rgba, colour);
    return colour;
}

}  // namespace tw
