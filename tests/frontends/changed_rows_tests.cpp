/*
 * Exercises the find and keep cycle of ChangedRows: find reports the span of rows that differ from
 * the picture last handed to keep, and keep makes a picture the new reference. Both tests begin
 * with nothing kept, and changed is asked about single rows after a find.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "frontends/changed_rows.h"

namespace tw {
namespace {

// Three rows of two pixels; index 5 and 6 show the same colour.
struct Case {
    const char* what;
    std::vector<std::uint8_t> source;
    std::array<std::uint32_t, 256> colours;
    // First and last row expected in the span, both inclusive; 3 and -1, a top past the bottom,
    // stand for no row.
    int top;
    int bottom;
};

std::array<std::uint32_t, 256> base_colours() {
    // Indexes not set below stay 0, so giving index 9 a colour alters the palette without altering
    // any pixel shown.
    std::array<std::uint32_t, 256> c{};
    c[1] = 0x111111;
    c[2] = 0x222222;
    c[3] = 0x333333;
    c[5] = c[6] = 0x555555;
    return c;
}

TEST(ChangedRows, ARowChangesWhenOneOfItsPixelsShowsAnotherColour) {
    const std::vector<std::uint8_t> first = {1, 1, 2, 5, 3, 3};
    auto palette = base_colours();
    auto unused_changed = base_colours();
    unused_changed[9] = 0xABCDEF;
    auto middle_colour = base_colours();
    middle_colour[2] = 0x999999;
    const Case cases[] = {
        {"nothing changed", first, palette, 3, -1},
        {"an index changed in the middle row", {1, 1, 2, 2, 3, 3}, palette, 1, 1},
        {"another index of the same colour", {1, 1, 2, 6, 3, 3}, palette, 3, -1},
        {"a colour no pixel shows", first, unused_changed, 3, -1},
        {"a colour only the middle row shows", first, middle_colour, 1, 1},
        {"the top and bottom rows", {2, 1, 2, 5, 3, 1}, palette, 0, 2},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so that no case compares against rows kept by the one
        // before.
        ChangedRows rows({2, 3});
        const RowSpan all = rows.find(first, palette);
        EXPECT_EQ(all.top, 0) << "at the start every row is to draw";
        EXPECT_EQ(all.bottom, 2);
        rows.keep(first, palette);
        // For the changed middle row, the fourth byte goes from 5 to 2, so 0x555555 becomes
        // 0x222222 in row 1 and the span is 1 to 1.
        const RowSpan found = rows.find(c.source, c.colours);
        EXPECT_EQ(found.top, c.top) << c.what;
        EXPECT_EQ(found.bottom, c.bottom) << c.what;
        // The span only encloses the changed rows: with rows 0 and 2 changed it also covers row 1,
        // which changed must still tell apart.
        if (c.top == 0 && c.bottom == 2) {
            EXPECT_FALSE(rows.changed(1)) << c.what << ": the row between stays";
        }
    }
}

TEST(ChangedRows, RedrawAllMarksEveryRowOnceAndKeepForgetsNothingElse) {
    const std::vector<std::uint8_t> source = {1, 2, 3, 1, 2, 3};
    const auto colours = base_colours();
    ChangedRows rows({3, 2});
    // Five bytes where 3 by 2 needs six: the span is empty even though nothing has been kept yet.
    EXPECT_TRUE(rows.find(std::vector<std::uint8_t>(5, 1), colours).empty())
        << "a source short of its size is not read";
    rows.keep(source, colours);
    EXPECT_TRUE(rows.find(source, colours).empty());
    rows.redraw_all();
    const RowSpan all = rows.find(source, colours);
    EXPECT_EQ(all.top, 0);
    EXPECT_EQ(all.bottom, 1);
    EXPECT_TRUE(rows.changed(0) && rows.changed(1));
    // Keeping the picture also ends the forced redraw, so the same picture gives an empty span
    // again.
    rows.keep(source, colours);
    EXPECT_TRUE(rows.find(source, colours).empty());
}

}  // namespace
}  // namespace tw
