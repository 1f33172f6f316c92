// The glyph scan: text printed in colour 16 at the top-left cells (invisible,
// since entry 16 is black) is read back pixel by pixel, and every pixel of
// exactly 16 is redrawn elsewhere, larger or waved. Columns are the outer
// loop, rows the inner, from the top-left.
#pragma once

#include "platform/machine.h"

namespace tw {

inline constexpr int kScanColour = 16;

// Calls draw(column, row) for every lit pixel of the rectangle starting at
// (x0, y0), with column and row counted from the rectangle's corner. What it
// draws is labelled with the words printed there, as the text layer has them.
template <typename Draw>
void glyph_scan(Machine& m, int x0, int y0, int width, int height, Draw&& draw) {
    Display& display = m.display();
    if (display.keeps_labels()) {
        display.begin_label(display.printed_words(x0, y0, width, height, kScanColour));
    }
    // The label learns which of the text's columns were lit, so that it can
    // tell where the whole text stands.
    struct LabelEnd {
        Display& display;
        int width;
        int lit_first = -1;
        int lit_last = -2;
        std::uint32_t lit = 0;
        ~LabelEnd() { display.end_label(lit_first, lit_last, width, lit); }
    } label_end{display, width};
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (m.read_pixel(x0 + x, y0 + y) == kScanColour) {
                if (label_end.lit_first < 0) {
                    label_end.lit_first = x;
                }
                label_end.lit_last = x;
                ++label_end.lit;
                draw(x, y);
            }
        }
    }
}

}  // namespace tw
