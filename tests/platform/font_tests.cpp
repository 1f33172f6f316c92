/*
 * Checks the shapes in the 8x8 font table and the tool that turns the font source into code. A
 * glyph is eight bytes, one per row from the top, with the leftmost column in the top bit, and the
 * glyph tests all read it through that layout. The box-drawing test reduces a glyph to what shows
 * at its four cell edges, so glyphs that agree on an edge join there. The tool test writes damaged
 * copies of the real source to a temporary directory, runs the built tool on each and inspects its
 * exit status and output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/font.h"

namespace tw {
namespace {

// Column 3, for example, tests 0x80 >> 3 = 0x10. Both row and column must be 0 to 7.
bool lit(const Glyph& glyph, int row, int column) {
    return (glyph[row] & (0x80 >> column)) != 0;
}

bool blank(const Glyph& glyph) {
    return glyph == Glyph{};
}

// Box drawing, shades and blocks touch their neighbours; the inverse bullet and
// inverse circle fill the cell. Everything else keeps column 7 as the gap.
bool fills_cell(int code) {
    return (code >= 176 && code <= 223) || code == 8 || code == 10;
}

TEST(Font, BlankCodesAreEmptyAndEveryOtherGlyphIsDistinct) {
    const auto& font = font8x8();
    EXPECT_TRUE(blank(font[0]));
    EXPECT_TRUE(blank(font[' ']));
    EXPECT_TRUE(blank(font[255]));
    // Inserting into a set fails for a glyph already in it, which finds repeats among the 253
    // remaining codes without comparing pairs. The three blank codes are left out because they
    // equal one another.
    std::set<Glyph> seen;
    for (int code = 1; code <= 254; ++code) {
        if (code == ' ') {
            continue;
        }
        EXPECT_FALSE(blank(font[code])) << "code " << code;
        EXPECT_TRUE(seen.insert(font[code]).second) << "code " << code << " repeats a glyph";
    }
}

TEST(Font, ColumnSevenIsTheGapBetweenCharacters) {
    const auto& font = font8x8();
    for (int code = 0; code < 256; ++code) {
        if (fills_cell(code)) {
            continue;
        }
        for (int row = 0; row < 8; ++row) {
            EXPECT_FALSE(lit(font[code], row, 7)) << "code " << code << " row " << row;
        }
    }
}

TEST(Font, CapitalsAndDigitsStandOnRowSixAndReachRowZero) {
    const auto& font = font8x8();
    std::string tall = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (const char ch : tall) {
        const Glyph& glyph = font[static_cast<unsigned char>(ch)];
        // Rows 0 and 6 in use and row 7 empty make these characters exactly seven rows tall, with
        // a gap to the text row below.
        EXPECT_EQ(glyph[7], 0) << ch;
        EXPECT_NE(glyph[0], 0) << ch;
        EXPECT_NE(glyph[6], 0) << ch;
    }
}

TEST(Font, OnlyTheDescenderLettersUseRowSeven) {
    const auto& font = font8x8();
    const std::string descenders = "gjpqy";
    for (char ch = 'a'; ch <= 'z'; ++ch) {
        const bool descends = descenders.find(ch) != std::string::npos;
        // Compares both ways: a descender with an empty row 7 fails, and so does any other small
        // letter that uses it.
        EXPECT_EQ(font[static_cast<unsigned char>(ch)][7] != 0, descends) << ch;
    }
}

TEST(Font, StrokesAreTwoPixelsWideAndLeftmostColumnIsBitSeven) {
    const auto& font = font8x8();
    // The stem of I: columns 2 and 3 on every row between the serifs.
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(font['I'][row], 0x30) << "row " << row;
    }
    // L: its stem on columns 0-1, its foot along the bottom row.
    for (int row = 0; row <= 5; ++row) {
        EXPECT_EQ(font['L'][row], 0xC0) << "row " << row;
    }
    // 0xFC is 1111 1100, so the foot spans columns 0 to 5.
    EXPECT_EQ(font['L'][6], 0xFC);
}

TEST(Font, BlocksCoverTheirPartOfTheCell) {
    const auto& font = font8x8();
    for (int row = 0; row < 8; ++row) {
        // Codes 220 and 223 split the cell between rows 3 and 4, codes 221 and 222 between columns
        // 3 and 4, so each pair adds up to the full block without overlap.
        EXPECT_EQ(font[219][row], 0xFF) << "full block row " << row;
        EXPECT_EQ(font[220][row], row >= 4 ? 0xFF : 0x00) << "lower half row " << row;
        EXPECT_EQ(font[223][row], row < 4 ? 0xFF : 0x00) << "upper half row " << row;
        EXPECT_EQ(font[221][row], 0xF0) << "left half row " << row;
        EXPECT_EQ(font[222][row], 0x0F) << "right half row " << row;
    }
}

// What a box-drawing glyph shows at one edge of its cell: nothing, a single
// line or a double line. Neighbours join only if these agree everywhere.
enum class Edge { none, single, twin, broken };

// Takes the top or bottom row of a glyph, where a vertical line leaves the cell. A line even one
// pixel off its place gives broken, which no case in the table expects, so the comparison fails.
Edge vertical_edge(std::uint8_t row_bits) {
    switch (row_bits) {
        case 0x00:
            return Edge::none;
        case 0x18:
            return Edge::single;  // columns 3-4
        case 0x66:
            return Edge::twin;  // columns 1-2 and 5-6
        default:
            return Edge::broken;
    }
}

// Gathers one column into a byte with row 0 in the top bit, so that it can be matched like a row.
// A double line lights rows 2 and 4, which gives 0x20 | 0x08 = 0x28. Horizontal lines are one
// pixel thick where vertical ones are two.
Edge horizontal_edge(const Glyph& glyph, int column) {
    std::uint8_t rows = 0;
    for (int row = 0; row < 8; ++row) {
        rows |= static_cast<std::uint8_t>(lit(glyph, row, column) ? 0x80 >> row : 0);
    }
    switch (rows) {
        case 0x00:
            return Edge::none;
        case 0x10:
            return Edge::single;  // row 3
        case 0x28:
            return Edge::twin;  // rows 2 and 4
        default:
            return Edge::broken;
    }
}

// One glyph with the edge expected on each side; the table fills the fields by position, so their
// order matters.
struct BoxCase {
    int code;
    Edge up, down, left, right;
};

TEST(Font, BoxDrawingLinesMeetTheirNeighboursAtTheCellEdges) {
    using enum Edge;
    // Covers each code from 179 to 218. Code 181, for example, is a single vertical line joined by
    // a double line from the left: up and down are single, left is twin, right is none.
    const std::vector<BoxCase> cases = {
        {179, single, single, none, none},     {180, single, single, single, none},
        {181, single, single, twin, none},     {182, twin, twin, single, none},
        {183, none, twin, single, none},       {184, none, single, twin, none},
        {185, twin, twin, twin, none},         {186, twin, twin, none, none},
        {187, none, twin, twin, none},         {188, twin, none, twin, none},
        {189, twin, none, single, none},       {190, single, none, twin, none},
        {191, none, single, single, none},     {192, single, none, none, single},
        {193, single, none, single, single},   {194, none, single, single, single},
        {195, single, single, none, single},   {196, none, none, single, single},
        {197, single, single, single, single}, {198, single, single, none, twin},
        {199, twin, twin, none, single},       {200, twin, none, none, twin},
        {201, none, twin, none, twin},         {202, twin, none, twin, twin},
        {203, none, twin, twin, twin},         {204, twin, twin, none, twin},
        {205, none, none, twin, twin},         {206, twin, twin, twin, twin},
        {207, single, none, twin, twin},       {208, twin, none, single, single},
        {209, none, single, twin, twin},       {210, none, twin, single, single},
        {211, twin, none, none, single},       {212, single, none, none, twin},
        {213, none, single, none, twin},       {214, none, twin, none, single},
        {215, twin, twin, single, single},     {216, single, single, twin, twin},
        {217, single, none, single, none},     {218, none, single, none, single},
    };
    const auto& font = font8x8();
    for (const BoxCase& c : cases) {
        const Glyph& glyph = font[c.code];
        EXPECT_EQ(vertical_edge(glyph[0]), c.up) << "code " << c.code << " top edge";
        EXPECT_EQ(vertical_edge(glyph[7]), c.down) << "code " << c.code << " bottom edge";
        EXPECT_EQ(horizontal_edge(glyph, 0), c.left) << "code " << c.code << " left edge";
        EXPECT_EQ(horizontal_edge(glyph, 7), c.right) << "code " << c.code << " right edge";
    }
}

TEST(Font, CornersCloseTheLinesThatMeetInThem) {
    const auto& font = font8x8();
    // Single corner: the line of row 3 turns into columns 3-4 without a gap.
    EXPECT_EQ(font[218][3], 0x1F);  // ┌
    // 0x1F is columns 3 to 7 and 0xF8 is columns 0 to 4: each runs from the cell's side across
    // both columns of the vertical stroke.
    EXPECT_EQ(font[191][3], 0xF8);  // ┐
    // Double corner: the outer line turns on row 2, the inner one on row 4.
    EXPECT_EQ(font[201][2], 0x7F);  // ╔
    // Only the outer stroke, columns 1-2, crosses row 3. On row 4 it is still there, and the inner
    // line starts at column 5 and runs to the right edge: 0110 0111.
    EXPECT_EQ(font[201][3], 0x60);
    EXPECT_EQ(font[201][4], 0x67);
}

// The font tool refuses a broken source with one line naming file and line.
struct ToolFault {
    std::string what;
    int line_to_change;  // 1-based line of the real source, 0 = none
    std::string replacement;
    bool cut_last_line;
    // The ":N:" that must directly follow the source path in the tool's message.
    std::string expected_line;
};

// A file that cannot be opened gives an empty vector, which the test turns into a failed
// assertion.
std::vector<std::string> source_lines() {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/assets/font8x8.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Gives a 1-based line number, ready for line_to_change, or 0 if no line matches. Searching with
// rfind from position 0 can match only at the start of a line.
int first_line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

TEST(FontTool, RejectsABrokenSourceNamingFileAndLine) {
    const std::vector<std::string> lines = source_lines();
    ASSERT_FALSE(lines.empty());
    // Looked up instead of fixed, so that lines added above this glyph do not upset the expected
    // numbers.
    const int header_a = first_line_starting(lines, "0x41 ");
    ASSERT_GT(header_a, 0);
    // The tool is expected to name the changed line. For the cut file it names the last line still
    // there: of N lines, N - 1 remain.
    const std::vector<ToolFault> faults = {
        {"a row with a foreign character", header_a + 3, "##..x#..", false,
         ":" + std::to_string(header_a + 3) + ":"},
        {"a short row", header_a + 3, "##..##.", false, ":" + std::to_string(header_a + 3) + ":"},
        {"a glyph out of order", header_a, "0x42 B", false, ":" + std::to_string(header_a) + ":"},
        {"a header without a name", header_a, "0x41", false, ":" + std::to_string(header_a) + ":"},
        {"a missing last row", 0, "", true, ":" + std::to_string(lines.size() - 1) + ":"},
    };
    const std::string tool = std::string(TEST_BINARY_DIR) + "/make_font_data";
    const std::string dir = ::testing::TempDir();
    for (const ToolFault& fault : faults) {
        const std::string source = dir + "/broken_font.txt";
        {
            // The inner scope closes the stream, so the whole text is written before the tool
            // opens the file.
            std::ofstream out(source);
            const std::size_t count = lines.size() - (fault.cut_last_line ? 1 : 0);
            for (std::size_t i = 0; i < count; ++i) {
                const bool changed = static_cast<int>(i) + 1 == fault.line_to_change;
                out << (changed ? fault.replacement : lines[i]) << "\n";
            }
        }
        // popen reads standard output only; 2>&1 brings the error messages into the same pipe.
        const std::string command = tool + " " + source + " " + dir + "/broken_font.cpp 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        // pclose waits for the tool to end and gives its wait status, which is nonzero for a
        // failing exit code and for a death by signal.
        const int status = pclose(pipe);
        EXPECT_NE(status, 0) << fault.what;
        EXPECT_NE(output.find(source + fault.expected_line), std::string::npos)
            << fault.what << ": " << output;
        // The first newline must also be the last character, so a second line of output fails.
        EXPECT_EQ(output.find('\n'), output.size() - 1) << fault.what << ": one line: " << output;
    }
}

}  // namespace
}  // namespace tw
