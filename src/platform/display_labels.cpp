// The display's labels and clock rows: the words behind its pictures.
#include <algorithm>
#include <cmath>

#include "platform/display.h"

namespace tw {

void PixelBox::add(int x, int y) {
    // An empty box has no edges to compare with, so the first point becomes all four. Edges are
    // inclusive: points (5, 2) and (9, 4) give a box 5 wide and 3 high.
    if (empty()) {
        *this = PixelBox{x, y, x, y};
        return;
    }
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
}

void PixelBox::add(const PixelBox& o) {
    if (!o.empty()) {
        add(o.left, o.top);
        add(o.right, o.bottom);
    }
}

void Display::begin_label(std::string words) {
    // drawing_label_ stays false here, so the matching end_label finds nothing to do.
    if (!keep_labels_) {
        return;
    }
    draft_.words = std::move(words);
    draft_.box = PixelBox{};
    draft_.counts.fill(0);
    drawing_label_ = true;
}

void Display::label_pixel(int x, int y, std::uint8_t c) {
    if (drawing_label_) {
        draft_.box.add(x, y);
        // Counts drawings, not distinct pixels: one drawn twice counts twice.
        ++draft_.counts[c];
    }
    // A drawing of the same words is settled at its end: it grows the label
    // or wipes it.
    const auto drawn_over = [&](const Label& label) {
        // The whole box counts, gaps between letters included, and so does a pixel in colour 0.
        return label.box.contains(x, y) && !(drawing_label_ && label.words == draft_.words);
    };
    const auto before = labels_.size();
    std::erase_if(labels_, drawn_over);
    if (labels_.size() != before) {
        ++frame_version_;
    }
}

void Display::drop_labels(const PixelBox& box) {
    // Unlike label_pixel, this spares no label for having the words now being drawn.
    if (std::erase_if(labels_, [&box](const Label& label) { return label.box.overlaps(box); }) >
        0) {
        ++frame_version_;
    }
}

void Display::end_label(int lit_first, int lit_last, int source_width, std::uint32_t lit) {
    // Without a lit column there is nothing to scale from, so the text's edges fall back to the
    // box's. The test also keeps the division below from a zero divisor.
    if (!drawing_label_ || draft_.box.empty() || lit_last < lit_first) {
        end_label();
        return;
    }
    // Drawn columns run evenly with the source's: the lit ones span the
    // box's width, the unlit ones at the ends as much each.
    const double per_column =
        static_cast<double>(draft_.box.right - draft_.box.left + 1) / (lit_last - lit_first + 1);
    text_left_ = static_cast<int>(std::lround(draft_.box.left - lit_first * per_column));
    text_right_ =
        static_cast<int>(std::lround(draft_.box.left + (source_width - lit_first) * per_column)) -
        1;
    text_lit_ = lit;
    end_label();
}

void Display::end_label() {
    if (!drawing_label_) {
        return;
    }
    int text_left = text_left_ <= text_right_ ? text_left_ : draft_.box.left;
    int text_right = text_left_ <= text_right_ ? text_right_ : draft_.box.right;
    std::uint32_t lit = text_lit_;
    // Reset before any return below, so that the next label does not inherit these edges.
    text_left_ = 0;
    text_right_ = -1;
    text_lit_ = 0;
    drawing_label_ = false;
    // Starts at colour 1, so a draft that drew nothing counts as background too.
    const bool background_only =
        std::all_of(draft_.counts.begin() + 1, draft_.counts.end(), [](auto n) { return n == 0; });
    std::array<std::uint32_t, 256> counts = draft_.counts;
    // A copy that grows while draft_.box stays as drawn: the overlap test uses the draft's own
    // box, so a label that touches only the grown part is not joined.
    PixelBox box = draft_.box;
    const std::size_t before = labels_.size();
    // The predicate also gathers the totals, which works because erase_if asks once about each
    // label. When only background was drawn, the old labels go without being added in.
    std::erase_if(labels_, [&](const Label& label) {
        if (label.words != draft_.words || !label.box.overlaps(draft_.box)) {
            return false;
        }
        if (!background_only) {
            box.add(label.box);
            text_left = std::min(text_left, label.text_left);
            text_right = std::max(text_right, label.text_right);
            lit += label.lit;
            for (const auto& [colour, n] : label.colours) {
                counts[colour] += n;
            }
        }
        return true;
    });
    if (labels_.size() != before) {
        ++frame_version_;
    }
    // Nothing drawn, or only the background: no picture of the words stands.
    if (box.empty() || background_only || draft_.words.empty()) {
        return;
    }
    Label label{draft_.words, box, {}, text_left, text_right, lit};
    for (int c = 0; c < 256; ++c) {
        if (counts[c] > 0) {
            label.colours.emplace_back(static_cast<std::uint8_t>(c), counts[c]);
        }
    }
    // Most drawn colour first; equal counts keep the lower index first, as the loop above added
    // them. Counts of 40 for 0, 90 for 14 and 40 for 15 give 14, 0, 15.
    std::stable_sort(label.colours.begin(), label.colours.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    labels_.push_back(std::move(label));
    ++frame_version_;
}

std::string Display::printed_words(int x0, int y0, int width, int height, int colour) const {
    std::string words;
    const int first_row = std::clamp(y0 / 8, 0, kCellRows - 1);
    // The last pixel row inside the rectangle decides: y0 10 and height 10 end at 19, so rows 1
    // and 2 are read.
    const int last_row = std::clamp((y0 + height - 1) / 8, 0, kCellRows - 1);
    const int first_column = std::clamp(x0 / 8, 0, kCellColumns - 1);
    const int last_column = std::clamp((x0 + width - 1) / 8, 0, kCellColumns - 1);
    for (int row = first_row; row <= last_row; ++row) {
        std::string line;
        for (int column = first_column; column <= last_column; ++column) {
            const TextCell& cell = text_layer_[row * kCellColumns + column];
            // A cell that does not match becomes a blank, which keeps the words on either side of
            // it apart.
            line += cell.printed && (colour < 0 || cell.colour == colour)
                        ? static_cast<char>(cell.code)
                        : ' ';
        }
        const auto begin = line.find_first_not_of(' ');
        if (begin == std::string::npos) {
            continue;
        }
        line = line.substr(begin, line.find_last_not_of(' ') - begin + 1);
        // Rows are joined by one blank and empty rows add nothing. The characters stay code page
        // 437 bytes.
        words += (words.empty() ? "" : " ") + line;
    }
    return words;
}

void Display::set_clock_row(int row, std::string words) {
    // Setting the same words again on every pass must not look like a new frame. The row is used
    // unchecked and has to be 0 to 24.
    if (clock_words_[row] != words) {
        clock_words_[row] = std::move(words);
        ++frame_version_;
    }
}

void Display::describe(std::string words) {
    // More than are told between two frames, which is all a follower needs.
    constexpr std::size_t kKept = 8;
    if (described_.size() == kKept) {
        described_.erase(described_.begin());
    }
    // Numbers go on growing as old entries drop out: after ten descriptions the list holds 3 to
    // 10, so a follower can tell which ones are new to it.
    described_.push_back({++described_count_, std::move(words)});
}

// Leaves frame_version_ to the callers, which raise it themselves. A draft under way and the
// descriptions are kept.
void Display::forget_words() {
    labels_.clear();
    for (auto& words : clock_words_) {
        words.clear();
    }
}

}  // namespace tw
