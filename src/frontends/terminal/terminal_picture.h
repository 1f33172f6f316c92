// The terminal front end's picture: the 320x200 screen, seen through the DAC,
// drawn as character cells fitted to the terminal in 4:3 (sixel and kitty
// images: ImagePicture, terminal_images.h). The front end itself is made by
// make_terminal_front_end (frontends.h); this header holds the parts that need
// no terminal, for the front end, the tests and the benchmark. What the
// terminal can show: terminal_abilities.h; its colours: terminal_colours.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontends/terminal/terminal_abilities.h"
#include "frontends/terminal/terminal_colours.h"
#include "platform/display.h"

namespace tw {

// A block of character cells, 0-based from the terminal's top left.
struct CellRect {
    int column = 0;
    int row = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CellRect&) const = default;
};

// The largest 4:3 picture that fits a terminal of columns x rows cells,
// centred. A cell's pixel size, when the terminal tells it, sets the cell's
// shape; otherwise a cell is taken as twice as tall as wide. The picture
// never exceeds kMaxPictureColumns x kMaxPictureRows cells, nor, with the
// cell's size known, kMaxPicturePx pixels each way.
inline constexpr int kMaxPictureColumns = 4 * kScreenWidth;
inline constexpr int kMaxPictureRows = 4 * kScreenHeight;
inline constexpr int kMaxPicturePx = 16384;
CellRect fit_picture(int columns, int rows, int cell_width_px = 0, int cell_height_px = 0);

// Terminal output: a number in decimal, and the cursor moved to a 0-based
// cell.
void append_number(std::string& out, long n);
void append_cursor_to(std::string& out, int column, int row);

// Whether the picture writes the graphics screen's text layer as real
// characters (terminal_overlay.h says where): in symbols, when a text
// cell gets fewer than 8 terminal cells each way to show its glyph in.
// Pixel modes show the glyphs as pixels.
bool shows_text_as_characters(TerminalGraphics graphics, CellRect rect);

// What the last render did, in symbol mode: the cell rows it rescaled (and
// made anew where their pixels changed, from the cache or from chafa), and
// how many times it ran chafa.
struct RenderWork {
    std::vector<int> rows_redrawn;
    int rows_converted = 0;
};

// Turns frames into the bytes that update the terminal. In symbol mode it
// keeps the cells it has sent and sends only the cells that changed, each
// frame inside a synchronized-output bracket.
class TerminalPicture {
public:
    TerminalPicture(TerminalColours colours, TerminalGraphics graphics, CellRect rect,
                    int cell_width_px = 0, int cell_height_px = 0);
    ~TerminalPicture();
    TerminalPicture(const TerminalPicture&) = delete;
    TerminalPicture& operator=(const TerminalPicture&) = delete;

    // Appends what brings the terminal from the last frame to this one;
    // nothing when the picture is the same.
    void render(const Display& display, std::string& out);
    // Appends what clears a terminal of columns x rows to black (the
    // margins around the picture too); the next frame then sends every cell
    // of the picture.
    void clear(std::string& out, int columns, int rows);

    const CellRect& rect() const { return rect_; }
    const RenderWork& last_work() const;

private:
    struct Impl;
    CellRect rect_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tw
