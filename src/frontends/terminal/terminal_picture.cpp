// The terminal front end's picture: the 320x200 screen through the DAC, cut
// into one chafa canvas per cell row, sent as the cells that changed, fitted
// to the terminal in 4:3 (sixel and kitty images: terminal_images.h). What the terminal
// can show is read from the environment here too. No terminal is touched:
// the bytes go to a string that terminal_frontend.cpp writes.
#include "frontends/terminal/terminal_picture.h"

#include <chafa.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/keys.h"
#include "platform/text_events.h"
#include "system/utf8.h"

namespace tw {
namespace {

// ---- escape sequences ----------------------------------------------------------------

constexpr std::string_view kSyncBegin = "\x1b[?2026h";  // synchronized output (mode 2026)
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
constexpr std::string_view kClear = "\x1b[2J";
constexpr char32_t kFullBlock = 0x2588;

// ---- cells and canvases -----------------------------------------------------------------

// A cell as sent: a character with its colours (packed RGB in truecolor,
// palette numbers otherwise). A blank shows only its background.
struct Cell {
    char32_t ch = ' ';
    std::int32_t fg = 0;
    std::int32_t bg = 0;
    bool operator==(const Cell&) const = default;
};

ChafaCanvasMode canvas_mode(TerminalColours colours) {
    switch (colours) {
        case TerminalColours::truecolor:
            return CHAFA_CANVAS_MODE_TRUECOLOR;
        case TerminalColours::indexed_256:
            return CHAFA_CANVAS_MODE_INDEXED_240;
        case TerminalColours::indexed_16:
            return CHAFA_CANVAS_MODE_INDEXED_16;
    }
    return CHAFA_CANVAS_MODE_INDEXED_16;
}

// chafa works on 8x8 pixels per cell. The screen is first scaled to 8 rows
// per cell row here, so that each cell row has a canvas of its own that sees
// exactly its rows: a frame then costs only the rows that changed (the
// countdown's clock is two cell rows), and a row drawn alone gives the same
// cells as the whole picture would.
constexpr int kCellPixels = 8;

// One output row of the vertical scaling: the source rows it covers and
// their weights, which sum to kScreenHeight.
struct RowSpan {
    int first = 0;
    std::array<int, 8> weight{};
    int count = 0;
};

std::vector<RowSpan> vertical_spans(int out_rows) {
    std::vector<RowSpan> spans(static_cast<std::size_t>(out_rows));
    for (int y = 0; y < out_rows; ++y) {
        // Output row y covers source rows [y * 200 / H, (y + 1) * 200 / H),
        // here counted in units of 1 / H source row.
        const int begin = y * kScreenHeight;
        const int end = (y + 1) * kScreenHeight;
        RowSpan& span = spans[static_cast<std::size_t>(y)];
        span.first = begin / out_rows;
        for (int k = span.first; k * out_rows < end && span.count < 8; ++k) {
            const int overlap = std::min(end, (k + 1) * out_rows) - std::max(begin, k * out_rows);
            span.weight[static_cast<std::size_t>(span.count++)] = overlap;
        }
    }
    return spans;
}

// A canvas of character cells: the images of sixel and kitty are made by
// the terminal's own encoders, not by chafa.
ChafaCanvas* new_canvas(TerminalColours colours, int width, int height, int cell_width_px,
                        int cell_height_px) {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(config, canvas_mode(colours));
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_geometry(config, width, height);
    if (cell_width_px > 0 && cell_height_px > 0) {
        chafa_canvas_config_set_cell_geometry(config, cell_width_px, cell_height_px);
    }
    // Block and half-block shapes suit pixel art; no dithering and no
    // preprocessing, so a cell depends on its own pixels alone and an
    // unchanged part of the screen gives unchanged cells.
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(
        symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
    chafa_symbol_map_remove_by_tags(
        symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_INVERTED |
                                              CHAFA_SYMBOL_TAG_AMBIGUOUS));
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_work_factor(config, 0.2f);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    return canvas;
}

// Columns of the screen, one bit each.
using ColumnSet = std::bitset<kScreenWidth>;

// The cells chafa made, by what they were made from: the scaled pixels a cell
// covers, one pixel more on each side (in case chafa's scaler looks that far), and
// where within a pixel the cell starts. The credits' waving name and the
// title's pulse come back to the same cells again and again; a hit costs a
// lookup instead of a chafa run.
class CellCache {
public:
    // Room for `cells` cells: a few pictures' worth.
    CellCache(int columns, std::size_t cells) : columns_(columns), max_cells_(cells) {}

    // The key of cell x of the 8 scaled rows at `rows`, built in key_.
    const std::string& key(const std::uint32_t* rows, int x) {
        const auto [begin, end] = reach(x);
        const int phase = x * kScreenWidth % columns_;
        const int width = end - begin + 1;
        key_.assign(sizeof phase + static_cast<std::size_t>(kCellPixels * width) * 4, '\0');
        char* at = key_.data();
        std::memcpy(at, &phase, sizeof phase);
        at += sizeof phase;
        // Past the screen's edge stays 0, a value no opaque pixel has.
        const int first = std::max(begin, 0);
        const int last = std::min(end, kScreenWidth - 1);
        for (int y = 0; y < kCellPixels; ++y) {
            std::memcpy(at + (first - begin) * 4, rows + y * kScreenWidth + first,
                        static_cast<std::size_t>(last - first + 1) * 4);
            at += width * 4;
        }
        return key_;
    }

    // Whether a changed column lies within what cell x is made from.
    bool touched(const ColumnSet& changed, int x) const {
        const auto [begin, end] = reach(x);
        for (int px = std::max(begin, 0); px <= std::min(end, kScreenWidth - 1); ++px) {
            if (changed.test(static_cast<std::size_t>(px))) {
                return true;
            }
        }
        return false;
    }

    const Cell* find(const std::string& key) const {
        const auto it = cells_.find(key);
        return it == cells_.end() ? nullptr : &it->second;
    }

    void insert(const std::string& key, const Cell& cell) {
        if (cells_.size() >= max_cells_) {
            cells_.clear();  // a bound, not a policy: the show's pictures fit well below it
        }
        cells_.emplace(key, cell);
    }

private:
    // The screen columns cell x is made from: those it covers and one more
    // each side.
    std::pair<int, int> reach(int x) const {
        return {x * kScreenWidth / columns_ - 1,
                ((x + 1) * kScreenWidth + columns_ - 1) / columns_};
    }

    // Keys are whole pixels: a multiply-and-fold over 8 bytes at a time is
    // enough, and cheaper than a byte-wise hash.
    struct KeyHash {
        std::size_t operator()(const std::string& key) const {
            std::uint64_t h = key.size();
            std::size_t i = 0;
            for (; i + 8 <= key.size(); i += 8) {
                std::uint64_t word;
                std::memcpy(&word, key.data() + i, 8);
                h = (h ^ word) * 0x9E3779B97F4A7C15ull;
                h ^= h >> 29;
            }
            for (; i < key.size(); ++i) {
                h = (h ^ static_cast<unsigned char>(key[i])) * 0x100000001B3ull;
            }
            return static_cast<std::size_t>(h);
        }
    };

    int columns_;
    std::size_t max_cells_;
    std::string key_;
    std::unordered_map<std::string, Cell, KeyHash> cells_;
};

// The palette entries a screen row uses.
using EntrySet = std::bitset<256>;

// For each text row, the text cells written as characters, one bit per
// column.
using TextMasks = std::array<std::uint64_t, kCellRows>;

bool masked(std::uint64_t mask, int x) {
    return ((mask >> (x / 8)) & 1) != 0;
}

// The entries a row shows: a masked pixel shows entry 0.
EntrySet entries_of(const std::uint8_t* row, std::uint64_t mask) {
    EntrySet used;
    for (int x = 0; x < kScreenWidth; ++x) {
        used.set(masked(mask, x) ? 0 : row[x]);
    }
    return used;
}

// The entries whose colour differs between two DAC tables.
EntrySet changed_entries(const DacTable& a, const DacTable& b) {
    EntrySet changed;
    for (std::size_t e = 0; e < 256; ++e) {
        if (std::memcmp(&a[3 * e], &b[3 * e], 3) != 0) {
            changed.set(e);
        }
    }
    return changed;
}

}  // namespace

struct TerminalPicture::Impl {
    TerminalColours colours;
    TerminalGraphics graphics;
    CellRect rect;
    // One canvas per cell row.
    std::vector<ChafaCanvas*> canvases;

    // The screen through the DAC, and scaled to 8 rows per cell row.
    std::vector<std::uint32_t> rgba =
        std::vector<std::uint32_t>(static_cast<std::size_t>(kScreenWidth * kScreenHeight));
    std::vector<std::uint32_t> scaled;
    // For each screen row, the columns whose colour the last render changed.
    std::array<ColumnSet, kScreenHeight> rgba_changed{};
    std::vector<RowSpan> spans;

    // The input of the last frame, to find the rows that changed: a row
    // changes with its pixels or with the colour of an entry it uses.
    Pixels last_pixels{};
    DacTable last_dac{};
    std::array<EntrySet, kScreenHeight> row_entries{};
    TextMasks last_masks{};
    bool have_last = false;

    // Symbols: the cells of the picture as chafa made them, per terminal
    // cell, and those made before, by their pixels.
    std::vector<Cell> picture;
    CellCache cache;
    std::vector<int> dirty;    // the cells make_cells makes anew
    std::vector<int> missing;  // those of them the cache does not have
    // Small canvases by width in cells, and their pixels, for convert_missing.
    std::unordered_map<int, ChafaCanvas*> scratch;
    std::vector<std::uint32_t> scratch_pixels;
    int cell_width_px = 0;
    int cell_height_px = 0;
    RenderWork work;

    // The text layer written as characters over the picture, per terminal
    // cell, when the picture is too small for the glyphs.
    struct TextOverCell {
        bool on = false;
        Cell cell;
        bool operator==(const TextOverCell&) const = default;
    };
    bool text_as_characters = false;
    std::vector<TextOverCell> text_over;
    std::vector<TextOverCell> last_text_over;
    // What the characters were made from, to make them again only when it
    // changed; text_over_changed tells render_symbols to compare them.
    TextLayer last_layer{};
    std::vector<Label> last_labels;
    DisplayMode last_mode = DisplayMode::text;
    bool text_over_changed = false;
    // Indexed colours: a one-cell canvas that tells which of the terminal's
    // colours chafa would give a colour, and its answers so far.
    ChafaCanvas* probe = nullptr;
    std::unordered_map<std::uint32_t, std::int32_t> probed;

    std::vector<Cell> shown;  // what the terminal's cells hold now
    Cell black;               // a cleared cell
    // The terminal's cursor and colours as the last frame left them; -1 when
    // not known.
    int cursor_column = -1;
    int cursor_row = -1;
    std::int32_t current_fg = -1;
    std::int32_t current_bg = -1;

    Impl(TerminalColours c, TerminalGraphics g, CellRect r)
        : colours(c),
          graphics(g),
          rect(r),
          cache(std::max(r.width, 1),
                std::max<std::size_t>(16384, 4 * static_cast<std::size_t>(r.width * r.height))) {}
    ~Impl() {
        for (ChafaCanvas* canvas : canvases) {
            chafa_canvas_unref(canvas);
        }
        if (probe != nullptr) {
            chafa_canvas_unref(probe);
        }
        for (const auto& [width, canvas] : scratch) {
            chafa_canvas_unref(canvas);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // A cell as chafa made it, in the form that is compared and sent.
    Cell read_cell(ChafaCanvas* canvas, int x, int y) const {
        Cell cell;
        cell.ch = chafa_canvas_get_char_at(canvas, x, y);
        if (colours == TerminalColours::truecolor) {
            chafa_canvas_get_colors_at(canvas, x, y, &cell.fg, &cell.bg);
        } else {
            chafa_canvas_get_raw_colors_at(canvas, x, y, &cell.fg, &cell.bg);
        }
        if (cell.ch == kFullBlock) {
            cell.ch = ' ';
            cell.bg = cell.fg;
        }
        if (cell.fg == cell.bg) {
            cell.ch = ' ';
        }
        if (cell.ch == ' ') {
            cell.fg = cell.bg;  // unseen, so it must not count as a change
        }
        return cell;
    }

    void append_colour(std::string& out, bool foreground, std::int32_t colour) const {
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
                append_number(out,
                              (foreground ? 30 : 40) + (colour < 8 ? colour : colour - 8 + 60));
                break;
        }
    }

    void append_cell(std::string& out, const Cell& cell) {
        const bool fg_needed = cell.ch != ' ' && cell.fg != current_fg;
        const bool bg_needed = cell.bg != current_bg;
        if (fg_needed || bg_needed) {
            out += "\x1b[";
            if (fg_needed) {
                append_colour(out, true, cell.fg);
                current_fg = cell.fg;
            }
            if (bg_needed) {
                if (fg_needed) {
                    out += ';';
                }
                append_colour(out, false, cell.bg);
                current_bg = cell.bg;
            }
            out += 'm';
        }
        append_utf8(out, cell.ch);
    }

    // The cells of cell row y that differ from those shown, each reached by
    // the shortest cursor move. Opens the synchronized-output bracket before
    // the first cell of the frame.
    void append_changed_cells(int y, std::string& out, bool& any) {
        const int row = rect.row + y;
        for (int x = 0; x < rect.width; ++x) {
            const auto at = static_cast<std::size_t>(y * rect.width + x);
            const Cell& cell = text_over[at].on ? text_over[at].cell : picture[at];
            Cell& old = shown[static_cast<std::size_t>(y * rect.width + x)];
            if (cell == old) {
                continue;
            }
            if (!any) {
                out += kSyncBegin;
                any = true;
            }
            const int column = rect.column + x;
            if (row == cursor_row && column > cursor_column && cursor_column >= 0) {
                out += "\x1b[";
                if (column - cursor_column > 1) {
                    append_number(out, column - cursor_column);
                }
                out += 'C';
            } else if (row != cursor_row || column != cursor_column) {
                append_cursor_to(out, column, row);
            }
            append_cell(out, cell);
            old = cell;
            cursor_column = column + 1;
            cursor_row = row;
        }
        // Past the last column the cursor waits to wrap: its place is not to
        // be trusted.
        if (cursor_row == row && cursor_column >= rect.column + rect.width) {
            cursor_row = -1;
        }
    }

    void draw(ChafaCanvas* canvas, const std::uint32_t* pixels, int rows) {
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                     reinterpret_cast<const guint8*>(pixels), kScreenWidth, rows,
                                     kScreenWidth * 4);
    }

    // Scaled row y from the source rows it covers, in the columns of
    // `source_columns` (where those rows changed); marks the columns that
    // changed in `changed`.
    void scale_row(int y, const ColumnSet& source_columns, ColumnSet& changed) {
        const RowSpan& span = spans[static_cast<std::size_t>(y)];
        std::uint32_t* dest = &scaled[static_cast<std::size_t>(y * kScreenWidth)];
        for (int x = 0; x < kScreenWidth; ++x) {
            if (!source_columns.test(static_cast<std::size_t>(x))) {
                continue;
            }
            std::uint32_t r = 0;
            std::uint32_t g = 0;
            std::uint32_t b = 0;
            for (int i = 0; i < span.count; ++i) {
                const std::uint32_t p =
                    rgba[static_cast<std::size_t>((span.first + i) * kScreenWidth + x)];
                const auto w = static_cast<std::uint32_t>(span.weight[static_cast<std::size_t>(i)]);
                r += (p & 0xFF) * w;
                g += ((p >> 8) & 0xFF) * w;
                b += ((p >> 16) & 0xFF) * w;
            }
            constexpr std::uint32_t kHalf = kScreenHeight / 2;
            const std::uint32_t pixel = ((r + kHalf) / kScreenHeight) |
                                        (((g + kHalf) / kScreenHeight) << 8) |
                                        (((b + kHalf) / kScreenHeight) << 16) | 0xFF000000u;
            if (dest[x] != pixel) {
                changed.set(static_cast<std::size_t>(x));
                dest[x] = pixel;
            }
        }
    }

    // The cells of cell row y whose pixels changed (those of `changed`, or
    // every cell when `all`), from its scaled pixels: from the cache when it
    // has every one of them, else from chafa (and then kept).
    void make_cells(int y, const ColumnSet& changed, bool all) {
        const std::uint32_t* rows =
            &scaled[static_cast<std::size_t>(y * kCellPixels * kScreenWidth)];
        Cell* cells = &picture[static_cast<std::size_t>(y * rect.width)];
        dirty.clear();
        for (int x = 0; x < rect.width; ++x) {
            if (all || cache.touched(changed, x)) {
                dirty.push_back(x);
            }
        }
        missing.clear();
        for (const int x : dirty) {
            const Cell* found = cache.find(cache.key(rows, x));
            if (found != nullptr) {
                cells[x] = *found;
            } else {
                missing.push_back(x);
            }
        }
        if (missing.empty() || convert_missing(rows, cells)) {
            return;
        }
        ChafaCanvas* canvas = canvases[static_cast<std::size_t>(y)];
        draw(canvas, rows, kCellPixels);
        ++work.rows_converted;
        for (const int x : dirty) {
            cells[x] = read_cell(canvas, x, 0);
            cache.insert(cache.key(rows, x), cells[x]);
        }
    }

    // When every cell covers whole screen pixels, the cells of `missing`
    // that differ are converted on their own: each with the pixel on either
    // side it is made from, laid side by side on a small canvas with guard
    // cells between them (so that each sees its own neighbours), instead of
    // the whole row. The waving names and the pulse miss a dozen different
    // cells in a row of hundreds. False when that does not apply; the row is
    // then converted whole.
    bool convert_missing(const std::uint32_t* rows, Cell* cells) {
        if (kScreenWidth % rect.width != 0) {
            return false;
        }
        const int p = kScreenWidth / rect.width;  // screen pixels per cell
        std::unordered_map<std::string, int> slot_of;
        std::vector<int> distinct;
        for (const int x : missing) {
            if (x == 0 || x == rect.width - 1) {
                return false;  // a cell at the edge sees the edge, not a neighbour
            }
            if (slot_of.emplace(cache.key(rows, x), static_cast<int>(distinct.size())).second) {
                distinct.push_back(x);
            }
        }
        // Guards of 2 pixels at least: one for the right neighbour of the cell
        // before, one for the left neighbour of the cell after.
        const int guard = p >= 2 ? 1 : 2;
        const int n = static_cast<int>(distinct.size());
        const int needed = n + (n + 1) * guard;
        int width = 16;
        while (width < needed) {
            width *= 2;
        }
        if (width >= rect.width) {
            return false;
        }
        const int width_px = width * p;
        scratch_pixels.assign(static_cast<std::size_t>(width_px * kCellPixels), 0);
        const auto slot = [guard](int i) { return guard + i * (1 + guard); };
        for (int r = 0; r < kCellPixels; ++r) {
            std::uint32_t* line = &scratch_pixels[static_cast<std::size_t>(r * width_px)];
            const std::uint32_t* source = rows + r * kScreenWidth;
            for (int i = 0; i < n; ++i) {
                const int x = distinct[static_cast<std::size_t>(i)];
                const int at = slot(i) * p;
                std::fill(line + at - guard * p, line + at, source[x * p - 1]);
                std::copy(source + x * p, source + x * p + p, line + at);
            }
            for (int i = 0; i < n; ++i) {
                const int x = distinct[static_cast<std::size_t>(i)];
                const int after = (slot(i) + 1) * p;
                const int end = i + 1 < n ? after + 1 : width_px;
                std::fill(line + after, line + end, source[x * p + p]);
            }
        }
        ChafaCanvas*& canvas = scratch[width];
        if (canvas == nullptr) {
            canvas = new_canvas(colours, width, 1, cell_width_px, cell_height_px);
        }
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                     reinterpret_cast<const guint8*>(scratch_pixels.data()),
                                     width_px, kCellPixels, width_px * 4);
        ++work.rows_converted;
        std::vector<Cell> made(distinct.size());
        for (int i = 0; i < n; ++i) {
            made[static_cast<std::size_t>(i)] = read_cell(canvas, slot(i), 0);
        }
        for (const int x : missing) {
            const auto it = slot_of.find(cache.key(rows, x));
            cells[x] = made[static_cast<std::size_t>(it->second)];
            cache.insert(it->first, cells[x]);
        }
        return true;
    }

    TextMasks text_masks(const Display& display) const {
        TextMasks masks{};
        if (!text_as_characters || display.mode() != DisplayMode::graphics) {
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

    // The terminal's colour for an RGBA colour, as chafa would choose it.
    std::int32_t terminal_colour(std::uint32_t rgba) {
        if (colours == TerminalColours::truecolor) {
            return static_cast<std::int32_t>(((rgba & 0xFF) << 16) | (rgba & 0xFF00) |
                                             ((rgba >> 16) & 0xFF));
        }
        const auto found = probed.find(rgba);
        if (found != probed.end()) {
            return found->second;
        }
        const std::vector<std::uint32_t> block(kCellPixels * kScreenWidth, rgba);
        draw(probe, block.data(), kCellPixels);
        const std::int32_t colour = read_cell(probe, 0, 0).bg;
        probed.emplace(rgba, colour);
        return colour;
    }

    // The first terminal column whose centre lies at or right of screen
    // column px.
    int first_column_at(int px) const {
        // Centre of column x: (2x + 1) * 320 / (2 * width).
        const int twice = 2 * px * rect.width - kScreenWidth;
        return twice <= 0 ? 0 : (twice + 2 * kScreenWidth - 1) / (2 * kScreenWidth);
    }

    // The text layer as terminal cells. Every cell whose centre lies in a
    // printed text cell shows the background (entry 0, as the glyph's unlit
    // pixels); each run of printed cells of a text row is written as its
    // characters side by side from the terminal column where the run starts,
    // on the terminal row that holds the text row's middle. A character
    // never gives way to a blank of another text row that falls on the same
    // terminal row.
    void make_text_over(const Display& display, const std::array<std::uint32_t, 256>& palette) {
        text_over.assign(static_cast<std::size_t>(rect.width * rect.height), TextOverCell{});
        if (!text_as_characters || display.mode() != DisplayMode::graphics) {
            return;
        }
        const TextLayer& layer = display.text_layer();
        const auto printed = [&layer](int row, int column) {
            return layer[static_cast<std::size_t>(row * kCellColumns + column)].printed;
        };
        const std::int32_t background = terminal_colour(palette[0]);
        const TextOverCell blank{true, Cell{' ', background, background}};
        for (int t = 0; t < rect.height; ++t) {
            const int text_row = (2 * t + 1) * kScreenHeight / (2 * rect.height * 8);
            for (int x = 0; x < rect.width; ++x) {
                const int text_column = (2 * x + 1) * kScreenWidth / (2 * rect.width * 8);
                if (printed(text_row, text_column)) {
                    text_over[static_cast<std::size_t>(t * rect.width + x)] = blank;
                }
            }
        }
        for (int row = 0; row < kCellRows; ++row) {
            const int t = (8 * row + 4) * rect.height / kScreenHeight;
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
                    std::max(0, std::min(first_column_at(8 * c0), rect.width - (c1 - c0)));
                for (int c = c0; c < c1 && start + c - c0 < rect.width; ++c) {
                    const TextCell& text = layer[static_cast<std::size_t>(row * kCellColumns + c)];
                    const std::int32_t ink = terminal_colour(palette[text.colour]);
                    const char32_t ch = unicode_from_cp437(text.code);
                    TextOverCell& over =
                        text_over[static_cast<std::size_t>(t * rect.width + start + c - c0)];
                    if (ink != background && ch != ' ' && ch != 0 && ch != 0xA0) {
                        over = TextOverCell{true, Cell{ch, ink, background}};
                    } else if (!over.on || over.cell.ch == ' ') {
                        over = blank;
                    }
                }
                c0 = c1;
            }
        }
        make_label_text(display, palette);
    }

    // Each label that shows, as its words in its colour: every cell that
    // takes in a pixel of its box shows the background, and the words stand
    // centred on the terminal row that holds the box's middle.
    void make_label_text(const Display& display, const std::array<std::uint32_t, 256>& palette) {
        const std::int32_t background = terminal_colour(palette[0]);
        for (const Label& label : display.labels()) {
            const auto ink = std::find_if(
                label.colours.begin(), label.colours.end(),
                [&display](const auto& c) { return colour_shows(display.dac(), c.first); });
            if (ink == label.colours.end()) {
                continue;
            }
            const int x0 = label.box.left * rect.width / kScreenWidth;
            const int x1 = std::min(label.box.right * rect.width / kScreenWidth + 1, rect.width);
            const int t0 = label.box.top * rect.height / kScreenHeight;
            const int t1 =
                std::min(label.box.bottom * rect.height / kScreenHeight + 1, rect.height);
            for (int t = t0; t < t1; ++t) {
                for (int x = x0; x < x1; ++x) {
                    text_over[static_cast<std::size_t>(t * rect.width + x)] =
                        TextOverCell{true, Cell{' ', background, background}};
                }
            }
            const std::u32string words = [&label] {
                std::u32string w;
                for (const char ch : label.words) {
                    w += unicode_from_cp437(static_cast<std::uint8_t>(ch));
                }
                return w;
            }();
            const int t = (label.box.top + label.box.bottom) / 2 * rect.height / kScreenHeight;
            const int n = static_cast<int>(words.size());
            const int start = std::clamp((x0 + x1 - n) / 2, 0, std::max(rect.width - n, 0));
            const std::int32_t colour = terminal_colour(palette[ink->first]);
            for (int i = 0; i < n && start + i < rect.width; ++i) {
                if (words[static_cast<std::size_t>(i)] != U' ') {
                    text_over[static_cast<std::size_t>(t * rect.width + start + i)] = TextOverCell{
                        true, Cell{words[static_cast<std::size_t>(i)], colour, background}};
                }
            }
        }
    }

    void render_symbols(bool all, std::string& out) {
        bool any = false;
        for (int y = 0; y < rect.height; ++y) {
            ColumnSet columns;
            bool rescaled = false;
            for (int k = y * kCellPixels; k < (y + 1) * kCellPixels; ++k) {
                const RowSpan& span = spans[static_cast<std::size_t>(k)];
                ColumnSet source_columns;
                if (all) {
                    source_columns.set();
                }
                for (int i = 0; i < span.count; ++i) {
                    source_columns |= rgba_changed[static_cast<std::size_t>(span.first + i)];
                }
                if (source_columns.any()) {
                    scale_row(k, source_columns, columns);
                    rescaled = true;
                }
            }
            if (rescaled) {
                work.rows_redrawn.push_back(y);
            }
            const bool changed = all || columns.any();
            if (changed) {
                make_cells(y, columns, all);
            }
            const auto begin = static_cast<std::ptrdiff_t>(y * rect.width);
            if (changed || (text_over_changed && !std::equal(text_over.begin() + begin,
                                                             text_over.begin() + begin + rect.width,
                                                             last_text_over.begin() + begin))) {
                append_changed_cells(y, out, any);
            }
        }
        if (any) {
            out += kSyncEnd;
        }
        if (text_over_changed) {
            last_text_over = text_over;
        }
    }

    // Makes the characters again when the text layer, the mode or the colour
    // of an entry they show changed.
    void update_text_over(const Display& display, const std::array<std::uint32_t, 256>& palette,
                          const EntrySet& recoloured, bool first) {
        text_over_changed = false;
        if (!text_as_characters) {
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
        if (first || layer != last_layer || display.labels() != last_labels ||
            display.mode() != last_mode || (shown & recoloured).any()) {
            make_text_over(display, palette);
            last_layer = layer;
            last_labels = display.labels();
            last_mode = display.mode();
            text_over_changed = text_over != last_text_over;
        }
    }
};

CellRect fit_picture(int columns, int rows, int cell_width_px, int cell_height_px) {
    const bool cell_known = cell_width_px > 0 && cell_height_px > 0;
    const double cell_aspect =
        cell_known ? static_cast<double>(cell_height_px) / cell_width_px : 2.0;
    // Width in cells for a 4:3 picture of h rows: w * cell_w / (h * cell_h) = 4 / 3.
    const double cells_per_row = 4.0 / 3.0 * cell_aspect;
    // At most four cells a screen pixel each way (more shows nothing finer),
    // and an image no larger than the largest window a terminal may report.
    int max_width = std::clamp(columns, 1, kMaxPictureColumns);
    int max_height = std::clamp(rows, 1, kMaxPictureRows);
    if (cell_known) {
        max_width = std::clamp(kMaxPicturePx / cell_width_px, 1, max_width);
        max_height = std::clamp(kMaxPicturePx / cell_height_px, 1, max_height);
    }
    // In doubles until clamped, so that no cell shape overflows an int.
    double height = max_height;
    double width = std::max(std::round(height * cells_per_row), 1.0);
    if (width > max_width) {
        width = max_width;
        height =
            std::clamp(std::round(width / cells_per_row), 1.0, static_cast<double>(max_height));
    }
    CellRect rect;
    rect.width = static_cast<int>(width);
    rect.height = static_cast<int>(height);
    rect.column = std::max(columns - rect.width, 0) / 2;
    rect.row = std::max(rows - rect.height, 0) / 2;
    return rect;
}

void append_number(std::string& out, long n) {
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, end);
}

void append_cursor_to(std::string& out, int column, int row) {
    out += "\x1b[";
    append_number(out, row + 1);
    out += ';';
    append_number(out, column + 1);
    out += 'H';
}

std::array<std::uint32_t, 256> dac_as_rgba(const DacTable& dac) {
    std::array<std::uint32_t, 256> palette{};
    for (std::size_t e = 0; e < palette.size(); ++e) {
        const auto widen = [&](std::size_t c) -> std::uint32_t {
            const std::uint32_t v = dac[3 * e + c] & 0x3F;
            return (v << 2) | (v >> 4);
        };
        palette[e] = widen(0) | (widen(1) << 8) | (widen(2) << 16) | 0xFF000000u;
    }
    return palette;
}

bool shows_text_as_characters(TerminalGraphics graphics, CellRect rect) {
    // A glyph is 8x8 pixels: it needs as many symbols each way.
    return graphics == TerminalGraphics::symbols &&
           (rect.width < 8 * kCellColumns || rect.height < 8 * kCellRows);
}

TerminalAbilities detect_terminal_abilities(char** envp) {
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
    const gchar* colorterm = g_environ_getenv(envp, "COLORTERM");
    const bool says_truecolor = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                         std::strcmp(colorterm, "24bit") == 0);
    TerminalAbilities abilities;
    if (says_truecolor || chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
        abilities.colours = TerminalColours::truecolor;
    } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) {
        abilities.colours = TerminalColours::indexed_256;
    } else {
        abilities.colours = TerminalColours::indexed_16;
    }
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
        abilities.graphics = TerminalGraphics::kitty;
    } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
        abilities.graphics = TerminalGraphics::sixel;
    }
    chafa_term_info_unref(info);
    return abilities;
}

TerminalPicture::TerminalPicture(TerminalColours colours, TerminalGraphics graphics, CellRect rect,
                                 int cell_width_px, int cell_height_px)
    : rect_(rect), impl_(std::make_unique<Impl>(colours, graphics, rect)) {
    impl_->cell_width_px = cell_width_px;
    impl_->cell_height_px = cell_height_px;
    // One thread: a frame is small, and worker threads would be more threads
    // for the terminal's signals to land on.
    chafa_set_n_threads(1);
    Impl& im = *impl_;
    if (graphics == TerminalGraphics::symbols) {
        for (int y = 0; y < rect.height; ++y) {
            im.canvases.push_back(
                new_canvas(colours, rect.width, 1, cell_width_px, cell_height_px));
        }
        im.spans = vertical_spans(rect.height * kCellPixels);
        im.scaled.assign(static_cast<std::size_t>(rect.height * kCellPixels * kScreenWidth), 0);
        im.picture.assign(static_cast<std::size_t>(rect.width * rect.height), Cell{});
        im.text_as_characters = shows_text_as_characters(graphics, rect);
        im.last_text_over.assign(im.picture.size(), {});
        im.text_over = im.last_text_over;
        if (colours != TerminalColours::truecolor) {
            im.probe = new_canvas(colours, 1, 1, cell_width_px, cell_height_px);
        }
    } else {
        throw std::logic_error("TerminalPicture draws character cells: images are ImagePicture's");
    }
    // What a black screen gives, for the cells of a cleared terminal.
    const std::vector<std::uint32_t> black(static_cast<std::size_t>(kScreenWidth * kScreenHeight),
                                           0xFF000000u);
    im.draw(im.canvases[0], black.data(), kCellPixels);
    im.black = im.read_cell(im.canvases[0], 0, 0);
    im.shown.assign(static_cast<std::size_t>(rect.width * rect.height), im.black);
}

TerminalPicture::~TerminalPicture() = default;

void TerminalPicture::clear(std::string& out, int columns, int rows) {
    Impl& im = *impl_;
    // Erased in the default colours, then the margins written out in black:
    // a terminal without bce (GNU screen as shipped) erases in its default
    // background whatever colour is set.
    out += "\x1b[0m";
    out += kClear;
    out += "\x1b[";
    im.append_colour(out, false, im.black.bg);
    out += 'm';
    const auto blanks = [&](int column, int row, int count) {
        if (count > 0) {
            append_cursor_to(out, column, row);
            out.append(static_cast<std::size_t>(count), ' ');
        }
    };
    const CellRect& r = rect_;
    for (int row = 0; row < rows; ++row) {
        if (row < r.row || row >= r.row + r.height) {
            blanks(0, row, columns);
        } else {
            blanks(0, row, r.column);
            blanks(r.column + r.width, row, columns - r.column - r.width);
        }
    }
    // No cell of the picture is known: the next frame writes every one, the
    // black ones too.
    im.shown.assign(im.shown.size(), Cell{.ch = 0});
    im.have_last = false;
    im.cursor_row = -1;
    im.cursor_column = -1;
    im.current_fg = -1;
    im.current_bg = im.black.bg;
}

void TerminalPicture::render(const Display& display, std::string& out) {
    Impl& im = *impl_;
    im.work = {};
    const Pixels& pixels = display.pixels();
    const DacTable& dac = display.dac();
    const bool first = !im.have_last;
    const EntrySet recoloured = first ? EntrySet().set() : changed_entries(dac, im.last_dac);
    // Text written as characters leaves its cells to the background in the
    // picture, so that no part of a glyph shows in the rows around it.
    const TextMasks masks = im.text_masks(display);
    std::array<bool, kScreenHeight> source_changed{};
    std::array<bool, kScreenHeight> pixels_changed{};
    bool any_changed = false;
    for (int y = 0; y < kScreenHeight; ++y) {
        const std::size_t at = static_cast<std::size_t>(y * kScreenWidth);
        const auto row = static_cast<std::size_t>(y);
        const std::uint64_t mask = masks[row / 8];
        const bool redrawn = first || mask != im.last_masks[row / 8] ||
                             std::memcmp(&pixels[at], &im.last_pixels[at], kScreenWidth) != 0;
        if (redrawn) {
            im.row_entries[row] = entries_of(&pixels[at], mask);
        }
        pixels_changed[row] = redrawn;
        source_changed[row] = redrawn || (im.row_entries[row] & recoloured).any();
        any_changed = any_changed || source_changed[row];
    }
    const std::array<std::uint32_t, 256> palette = dac_as_rgba(dac);
    if (im.graphics == TerminalGraphics::symbols) {
        im.update_text_over(display, palette, recoloured, first);
        any_changed = any_changed || im.text_over_changed;
    }
    if (!any_changed) {
        return;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
        const auto row = static_cast<std::size_t>(y);
        ColumnSet& columns = im.rgba_changed[row];
        columns.reset();
        if (!source_changed[row]) {
            continue;
        }
        const std::uint64_t mask = masks[row / 8];
        for (int x = 0; x < kScreenWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * kScreenWidth + x);
            const std::uint32_t colour = palette[masked(mask, x) ? 0 : pixels[at]];
            if (im.rgba[at] != colour) {
                im.rgba[at] = colour;
                columns.set(static_cast<std::size_t>(x));
            }
        }
        if (pixels_changed[row]) {
            std::memcpy(&im.last_pixels[row * kScreenWidth], &pixels[row * kScreenWidth],
                        kScreenWidth);
        }
    }
    im.last_dac = dac;
    im.last_masks = masks;
    im.have_last = true;
    im.render_symbols(first, out);
}

const RenderWork& TerminalPicture::last_work() const {
    return impl_->work;
}

}  // namespace tw
