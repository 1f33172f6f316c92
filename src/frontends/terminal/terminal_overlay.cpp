#include "frontends/terminal/terminal_overlay.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "platform/keys.h"
#include "platform/text_events.h"

namespace tw {
namespace {

// The least contrast words are written in against their background.
constexpr double kReadableContrast = 4.5;

double channel_light(std::uint32_t c) {
    const double v = static_cast<double>(c & 0xFF) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(std::uint32_t rgba) {
    return 0.2126 * channel_light(rgba) + 0.7152 * channel_light(rgba >> 8) +
           0.0722 * channel_light(rgba >> 16);
}

std::uint32_t mixed(std::uint32_t a, std::uint32_t b, double t) {
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double ca = (a >> shift) & 0xFF;
        const double cb = (b >> shift) & 0xFF;
        out |= static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// A colour's family: its channels against its strongest, in thirds, so
// that shades of one hue (and all the greys) fall together.
std::tuple<int, int, int> family_of(std::uint32_t rgba) {
    const int r = static_cast<int>(rgba & 0xFF);
    const int g = static_cast<int>((rgba >> 8) & 0xFF);
    const int b = static_cast<int>((rgba >> 16) & 0xFF);
    const int top = std::max({r, g, b, 1});
    const auto third = [top](int c) { return (2 * c + top / 2) / top; };
    return {third(r), third(g), third(b)};
}

std::uint32_t xterm_256(int n) {
    static constexpr std::array<std::uint32_t, 16> kSystem{
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::uint32_t rgb = 0;
    if (n < 16) {
        rgb = kSystem[static_cast<std::size_t>(std::clamp(n, 0, 15))];
    } else if (n < 232) {
        static constexpr std::array<std::uint32_t, 6> kLevels{0, 95, 135, 175, 215, 255};
        const int i = n - 16;
        rgb = kLevels[static_cast<std::size_t>(i / 36)] << 16 |
              kLevels[static_cast<std::size_t>(i / 6 % 6)] << 8 |
              kLevels[static_cast<std::size_t>(i % 6)];
    } else {
        const auto g = static_cast<std::uint32_t>(8 + 10 * (n - 232));
        rgb = g << 16 | g << 8 | g;
    }
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u;
}

// The font pixel of a label's picture, in screen pixels each way: the
// text's width and the box's height against the 8x8 glyphs of its words,
// or the ink each lit pixel of the text was drawn with where that is less.
std::pair<long, long> font_pixel(const Label& label) {
    const auto n = static_cast<double>(std::max<std::size_t>(label.words.size(), 1));
    const double width = label.text_left <= label.text_right
                             ? label.text_right - label.text_left + 1
                             : label.box.right - label.box.left + 1;
    const double height = label.box.bottom - label.box.top + 1;
    const long across = std::max(std::lround(width / (8.0 * n)), 1L);
    const long down = std::max(std::lround(height / 8.0), 1L);
    // A font pixel drawn dotted (a pixel of ink in a larger square) shows
    // only as large as its ink.
    std::uint64_t drawn = 0;
    for (const auto& [colour, count] : label.colours) {
        drawn += count;
    }
    const double ink = label.lit > 0 ? static_cast<double>(drawn) / label.lit : 0.0;
    if (label.lit > 0 && 2.0 * ink < static_cast<double>(across * down)) {
        const long side = std::max(std::lround(std::sqrt(ink)), 1L);
        return {std::min(side, across), std::min(side, down)};
    }
    return {across, down};
}

}  // namespace

bool label_as_words(const Label& label, CellRect rect) {
    const auto [across, down] = font_pixel(label);
    return across * rect.width < kScreenWidth || 2 * down * rect.height < kScreenHeight;
}

double contrast_ratio(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t shown_rgba(TerminalColours colours, std::int32_t colour) {
    if (colours == TerminalColours::truecolor) {
        const auto c = static_cast<std::uint32_t>(colour);
        return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16) | 0xFF000000u;
    }
    return xterm_256(colour);
}

std::optional<std::uint32_t> label_ink(const Label& label,
                                       const std::array<std::uint32_t, 256>& palette,
                                       TerminalColours colours, ColourMatcher& matcher) {
    const std::uint32_t background = palette[0];
    // Per family: its pixels, and its most used colour (the colours come
    // most used first).
    std::map<std::tuple<int, int, int>, std::pair<std::uint64_t, std::uint32_t>> families;
    std::pair<std::uint64_t, std::uint32_t> best{0, 0};
    for (const auto& [entry, count] : label.colours) {
        const std::uint32_t rgba = palette[entry];
        if (rgba == background) {
            continue;
        }
        auto& family = families.try_emplace(family_of(rgba), 0, rgba).first->second;
        family.first += count;
        if (family.first > best.first) {
            best = family;
        }
    }
    if (best.first == 0) {
        return std::nullopt;
    }
    // Raised toward white on a dark background (black on a light one) as far
    // as the terminal's own colours need.
    const std::uint32_t shown_background = shown_rgba(colours, matcher.terminal_colour(background));
    const std::uint32_t away = contrast_ratio(shown_background, 0xFFFFFFFFu) >=
                                       contrast_ratio(shown_background, 0xFF000000u)
                                   ? 0xFFFFFFFFu
                                   : 0xFF000000u;
    for (int step = 0; step < 20; ++step) {
        const std::uint32_t ink = mixed(best.second, away, step / 20.0);
        if (contrast_ratio(shown_rgba(colours, matcher.terminal_colour(ink)), shown_background) >=
            kReadableContrast) {
            return ink;
        }
    }
    return away;
}

TextOverlay::TextOverlay(CellRect rect, bool on, TerminalColours colours)
    : rect_(rect),
      on_(on),
      colours_(colours),
      cells_(static_cast<std::size_t>(rect.width * rect.height)),
      last_cells_(cells_.size()) {}

PictureMasks TextOverlay::masks(const Display& display) const {
    PictureMasks masks{};
    if (!on_ || display.mode() != DisplayMode::graphics) {
        return masks;
    }
    const TextLayer& layer = display.text_layer();
    for (int row = 0; row < kCellRows; ++row) {
        ColumnSet columns;
        for (int column = 0; column < kCellColumns; ++column) {
            if (layer[static_cast<std::size_t>(row * kCellColumns + column)].printed) {
                for (int x = 8 * column; x < 8 * column + 8; ++x) {
                    columns.set(static_cast<std::size_t>(x));
                }
            }
        }
        for (int y = 8 * row; y < 8 * row + 8; ++y) {
            masks[static_cast<std::size_t>(y)] = columns;
        }
    }
    for (const Label& label : display.labels()) {
        if (!label_as_words(label, rect_)) {
            continue;
        }
        const PixelBox& box = label.box;
        for (int y = std::max(box.top, 0); y <= std::min(box.bottom, kScreenHeight - 1); ++y) {
            for (int x = std::max(box.left, 0); x <= std::min(box.right, kScreenWidth - 1); ++x) {
                masks[static_cast<std::size_t>(y)].set(static_cast<std::size_t>(x));
            }
        }
    }
    return masks;
}

std::vector<std::uint32_t> TextOverlay::inks(const Display& display,
                                             const std::array<std::uint32_t, 256>& palette,
                                             ColourMatcher& matcher) const {
    std::vector<std::uint32_t> inks{palette[0]};
    for (const TextCell& cell : display.text_layer()) {
        if (cell.printed) {
            inks.push_back(palette[cell.colour]);
        }
    }
    for (const Label& label : display.labels()) {
        if (label_as_words(label, rect_)) {
            inks.push_back(label_ink(label, palette, colours_, matcher).value_or(0));
        }
    }
    return inks;
}

void TextOverlay::update(const Display& display, const std::array<std::uint32_t, 256>& palette,
                         bool first, ColourMatcher& matcher) {
    changed_ = false;
    if (!on_) {
        return;
    }
    const TextLayer& layer = display.text_layer();
    std::vector<std::uint32_t> inks_now = inks(display, palette, matcher);
    if (first || layer != last_layer_ || display.labels() != last_labels_ ||
        display.mode() != last_mode_ || inks_now != last_inks_) {
        make(display, palette, matcher);
        last_layer_ = layer;
        last_labels_ = display.labels();
        last_mode_ = display.mode();
        last_inks_ = std::move(inks_now);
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

// The text layer as terminal cells. Every cell whose centre lies in a
// printed text cell shows the background (entry 0, as the glyph's unlit
// pixels). Each run of printed cells of a text row is written as its
// characters side by side on the terminal row that holds the text row's
// middle, centred where the run's middle is in the picture, so that a
// centred line stays centred. Runs that start at one column in
// neighbouring rows start together here too, where their places are on
// the mean. A character never gives way to a blank of
// another text row that falls on the same terminal row.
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
    struct Run {
        int row;
        int first;
        int end;
        int group;  // the first run of its chain
    };
    // A character that shows: printed, not a blank, not in the background's
    // colour. A run goes from one to the last before a gap of two cells
    // that show none, so that a line's own blanks stay in it but the blanks
    // printed around it (a cleared message area) do not, but for one.
    const auto shows = [&](int row, int column) {
        const TextCell& text = layer[static_cast<std::size_t>(row * kCellColumns + column)];
        const char32_t ch = unicode_from_cp437(text.code);
        return text.printed && ch != ' ' && ch != 0 && ch != 0xA0 &&
               matcher.terminal_colour(palette[text.colour]) != background;
    };
    std::vector<Run> runs;
    for (int row = 0; row < kCellRows; ++row) {
        for (int c0 = 0; c0 < kCellColumns;) {
            if (!shows(row, c0)) {
                ++c0;
                continue;
            }
            int c1 = c0 + 1;
            while (c1 < kCellColumns &&
                   (shows(row, c1) ||
                    (c1 + 1 < kCellColumns && printed(row, c1) && shows(row, c1 + 1)))) {
                ++c1;
            }
            // With the printed blank on either side, if any: a number's
            // sign place stays with it, and a line in a cleared row keeps
            // its middle.
            const int first = c0 > 0 && printed(row, c0 - 1) ? c0 - 1 : c0;
            const int end = c1 < kCellColumns && printed(row, c1) ? c1 + 1 : c1;
            runs.push_back({row, first, end, static_cast<int>(runs.size())});
            c0 = c1;
        }
    }
    // Where each run would start centred on its middle's place, and each
    // chain of runs that start together in neighbouring rows at the mean of
    // its runs' places (the runs come row by row, so a chain's first comes
    // first).
    const auto ideal = [this](const Run& run) {
        const double n = run.end - run.first;
        return (run.first + n / 2.0) * rect_.width / kCellColumns - n / 2.0;
    };
    for (std::size_t j = 0; j < runs.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            if (runs[i].first == runs[j].first && runs[i].row + 1 == runs[j].row) {
                runs[j].group = runs[i].group;
            }
        }
    }
    std::vector<double> sum(runs.size(), 0.0);
    std::vector<int> count(runs.size(), 0);
    for (const Run& run : runs) {
        sum[static_cast<std::size_t>(run.group)] += ideal(run);
        ++count[static_cast<std::size_t>(run.group)];
    }
    for (const Run& run : runs) {
        const int t = (8 * run.row + 4) * rect_.height / kScreenHeight;
        const int n = run.end - run.first;
        const auto g = static_cast<std::size_t>(run.group);
        const int start = std::clamp(static_cast<int>(std::lround(sum[g] / count[g])), 0,
                                     std::max(rect_.width - n, 0));
        for (int c = run.first; c < run.end && start + c - run.first < rect_.width; ++c) {
            const TextCell& text = layer[static_cast<std::size_t>(run.row * kCellColumns + c)];
            const std::int32_t ink = matcher.terminal_colour(palette[text.colour]);
            const char32_t ch = unicode_from_cp437(text.code);
            OverCell& over =
                cells_[static_cast<std::size_t>(t * rect_.width + start + c - run.first)];
            if (shows(run.row, c)) {
                over = OverCell{true, Cell{ch, ink, background}};
            } else if (!over.on || over.cell.ch == ' ') {
                over = blank;
            }
        }
    }
    make_label_text(display, palette, matcher);
}

// Each label written as words, in its colour, centred on the terminal row
// that holds its box's middle. Its picture is masked out of the cells
// (masks), so those around the words show what stands there without it.
void TextOverlay::make_label_text(const Display& display,
                                  const std::array<std::uint32_t, 256>& palette,
                                  ColourMatcher& matcher) {
    const std::int32_t background = matcher.terminal_colour(palette[0]);
    for (const Label& label : display.labels()) {
        if (!label_as_words(label, rect_)) {
            continue;
        }
        const std::optional<std::uint32_t> ink = label_ink(label, palette, colours_, matcher);
        if (!ink) {
            continue;
        }
        const std::u32string words = [&label] {
            std::u32string w;
            for (const char ch : label.words) {
                w += unicode_from_cp437(static_cast<std::uint8_t>(ch));
            }
            return w;
        }();
        // The words' middle where the whole text has it in the picture.
        const double middle =
            (label.text_left + label.text_right + 1) / 2.0 * rect_.width / kScreenWidth;
        const int t = (label.box.top + label.box.bottom) / 2 * rect_.height / kScreenHeight;
        const int n = static_cast<int>(words.size());
        const int start = std::clamp(static_cast<int>(std::lround(middle - n / 2.0)), 0,
                                     std::max(rect_.width - n, 0));
        const std::int32_t colour = matcher.terminal_colour(*ink);
        for (int i = 0; i < n && start + i < rect_.width; ++i) {
            const char32_t ch = words[static_cast<std::size_t>(i)];
            cells_[static_cast<std::size_t>(t * rect_.width + start + i)] =
                ch == U' ' ? OverCell{true, Cell{' ', background, background}}
                           : OverCell{true, Cell{ch, colour, background}};
        }
    }
}

}  // namespace tw
