#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "frontends/terminal/terminal_picture.h"

namespace tw {
namespace {

struct FitCase {
    int columns, rows, cell_width_px, cell_height_px;
    CellRect expected;
};

// Cases print as what they describe, so that test lists show that.
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.columns << 'x' << c.rows << " cells of " << c.cell_width_px << 'x' << c.cell_height_px
        << " px";
}

class FitPicture : public testing::TestWithParam<FitCase> {};

TEST_P(FitPicture, LargestCentred4To3) {
    const FitCase& c = GetParam();
    EXPECT_EQ(fit_picture(c.columns, c.rows, c.cell_width_px, c.cell_height_px), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Terminals, FitPicture,
                         testing::Values(
                             // Cells twice as tall as wide: 4:3 is 8 columns for every 3 rows.
                             FitCase{80, 24, 0, 0, {8, 0, 64, 24}},
                             FitCase{160, 50, 0, 0, {13, 0, 133, 50}},
                             FitCase{64, 24, 0, 0, {0, 0, 64, 24}},
                             // Too narrow for the rows: the width decides, centred vertically.
                             FitCase{40, 50, 0, 0, {0, 17, 40, 15}},
                             // The pixel size of a cell, when known, sets its shape.
                             FitCase{80, 24, 10, 20, {8, 0, 64, 24}},
                             FitCase{80, 24, 10, 10, {24, 0, 32, 24}},
                             FitCase{1, 1, 0, 0, {0, 0, 1, 1}},
                             // Extreme cell shapes stay inside the terminal, at least a cell.
                             FitCase{80, 24, 1, 2147483647, {0, 11, 80, 1}},
                             FitCase{80, 24, 2147483647, 1, {39, 0, 1, 24}},
                             // At most 1280x800 cells, and an image of 16384 pixels each way.
                             FitCase{65535, 65535, 0, 0, {32127, 32527, 1280, 480}},
                             FitCase{300, 200, 64, 64, {22, 4, 256, 192}}));

// The screen lit in one colour over rows y0-y1 (all 320 columns).
void paint_rows(Display& display, int y0, int y1, std::uint8_t colour) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            display.set_pixel(x, y, colour);
        }
    }
}

// The 1-based rows of the cursor moves in `out`.
std::set<int> cursor_rows(const std::string& out) {
    std::set<int> rows;
    const std::regex move("\x1b\\[(\\d+);\\d+H");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), move); it != std::sregex_iterator();
         ++it) {
        rows.insert(std::stoi((*it)[1]));
    }
    return rows;
}

struct ColourCase {
    TerminalColours colours;
    const char* white_background;
};

void PrintTo(const ColourCase& c, std::ostream* os) {
    switch (c.colours) {
        case TerminalColours::truecolor:
            *os << "truecolor";
            break;
        case TerminalColours::indexed_256:
            *os << "256 colours";
            break;
        case TerminalColours::indexed_16:
            *os << "16 colours";
            break;
    }
}

class PictureColours : public testing::TestWithParam<ColourCase> {};

TEST_P(PictureColours, WhiteScreenIsWhiteBlanksInTheModesColours) {
    Display display;
    display.set_graphics_mode();
    paint_rows(display, 0, kScreenHeight - 1, 15);  // (63, 63, 63)
    TerminalPicture picture(GetParam().colours, TerminalGraphics::symbols, fit_picture(80, 24));
    std::string out;
    picture.render(display, out);
    EXPECT_TRUE(out.starts_with("\x1b[?2026h")) << out;
    EXPECT_TRUE(out.ends_with("\x1b[?2026l"));
    // The colour is set once and every one of the 64 x 24 cells is a blank.
    const std::string sgr = std::string("\x1b[") + GetParam().white_background + "m";
    EXPECT_NE(out.find(sgr), std::string::npos) << out.substr(0, 80);
    EXPECT_EQ(out.find(sgr), out.rfind(sgr));
    EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 64 * 24);
    EXPECT_EQ(cursor_rows(out).size(), 24u);
}

INSTANTIATE_TEST_SUITE_P(Modes, PictureColours,
                         testing::Values(ColourCase{TerminalColours::truecolor, "48;2;255;255;255"},
                                         ColourCase{TerminalColours::indexed_256, "48;5;231"},
                                         ColourCase{TerminalColours::indexed_16, "107"}));

class PictureDiff : public testing::Test {
protected:
    void SetUp() override {
        display.set_graphics_mode();
        paint_rows(display, 0, 15, 4);  // a red band at the top
        picture.clear(out, 160, 50);
        picture.render(display, out);
        out.clear();
    }

    Display display;
    // 160x50 cells: 133x50 from column 13, four screen rows per cell row.
    TerminalPicture picture{TerminalColours::truecolor, TerminalGraphics::symbols,
                            fit_picture(160, 50)};
    std::string out;
};

// Terminals without bce (GNU screen as shipped) erase in their default
// background: the clear uses the default colours and writes the black of
// the margins out, and the next frame writes the picture's black cells too.
TEST_F(PictureDiff, ClearedScreenIsErasedInDefaultColoursThenDrawnBlack) {
    std::string cleared;
    picture.clear(cleared, 160, 50);
    EXPECT_TRUE(cleared.starts_with("\x1b[0m\x1b[2J\x1b[48;2;0;0;0m")) << cleared.substr(0, 40);
    // Each row: the 13 columns left of the picture and the 14 right of it.
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), ' '), 50 * (13 + 14));
    EXPECT_NE(cleared.find("\x1b[50;147H" + std::string(14, ' ')), std::string::npos);
    std::string first;
    picture.render(display, first);
    std::set<int> all_rows;
    for (int row = 1; row <= 50; ++row) {
        all_rows.insert(row);
    }
    EXPECT_EQ(cursor_rows(first), all_rows);
    EXPECT_NE(first.find("48;2;0;0;0m"), std::string::npos);
}

TEST_F(PictureDiff, UnchangedFrameSendsNothing) {
    picture.render(display, out);
    EXPECT_EQ(out, "");
    display.set_pixel(0, 0, 4);  // written again, the same colour
    picture.render(display, out);
    EXPECT_EQ(out, "");
}

TEST_F(PictureDiff, OnlyTheChangedCellRowsAreSent) {
    paint_rows(display, 72, 79, 2);  // the countdown clock's text row
    picture.render(display, out);
    EXPECT_EQ(cursor_rows(out), (std::set<int>{19, 20}));
}

TEST_F(PictureDiff, PaletteChangeResendsTheCellsOfThatColour) {
    display.dac_write_index(4);
    for (int v : {0, 0, 63}) {
        display.dac_write_data(v);
    }
    picture.render(display, out);
    EXPECT_EQ(cursor_rows(out), (std::set<int>{1, 2, 3, 4}));
    EXPECT_NE(out.find("48;2;0;0;255"), std::string::npos);
}

TEST_F(PictureDiff, ChangeBackRestoresTheFormerCells) {
    paint_rows(display, 100, 103, 14);
    picture.render(display, out);
    out.clear();
    paint_rows(display, 100, 103, 0);
    picture.render(display, out);
    EXPECT_EQ(cursor_rows(out), (std::set<int>{26}));
    EXPECT_NE(out.find("48;2;0;0;0"), std::string::npos);
}

}  // namespace
}  // namespace tw
