// Labels: the words behind a picture of words. A glyph scan reads back text
// that the text layer holds; the label keeps those words with the rectangle
// the scan drew in and the colours it drew with, for as long as that drawing
// stands, so that the screen's pictured words can be told as words too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tw {

// A rectangle of pixels, edges included; empty until a point is added.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    bool empty() const { return right < left || bottom < top; }
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool overlaps(const PixelBox& o) const {
        return !empty() && !o.empty() && left <= o.right && o.left <= right && top <= o.bottom &&
               o.top <= bottom;
    }
    void add(int x, int y);
    void add(const PixelBox& o);
    bool operator==(const PixelBox&) const = default;
};

struct Label {
    std::string words;  // code page 437, as the text was printed
    PixelBox box;       // every pixel the drawing set lies inside
    // The colour indices drawn with and how many pixels each got, the most
    // used first.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> colours;
    // The screen columns the whole text stands over, its unlit glyph columns
    // at both ends too (those of the box where that is not known).
    int text_left = 0;
    int text_right = -1;
    // How many of the text's own pixels the drawing was made from (a glyph
    // scan's lit pixels; 0 where that is not known).
    std::uint32_t lit = 0;
    bool operator==(const Label&) const = default;
};

// A label being drawn: its words, and where and in what it has drawn so far.
struct LabelDraft {
    std::string words;
    PixelBox box;
    std::array<std::uint32_t, 256> counts{};
};

}  // namespace tw
