// The picture's character cells as chafa makes them from pixels: one canvas
// per cell row, and the cells made before kept by what they were made from,
// so that a picture seen again costs a lookup instead of a chafa run.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontends/terminal/terminal_picture.h"

typedef struct ChafaCanvas ChafaCanvas;

namespace tw {

// chafa works on 8x8 pixels per cell. The screen is first scaled to 8 rows
// per cell row, so that each cell row has a canvas of its own that sees
// exactly its rows: a frame then costs only the rows that changed (the
// countdown's clock is two cell rows), and a row drawn alone gives the same
// cells as the whole picture would.
inline constexpr int kCellPixels = 8;

// A cell as sent: a character with its colours (packed RGB in truecolor,
// palette numbers otherwise). A blank shows only its background.
struct Cell {
    char32_t ch = ' ';
    std::int32_t fg = 0;
    std::int32_t bg = 0;
    bool operator==(const Cell&) const = default;
};

// Columns of the screen, one bit each.
using ColumnSet = std::bitset<kScreenWidth>;

// A canvas of character cells, width x height: the images of sixel and kitty
// are made by the terminal's own encoders, not by chafa.
ChafaCanvas* new_canvas(TerminalColours colours, int width, int height, int cell_width_px,
                        int cell_height_px);
// Draws `rows` rows of screen-wide RGBA pixels on the canvas.
void draw_on_canvas(ChafaCanvas* canvas, const std::uint32_t* pixels, int rows);
// Cell (x, y) as chafa made it, in the form that is compared and sent.
Cell read_cell(ChafaCanvas* canvas, TerminalColours colours, int x, int y);

// The cells chafa made, by what they were made from: the scaled pixels a cell
// covers, one pixel more on each side (in case chafa's scaler looks that far), and
// where within a pixel the cell starts. The credits' waving name and the
// title's pulse come back to the same cells again and again.
class CellCache {
public:
    // Room for `cells` cells: a few pictures' worth.
    CellCache(int columns, std::size_t cells) : columns_(columns), max_cells_(cells) {}

    // The key of cell x of the 8 scaled rows at `rows`, built in key_.
    const std::string& key(const std::uint32_t* rows, int x);
    // Whether a changed column lies within what cell x is made from.
    bool touched(const ColumnSet& changed, int x) const;
    const Cell* find(const std::string& key) const;
    void insert(const std::string& key, const Cell& cell);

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
        std::size_t operator()(const std::string& key) const;
    };

    int columns_;
    std::size_t max_cells_;
    std::string key_;
    std::unordered_map<std::string, Cell, KeyHash> cells_;
};

// Makes the cells of a picture of rect's size, a cell row at a time, from
// the row's 8 scaled rows of screen-wide pixels.
class CellMaker {
public:
    CellMaker(TerminalColours colours, CellRect rect, int cell_width_px, int cell_height_px);
    ~CellMaker();
    CellMaker(const CellMaker&) = delete;
    CellMaker& operator=(const CellMaker&) = delete;

    // What a black screen gives, for the cells of a cleared terminal.
    Cell black();
    // The cells of cell row y whose pixels changed (those of `changed`, or
    // every cell when `all`): from the cache when it has every one of them,
    // else from chafa (and then kept).
    void make(int y, const std::uint32_t* rows, const ColumnSet& changed, bool all, Cell* cells,
              RenderWork& work);

private:
    bool convert_missing(const std::uint32_t* rows, Cell* cells, RenderWork& work);

    TerminalColours colours_;
    int width_;
    int cell_width_px_;
    int cell_height_px_;
    std::vector<ChafaCanvas*> canvases_;  // one per cell row
    CellCache cache_;
    std::vector<int> dirty_;    // the cells make makes anew
    std::vector<int> missing_;  // those of them the cache does not have
    // Small canvases by width in cells, and their pixels, for convert_missing.
    std::unordered_map<int, ChafaCanvas*> scratch_;
    std::vector<std::uint32_t> scratch_pixels_;
};

}  // namespace tw
