#include "frontends/terminal/terminal_cells.h"

#include <chafa.h>

#include <algorithm>
#include <cstring>

namespace tw {
namespace {

constexpr char32_t kFullBlock = 0x2588;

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

}  // namespace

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

void draw_on_canvas(ChafaCanvas* canvas, const std::uint32_t* pixels, int rows) {
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                 reinterpret_cast<const guint8*>(pixels), kScreenWidth, rows,
                                 kScreenWidth * 4);
}

Cell read_cell(ChafaCanvas* canvas, TerminalColours colours, int x, int y) {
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

// ---- the cache ---------------------------------------------------------------------------

const std::string& CellCache::key(const std::uint32_t* rows, int x) {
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

bool CellCache::touched(const ColumnSet& changed, int x) const {
    const auto [begin, end] = reach(x);
    for (int px = std::max(begin, 0); px <= std::min(end, kScreenWidth - 1); ++px) {
        if (changed.test(static_cast<std::size_t>(px))) {
            return true;
        }
    }
    return false;
}

const Cell* CellCache::find(const std::string& key) const {
    const auto it = cells_.find(key);
    return it == cells_.end() ? nullptr : &it->second;
}

void CellCache::insert(const std::string& key, const Cell& cell) {
    if (cells_.size() >= max_cells_) {
        cells_.clear();  // a bound, not a policy: the show's pictures fit well below it
    }
    cells_.emplace(key, cell);
}

std::size_t CellCache::KeyHash::operator()(const std::string& key) const {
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

// ---- making cells ------------------------------------------------------------------------

CellMaker::CellMaker(TerminalColours colours, CellRect rect, int cell_width_px, int cell_height_px)
    : colours_(colours),
      width_(rect.width),
      cell_width_px_(cell_width_px),
      cell_height_px_(cell_height_px),
      cache_(std::max(rect.width, 1),
             std::max<std::size_t>(16384, 4 * static_cast<std::size_t>(rect.width * rect.height))) {
    for (int y = 0; y < rect.height; ++y) {
        canvases_.push_back(new_canvas(colours, rect.width, 1, cell_width_px, cell_height_px));
    }
}

CellMaker::~CellMaker() {
    for (ChafaCanvas* canvas : canvases_) {
        chafa_canvas_unref(canvas);
    }
    for (const auto& [width, canvas] : scratch_) {
        chafa_canvas_unref(canvas);
    }
}

Cell CellMaker::black() {
    const std::vector<std::uint32_t> black(static_cast<std::size_t>(kScreenWidth * kScreenHeight),
                                           0xFF000000u);
    draw_on_canvas(canvases_[0], black.data(), kCellPixels);
    return read_cell(canvases_[0], colours_, 0, 0);
}

void CellMaker::make(int y, const std::uint32_t* rows, const ColumnSet& changed, bool all,
                     Cell* cells, RenderWork& work) {
    dirty_.clear();
    for (int x = 0; x < width_; ++x) {
        if (all || cache_.touched(changed, x)) {
            dirty_.push_back(x);
        }
    }
    missing_.clear();
    for (const int x : dirty_) {
        const Cell* found = cache_.find(cache_.key(rows, x));
        if (found != nullptr) {
            cells[x] = *found;
        } else {
            missing_.push_back(x);
        }
    }
    if (missing_.empty() || convert_missing(rows, cells, work)) {
        return;
    }
    ChafaCanvas* canvas = canvases_[static_cast<std::size_t>(y)];
    draw_on_canvas(canvas, rows, kCellPixels);
    ++work.rows_converted;
    for (const int x : dirty_) {
        cells[x] = read_cell(canvas, colours_, x, 0);
        cache_.insert(cache_.key(rows, x), cells[x]);
    }
}

// When every cell covers whole screen pixels, the cells of `missing_`
// that differ are converted on their own: each with the pixel on either
// side it is made from, laid side by side on a small canvas with guard
// cells between them (so that each sees its own neighbours), instead of
// the whole row. The waving names and the pulse miss a dozen different
// cells in a row of hundreds. False when that does not apply; the row is
// then converted whole.
bool CellMaker::convert_missing(const std::uint32_t* rows, Cell* cells, RenderWork& work) {
    if (kScreenWidth % width_ != 0) {
        return false;
    }
    const int p = kScreenWidth / width_;  // screen pixels per cell
    std::unordered_map<std::string, int> slot_of;
    std::vector<int> distinct;
    for (const int x : missing_) {
        if (x == 0 || x == width_ - 1) {
            return false;  // a cell at the edge sees the edge, not a neighbour
        }
        if (slot_of.emplace(cache_.key(rows, x), static_cast<int>(distinct.size())).second) {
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
    if (width >= width_) {
        return false;
    }
    const int width_px = width * p;
    scratch_pixels_.assign(static_cast<std::size_t>(width_px * kCellPixels), 0);
    const auto slot = [guard](int i) { return guard + i * (1 + guard); };
    for (int r = 0; r < kCellPixels; ++r) {
        std::uint32_t* line = &scratch_pixels_[static_cast<std::size_t>(r * width_px)];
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
    ChafaCanvas*& canvas = scratch_[width];
    if (canvas == nullptr) {
        canvas = new_canvas(colours_, width, 1, cell_width_px_, cell_height_px_);
    }
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                 reinterpret_cast<const guint8*>(scratch_pixels_.data()), width_px,
                                 kCellPixels, width_px * 4);
    ++work.rows_converted;
    std::vector<Cell> made(distinct.size());
    for (int i = 0; i < n; ++i) {
        made[static_cast<std::size_t>(i)] = read_cell(canvas, colours_, slot(i), 0);
    }
    for (const int x : missing_) {
        const auto it = slot_of.find(cache_.key(rows, x));
        cells[x] = made[static_cast<std::size_t>(it->second)];
        cache_.insert(it->first, cells[x]);
    }
    return true;
}

}  // namespace tw
