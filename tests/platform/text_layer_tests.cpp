// The text layer of the graphics screen: a printed character is kept with
// its colour in its 8x8 cell until anything else draws into that cell.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "machine_fixture.h"
#include "platform/machine.h"

namespace tw {
namespace {

using test::TestMachine;

// The printed cells of the layer, by (row, column) from 1, as "code@colour".
std::map<std::pair<int, int>, std::string> printed_cells(const Machine& m) {
    std::map<std::pair<int, int>, std::string> cells;
    const TextLayer& layer = m.display().text_layer();
    for (int row = 0; row < kCellRows; ++row) {
        for (int column = 0; column < kCellColumns; ++column) {
            const TextCell& cell = layer[static_cast<std::size_t>(row * kCellColumns + column)];
            if (cell.printed) {
                cells[{row + 1, column + 1}] = std::string(1, static_cast<char>(cell.code)) + "@" +
                                               std::to_string(cell.colour);
            }
        }
    }
    return cells;
}

using Cells = std::map<std::pair<int, int>, std::string>;

struct LayerCase {
    const char* name;
    std::function<void(Machine&)> action;
    Cells expected;
};

// Before each action: "AB" in colour 12 at row 3, column 5; "C" in colour
// 200 at row 10, column 40.
class TextLayerAfter : public testing::TestWithParam<LayerCase> {};

TEST_P(TextLayerAfter, KeepsExactlyTheCellsNothingElseDrewInto) {
    TestMachine t;
    Machine& m = t.m;
    m.set_graphics_mode();
    m.set_text_colour(12);
    m.set_text_cursor(3, 5);
    m.print_text("AB");
    m.set_text_colour(200);
    m.set_text_cursor(10, 40);
    m.print_text("C");
    GetParam().action(m);
    EXPECT_EQ(printed_cells(m), GetParam().expected);
}

const Cells kStart = {{{3, 5}, "A@12"}, {{3, 6}, "B@12"}, {{10, 40}, "C@200"}};

INSTANTIATE_TEST_SUITE_P(
    Actions, TextLayerAfter,
    testing::Values(
        LayerCase{"nothing", [](Machine&) {}, kStart},
        // Pixel (39, 16) is the last column of cell (3, 5); (40, 23) the
        // first pixel of the bottom row of cell (3, 6).
        LayerCase{"a_pixel_in_one_cell",
                  [](Machine& m) { m.set_pixel(39, 16, 1); },
                  {{{3, 6}, "B@12"}, {{10, 40}, "C@200"}}},
        LayerCase{"a_pixel_in_the_colour_it_had",
                  [](Machine& m) { m.set_pixel(40, 23, 0); },
                  {{{3, 5}, "A@12"}, {{10, 40}, "C@200"}}},
        LayerCase{"a_pixel_next_to_the_cells", [](Machine& m) { m.set_pixel(48, 16, 1); }, kStart},
        LayerCase{"a_line_through_both",
                  [](Machine& m) { m.draw_line(0, 20, 100, 20, 0); },
                  {{{10, 40}, "C@200"}}},
        LayerCase{"a_filled_box",
                  [](Machine& m) { m.fill_box(300, 70, 319, 79, 3); },
                  {{{3, 5}, "A@12"}, {{3, 6}, "B@12"}}},
        LayerCase{"a_pasted_block",
                  [](Machine& m) {
                      std::vector<std::uint16_t> block(64);
                      m.capture_block(0, 0, 3, 3, block);
                      m.paste_block(44, 18, block, Machine::PasteAction::copy);
                  },
                  {{{3, 5}, "A@12"}, {{10, 40}, "C@200"}}},
        LayerCase{"printing_over_them",
                  [](Machine& m) {
                      m.set_text_colour(7);
                      m.set_text_cursor(3, 6);
                      m.print_text("x ");
                  },
                  {{{3, 5}, "A@12"}, {{3, 6}, "x@7"}, {{3, 7}, " @7"}, {{10, 40}, "C@200"}}},
        LayerCase{"clearing_the_screen", [](Machine& m) { m.clear_screen(); }, {}},
        LayerCase{"the_graphics_mode_again", [](Machine& m) { m.set_graphics_mode(); }, {}},
        // Printing past the bottom row moves the whole screen up one text row.
        LayerCase{"a_scroll",
                  [](Machine& m) {
                      m.set_text_colour(5);
                      m.set_text_cursor(25, 1);
                      m.print_line("z");
                  },
                  {{{2, 5}, "A@12"}, {{2, 6}, "B@12"}, {{9, 40}, "C@200"}, {{24, 1}, "z@5"}}}),
    [](const testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

TEST(TextLayer, DroppingACellIsANewFrameAndPrintingTheSameIsNot) {
    TestMachine t;
    Machine& m = t.m;
    m.set_graphics_mode();
    m.set_text_cursor(5, 5);
    m.print_text("7");
    std::uint64_t version = m.display().frame_version();
    m.set_text_cursor(5, 5);
    m.print_text("7");
    EXPECT_EQ(m.display().frame_version(), version);
    m.set_pixel(32, 32, 0);  // black on black: only the layer changes
    EXPECT_GT(m.display().frame_version(), version);
    version = m.display().frame_version();
    m.set_text_cursor(5, 5);
    m.print_text("7");
    EXPECT_GT(m.display().frame_version(), version);
}

}  // namespace
}  // namespace tw
