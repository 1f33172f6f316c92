// Labels on the display and the text events made from the screen's words.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/text_events.h"

namespace tw {
namespace {

using test::TestMachine;

// A label of "AB" drawn at (100, 100)-(115, 107) in colour 9, the way a
// glyph scan draws one.
void draw_label(Machine& m, const std::string& words = "AB", int colour = 9, int x = 100) {
    // The label takes its box and colours from what is drawn between these two calls, here 16 x 8
    // = 128 pixels, so the fill has to sit inside the pair. With nothing drawn in between, no
    // label is kept.
    m.display().begin_label(words);
    m.fill_box(x, 100, x + 15, 107, colour);
    m.display().end_label();
}

// One action on a screen that already holds the label "AB", and whether that label is still listed
// afterwards.
struct DropCase {
    const char* what;
    std::function<void(Machine&)> act;
    bool stays;
};

TEST(DisplayLabels, ALabelLastsWhileNothingElseDrawsOverItsBox) {
    const std::vector<DropCase> cases = {
        {"a pixel inside", [](Machine& m) { m.set_pixel(107, 103, 4); }, false},
        {"a pixel on its corner", [](Machine& m) { m.set_pixel(115, 107, 4); }, false},
        {"a pixel just outside", [](Machine& m) { m.set_pixel(116, 107, 4); }, true},
        {"a box over it", [](Machine& m) { m.fill_box(0, 90, 319, 101, 0); }, false},
        {"a line beside it", [](Machine& m) { m.draw_line(0, 99, 319, 99, 7); }, true},
        {"a print into its cells",
         [](Machine& m) {
             // Row 13, column 14, both counted from 1 in cells of 8 x 8 pixels: x 104 to 111, y 96
             // to 103, which overlaps the label's upper half.
             m.set_text_cursor(13, 14);
             m.print_text("x");
         },
         false},
        {"a print elsewhere",
         [](Machine& m) {
             m.set_text_cursor(1, 1);
             m.print_text("x");
         },
         true},
        {"a clear", [](Machine& m) { m.clear_screen(); }, false},
        {"a DAC write", [](Machine& m) { m.set_palette_attribute(9, 0); }, true},
        {"another label elsewhere", [](Machine& m) { draw_label(m, "CD", 9, 200); }, true},
        {"another label over it", [](Machine& m) { draw_label(m, "CD", 9, 108); }, false},
        {"its words wiped in colour 0", [](Machine& m) { draw_label(m, "AB", 0, 100); }, false},
    };
    // Each case gets a fresh machine, so one case's drawing can't drop the label of the next.
    for (const DropCase& c : cases) {
        TestMachine t;
        t.m.set_graphics_mode();
        draw_label(t.m);
        // Without this check, the cases that expect the label to go would also pass if it had
        // never been made.
        ASSERT_EQ(t.m.display().labels().size(), 1u);
        c.act(t.m);
        bool found = false;
        // Looked up by its words, not by the count, because the "CD" cases add a label of their
        // own.
        for (const Label& l : t.m.display().labels()) {
            found = found || l.words == "AB";
        }
        EXPECT_EQ(found, c.stays) << c.what;
    }
}

// Same words over an overlapping box merge, where different words would replace the label. The box
// becomes the union of x 100-115 and 104-119. The counts are of pixels drawn, not of pixels still
// visible: the second fill covers 12 x 8 = 96 pixels of colour 9, yet its count stays at 128.
TEST(DisplayLabels, TheSameWordsDrawnOverALabelGrowItAndAddTheirColours) {
    TestMachine t;
    t.m.set_graphics_mode();
    draw_label(t.m, "AB", 9, 100);
    draw_label(t.m, "AB", 12, 104);
    ASSERT_EQ(t.m.display().labels().size(), 1u);
    const Label& l = t.m.display().labels()[0];
    EXPECT_EQ(l.box, (PixelBox{100, 100, 119, 107}));
    ASSERT_EQ(l.colours.size(), 2u);
    // 16 x 8 pixels of each, drawn in turn; 12 was drawn as many times.
    EXPECT_EQ(l.colours[0].second, 128u);
    EXPECT_EQ(l.colours[1].second, 128u);
}

// Both halves are needed for a label: pixels without words leave none, and neither do words
// without pixels.
TEST(DisplayLabels, AScanOfNoPrintedTextOrOfNothingLeavesNoLabel) {
    TestMachine t;
    t.m.set_graphics_mode();
    draw_label(t.m, "", 9);
    t.m.display().begin_label("AB");
    t.m.display().end_label();
    EXPECT_TRUE(t.m.display().labels().empty());
}

// The arguments are x, y, width and height in pixels, then an optional colour. Seven cells of 8
// pixels make the width of 56. Without a colour both rows count, each trimmed and joined by one
// space; x 24 is the fourth cell, the "u".
TEST(DisplayLabels, PrintedWordsAreTheCellsOfTheScanColourTrimmed) {
    TestMachine t;
    t.m.set_graphics_mode();
    t.m.set_text_colour(16);
    t.m.print_line("  Vux  ");
    t.m.set_text_colour(15);
    t.m.print_line("other");
    const Display& d = t.m.display();
    EXPECT_EQ(d.printed_words(0, 0, 56, 8, 16), "Vux");
    EXPECT_EQ(d.printed_words(0, 0, 56, 16, 16), "Vux");
    EXPECT_EQ(d.printed_words(0, 0, 56, 16), "Vux other");
    EXPECT_EQ(d.printed_words(0, 8, 40, 8, 16), "");
    EXPECT_EQ(d.printed_words(24, 0, 8, 8, 16), "u");
}

TEST(TextEvents, ALabelIsSeenOnlyWhileOneOfItsColoursShowsThroughTheDac) {
    TestMachine t;
    t.m.set_graphics_mode();
    draw_label(t.m);
    EXPECT_EQ(shown_texts(t.m.display()).size(), 1u);
    t.m.set_palette_attribute(9, 0);  // black
    EXPECT_TRUE(shown_texts(t.m.display()).empty());
    // The label comes back without being redrawn: a DAC write hides it from the shown texts but
    // leaves it on the display.
    t.m.set_palette_attribute(9, 1);
    EXPECT_EQ(shown_texts(t.m.display()).size(), 1u);
    // The background's own colour never counts, whatever the DAC holds.
    t.m.set_palette_attribute(9, 0);
    t.m.set_palette_attribute(0, 63);
    EXPECT_TRUE(shown_texts(t.m.display()).empty());
}

// Rows 16 and 18 form one event despite the empty row between them. The event ends only when its
// last row is gone, and its times are those passed to the observing calls.
TEST(TextEvents, AMessagesRowsAreOneEventFromWhenTheyAppearToWhenTheyGo) {
    TestMachine t;
    t.m.set_graphics_mode();
    TextEvents events;
    t.m.set_text_colour(31);
    t.m.set_text_cursor(16, 5);
    t.m.print_line("first line");
    t.m.set_text_cursor(18, 5);  // the middle line empty
    t.m.print_line("third line");
    ASSERT_TRUE(events.observe(t.m.display(), 1.5));
    ASSERT_EQ(events.started().size(), 1u);
    EXPECT_EQ(events.started()[0].text(), "first line / third line");
    EXPECT_EQ(events.started()[0].start_s, 1.5);
    // Nothing new: no events.
    EXPECT_FALSE(events.observe(t.m.display(), 2.0));
    // Forty blanks from column 1 overwrite the whole row, including the text that began at column
    // 5.
    t.m.set_text_cursor(16, 1);
    t.m.print_line(std::string(40, ' '));
    EXPECT_FALSE(events.observe(t.m.display(), 3.0));  // one line is left
    t.m.set_text_cursor(18, 1);
    t.m.print_line(std::string(40, ' '));
    ASSERT_TRUE(events.observe(t.m.display(), 4.0));
    ASSERT_EQ(events.ended().size(), 1u);
    EXPECT_EQ(events.ended()[0].end_s, 4.0);
    EXPECT_TRUE(events.standing().empty());
}

// Rows 5 and 9 are too far apart to join. Row 10 touches row 9 but first appears in a later
// observation, so it starts its own event; the started list holds only what the latest call found.
TEST(TextEvents, RowsFarApartOrPrintedAtOtherTimesAreEventsOfTheirOwn) {
    TestMachine t;
    t.m.set_graphics_mode();
    TextEvents events;
    t.m.set_text_colour(26);
    t.m.set_text_cursor(5, 1);
    t.m.print_line("five");
    t.m.set_text_cursor(9, 1);
    t.m.print_line("nine");
    ASSERT_TRUE(events.observe(t.m.display(), 1.0));
    EXPECT_EQ(events.started().size(), 2u);
    t.m.set_text_cursor(10, 1);
    t.m.print_line("ten");
    ASSERT_TRUE(events.observe(t.m.display(), 2.0));
    ASSERT_EQ(events.started().size(), 1u);
    EXPECT_EQ(events.started()[0].text(), "ten");
    EXPECT_EQ(events.standing().size(), 3u);
}

TEST(TextEvents, TheClockRowIsToldByItsWordsOnlyWhenTheyChange) {
    TestMachine t;
    t.m.set_graphics_mode();
    TextEvents events;
    t.m.set_text_colour(196);
    t.m.set_text_cursor(10, 16);
    t.m.print_line(" 59 : 59 ");
    // The clock row counts from 0 and the cursor from 1, so row 9 here is the row printed at
    // cursor row 10.
    t.m.display().set_clock_row(9, minutes_left_words(59));
    ASSERT_TRUE(events.observe(t.m.display(), 1.0));
    ASSERT_EQ(events.started().size(), 1u);
    EXPECT_EQ(events.started()[0].kind, TextKind::clock);
    EXPECT_EQ(events.started()[0].text(), "59 minutes left");
    t.m.set_text_cursor(10, 16);
    t.m.print_line(" 59 : 58 ");
    EXPECT_FALSE(events.observe(t.m.display(), 2.0));
    // Changed digits alone gave no event; changed words end the old one and start its successor in
    // the same observation.
    t.m.display().set_clock_row(9, minutes_left_words(58));
    ASSERT_TRUE(events.observe(t.m.display(), 61.0));
    EXPECT_EQ(events.started()[0].text(), "58 minutes left");
    EXPECT_EQ(events.ended()[0].end_s, 61.0);
}

TEST(TextEvents, MinutesLeftInWords) {
    EXPECT_EQ(minutes_left_words(60), "60 minutes left");
    EXPECT_EQ(minutes_left_words(2), "2 minutes left");
    EXPECT_EQ(minutes_left_words(1), "1 minute left");
    EXPECT_EQ(minutes_left_words(0), "less than a minute left");
}

TEST(TextEvents, TheTextScreensRowsAreWordsAsUtf8) {
    TestMachine t;
    t.m.set_text_mode();
    t.m.print_line("You `JUST MIGHT' regret this!");
    // Code page 437 byte 0x9b must come out as U+00A2, which takes two bytes in UTF-8. The space
    // also ends the hex escape, which would otherwise take in the 5.
    t.m.print_line("\x9b 5");  // code page 437's cent sign
    TextEvents events;
    ASSERT_TRUE(events.observe(t.m.display(), 7.0));
    ASSERT_EQ(events.started().size(), 1u);
    EXPECT_EQ(events.started()[0].text(), "You `JUST MIGHT' regret this! / \u00a2 5");
}

}  // namespace
}  // namespace tw
