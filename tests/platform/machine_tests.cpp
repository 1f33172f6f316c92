/*
 * Drives an emulated machine through text, drawing, random numbers, keys, clock, bitmaps, program
 * end and error reports, and checks the state each call leaves behind. Text on the graphics screen
 * is checked from its pixels: glyph_at matches one cell against the font and row_text joins cells
 * into a string. Time is the machine's own tick count, moved on by waits and key polls, so
 * scripted keys arrive at repeatable ticks. Calls that end the program run inside expect_end,
 * which hands back the exit code and note. Tests that draw or read pixels must first call
 * set_graphics_mode.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/font.h"
#include "platform/machine.h"

namespace tw {
namespace {

using test::expect_end;
using test::TestMachine;

// The character in a graphics text cell, found by matching its pixels
// against the font (lit pixels are those of `colour`).
int glyph_at(const Machine& m, int row, int column, int colour) {
    Glyph g{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Rows and columns count from 1 and pixels from 0: row 3, column 35 covers x 272 to
            // 279 and y 16 to 23.
            const int px = m.read_pixel((column - 1) * 8 + x, (row - 1) * 8 + y);
            if (px == colour) {
                // The leftmost pixel is the top bit of the row's byte: x = 0 sets 0x80, x = 7 sets
                // 0x01.
                g[y] |= static_cast<std::uint8_t>(0x80 >> x);
            } else if (px != 0) {
                // A pixel neither in the asked colour nor 0 means the cell does not hold a glyph
                // of that colour on a cleared background.
                return -1;
            }
        }
    }
    // From the space on, so that a blank cell reads as a space.
    for (int i = 0; i < 256; ++i) {
        // Still covers all 256 codes: i = 0 gives 32, 223 gives 255, and 224 wraps round to 0.
        const int c = (32 + i) % 256;
        if (font8x8()[c] == g) {
            return c;
        }
    }
    return -1;
}

// A cell that matches no glyph comes out as '?', so a wrong colour or a leftover background shows
// up in the compared string.
std::string row_text(const Machine& m, int row, int from, int count, int colour) {
    std::string s;
    for (int c = from; c < from + count; ++c) {
        const int ch = glyph_at(m, row, c, colour);
        s += ch < 0 ? '?' : static_cast<char>(ch);
    }
    return s;
}

TEST(NumberForm, BlankOrMinusDigitsBlank) {
    // A number that is not negative has a blank where the minus would stand, and a blank follows
    // the digits. A zero before the point is dropped, so 0.5 gives " .5 ".
    const std::vector<std::pair<double, std::string>> cases = {
        {59, " 59 "},  {0, " 0 "},        {-5, "-5 "},          {60, " 60 "},
        {0.5, " .5 "}, {-2.25, "-2.25 "}, {123456, " 123456 "},
    };
    for (const auto& [v, s] : cases) {
        EXPECT_EQ(number_form(v), s) << v;
    }
}

TEST(Text, GlyphsInTheTextColourOnColourZero) {
    TestMachine t;
    t.m.set_graphics_mode();
    // Paints the row first, so the test also shows that printing clears the cell behind the glyph:
    // any 99 left there would make glyph_at give -1.
    t.m.fill_box(0, 0, 319, 7, 99);
    t.m.set_text_colour(44);
    t.m.print_text("Az");
    EXPECT_EQ(row_text(t.m, 1, 1, 2, 44), "Az");
    EXPECT_EQ(t.m.read_pixel(16, 0), 99);  // the third cell is untouched
    EXPECT_EQ(t.m.cursor_column(), 3);
}

TEST(Text, ColoursKeepTheirLowEightBitsWhenDrawing) {
    TestMachine t;
    t.m.set_graphics_mode();
    // 256 + 7 is 263, whose low byte is 7; the -1 of the line below has all bits set, so its low
    // byte is 255.
    t.m.set_pixel(1, 1, 256 + 7);
    t.m.draw_line(0, 5, 3, 5, -1);
    EXPECT_EQ(t.m.read_pixel(1, 1), 7);
    EXPECT_EQ(t.m.read_pixel(2, 5), 255);
}

TEST(Text, AnItemTooLongForTheRestOfTheRowStartsOnTheNextRow) {
    TestMachine t;
    t.m.set_graphics_mode();
    t.m.set_text_cursor(3, 35);
    t.m.print_text("abcdefgh");  // 8 characters, 6 cells left
    EXPECT_EQ(t.m.cursor_row(), 4);
    // No text colour was set, so this also fixes 15 as the colour text has after entering graphics
    // mode.
    EXPECT_EQ(row_text(t.m, 4, 1, 8, 15), "abcdefgh");
    EXPECT_EQ(glyph_at(t.m, 3, 35, 15), ' ');  // nothing was printed on row 3
}

TEST(Text, AnItemLongerThanARowWrapsFromColumnOne) {
    TestMachine t;
    t.m.set_graphics_mode();
    t.m.set_text_cursor(2, 1);
    // Starting in column 1, the item has nowhere better to go: 40 characters fill row 2 and 5 go
    // on row 3, leaving the cursor in column 6.
    t.m.print_text(std::string(45, 'x'));
    EXPECT_EQ(t.m.cursor_row(), 3);
    EXPECT_EQ(t.m.cursor_column(), 6);
}

TEST(Text, FortyCharactersAndTheLineEndTakeOneRow) {
    TestMachine t;
    t.m.set_graphics_mode();
    t.m.set_text_cursor(16, 1);
    // A full row must not move the cursor down before the line end does. If both moved it, three
    // lines would take six rows and end on row 22, not 19.
    for (int i = 0; i < 3; ++i) {
        t.m.print_line(std::string(40, ' '));
    }
    EXPECT_EQ(t.m.cursor_row(), 19);
    EXPECT_EQ(t.m.cursor_column(), 1);
}

TEST(Text, NumbersUseTheNumberFormAndTheRowAloneKeepsTheColumn) {
    TestMachine t;
    t.m.set_graphics_mode();
    t.m.set_text_cursor(10, 16);
    // The pieces join as " 59 ", ":" and " 5 ", eight cells from column 16 on.
    t.m.print_text(59.0);
    t.m.print_text(":");
    t.m.print_line(5);
    EXPECT_EQ(row_text(t.m, 10, 16, 8, 15), " 59 : 5 ");
    EXPECT_EQ(t.m.cursor_row(), 11);
    // The line end left the cursor in column 1, and giving a row alone leaves it there.
    t.m.set_text_cursor(20);
    EXPECT_EQ(t.m.cursor_column(), 1);
}

TEST(Text, PrintingPastRow25ScrollsTheScreenUp) {
    TestMachine t;
    t.m.set_graphics_mode();
    t.m.set_text_cursor(25, 1);
    // The line end would put the cursor on row 26, so the screen moves up one row instead: the q
    // goes to row 24 and the cursor stays on 25.
    t.m.print_line("q");
    EXPECT_EQ(t.m.cursor_row(), 25);
    EXPECT_EQ(glyph_at(t.m, 24, 1, 15), 'q');
}

TEST(Text, OffGridCursorsAndColoursAreIllegalFunctionCalls) {
    TestMachine t;
    t.m.set_graphics_mode();
    // Gives the error's code, or -1 when the call is accepted. An exception of another type is not
    // caught here and fails the test.
    auto code_of = [](auto f) {
        try {
            f();
        } catch (const RunTimeError& e) {
            return static_cast<int>(e.code());
        }
        return -1;
    };
    const int illegal = static_cast<int>(ErrorCode::illegal_function_call);
    EXPECT_EQ(code_of([&] { t.m.set_text_cursor(16, 0); }), illegal);
    EXPECT_EQ(code_of([&] { t.m.set_text_cursor(16, 41); }), illegal);
    EXPECT_EQ(code_of([&] { t.m.set_text_cursor(26); }), illegal);
    EXPECT_EQ(code_of([&] { t.m.set_text_cursor(0, 1); }), illegal);
    EXPECT_EQ(code_of([&] { t.m.set_text_colour(256); }), illegal);
    EXPECT_EQ(code_of([&] { t.m.set_text_colour(-1); }), illegal);
    // The last cell of the grid is still allowed; the refused calls above lie just outside it.
    EXPECT_EQ(code_of([&] { t.m.set_text_cursor(25, 40); }), -1);
    t.m.set_text_mode();
    // Text mode has 80 columns, so a column far past the graphics limit of 40 is accepted.
    EXPECT_EQ(code_of([&] { t.m.set_text_cursor(1, 80); }), -1);
}

TEST(Drawing, RealCoordinatesRoundHalfToEven) {
    // Ties go to the even row: 2.5 to 2, but 3.5 to 4. Adding a half and cutting would send 2.5 to
    // 3.
    const std::vector<std::pair<double, int>> cases = {
        {2.5, 2}, {3.5, 4}, {-0.5, 0}, {0.49, 0}, {1.51, 2}, {100.5, 100}, {101.5, 102},
    };
    for (const auto& [y, row] : cases) {
        // A fresh machine for each case, since 2.5 and 1.51 both land on row 2 and a pixel left
        // from the first would hide a miss in the second.
        TestMachine t;
        t.m.set_graphics_mode();
        t.m.set_pixel(10, y, 5);
        EXPECT_EQ(t.m.read_pixel(10, row), 5) << y;
    }
}

TEST(Drawing, OffScreenPixelsAreSkippedAndReadAsMinusOne) {
    TestMachine t;
    t.m.set_graphics_mode();
    t.m.set_pixel(-1, 0, 5);
    t.m.set_pixel(320, 0, 5);
    // The left edge, at x = -10, falls off the screen. Clipping must drop it, not move it to x =
    // 0, which is why the inside is checked as well.
    t.m.draw_box(-10, 189, 10, 199, 9);
    // What remains of this box is x 310 to 319 and y 190 to 199.
    t.m.fill_box(310, 190, 400, 300, 3);
    EXPECT_EQ(t.m.read_pixel(-1, 0), -1);
    EXPECT_EQ(t.m.read_pixel(0, 200), -1);
    EXPECT_EQ(t.m.read_pixel(10, 195), 9);  // the right edge
    EXPECT_EQ(t.m.read_pixel(0, 189), 9);   // the top edge, clipped at x = 0
    EXPECT_EQ(t.m.read_pixel(5, 195), 0);   // the inside of an outline
    EXPECT_EQ(t.m.read_pixel(319, 199), 3);
    EXPECT_EQ(t.m.read_pixel(0, 0), 0);
}

TEST(Drawing, LinesIncludeBothEndsAndBoxesTakeCornersInAnyOrder) {
    TestMachine t;
    t.m.set_graphics_mode();
    t.m.draw_line(30, 23, 33, 23, 16);
    for (int x = 30; x <= 33; ++x) {
        EXPECT_EQ(t.m.read_pixel(x, 23), 16);
    }
    EXPECT_EQ(t.m.read_pixel(34, 23), 0);
    // Given from the bottom right corner to the top left. Both corners belong to the box, so it is
    // 4 wide and 3 high, 12 pixels.
    t.m.fill_box(53, 52, 50, 50, 7);
    int lit = 0;
    // Looks at a margin of at least two pixels round the box, so one drawn too large is counted
    // too.
    for (int y = 48; y < 56; ++y) {
        for (int x = 48; x < 56; ++x) {
            lit += t.m.read_pixel(x, y) == 7;
        }
    }
    EXPECT_EQ(lit, 12);
}

TEST(Random, TheGeneratorStartsFrom327680) {
    TestMachine t;
    const std::vector<std::uint32_t> expected = {11837123, 8949370, 9722709, 4858052, 5065847};
    for (const auto s : expected) {
        // Exact comparison works here: a whole number below 2^24 fits a float without rounding,
        // and dividing by 2^24 changes just the exponent.
        EXPECT_EQ(t.m.random_unit(), static_cast<float>(s) / 16777216.0f);
    }
}

TEST(Random, SeedingReplacesTheMiddleBitsOnly) {
    // Two generators in the same state seeded alike run alike; a different
    // seed gives a different run.
    TestMachine a;
    TestMachine b;
    a.m.seed_random(43200.05f);
    b.m.seed_random(43200.05f);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.m.random_unit(), b.m.random_unit());
    }
    TestMachine c;
    c.m.seed_random(43200.11f);
    // By now a has drawn five numbers and c none, so the state bits the seed leaves alone differ
    // and the same seed gives different runs.
    a.m.seed_random(43200.11f);
    EXPECT_NE(c.m.random_unit(), a.m.random_unit());
    // As on the PC, reseeding with the same value does not by itself repeat
    // a run: the low 8 bits of the state carry on.
    TestMachine d;
    d.m.seed_random(7);
    const float first = d.m.random_unit();
    d.m.seed_random(7);
    EXPECT_NE(d.m.random_unit(), first);
}

TEST(Random, SkippingMovesOnAsThatManyDraws) {
    // The counts run from no skip at all to 2^24 and just past it, the number of different values
    // a 24-bit state can hold, where a shortcut for large counts is most easily wrong.
    for (const std::int64_t count : {0, 1, 2, 7, 1000, 58'600, 1 << 24, (1 << 24) + 3}) {
        TestMachine drawn;
        TestMachine skipped;
        drawn.m.seed_random(43200.05f);
        skipped.m.seed_random(43200.05f);
        // Drawing one by one is the reference for skip_random; the largest counts make this loop
        // run over 16 million times.
        for (std::int64_t i = 0; i < count; ++i) {
            drawn.m.random_unit();
        }
        skipped.m.skip_random(count);
        EXPECT_EQ(skipped.m.random_unit(), drawn.m.random_unit()) << count;
    }
}

TEST(Keys, TheBufferHoldsFifteenKeysAndDropsFurtherOnes) {
    std::vector<ScriptedKey> keys;
    // All twenty, 'a' to 't', are due at time 0 and so compete for the buffer before the first
    // poll; 'a' to 'o' get in.
    for (int i = 0; i < 20; ++i) {
        keys.push_back({0, char_key(static_cast<std::uint8_t>('a' + i))});
    }
    TestMachine t(test::with_keys(keys));
    EXPECT_EQ(t.m.keys_waiting(), 15u);
    std::string got;
    // An empty text means no key is waiting, so the loop drains the buffer, oldest key first.
    for (KeyText k = t.m.poll_key(); !k.empty(); k = t.m.poll_key()) {
        got += k;
    }
    EXPECT_EQ(got, "abcdefghijklmno");
}

// Polling has to move the clock itself. Otherwise a loop that does nothing but poll, like the one
// in the next test, would stand at the same tick and its key would not come.
TEST(Keys, PollKeyOnAnUnchangedClockLetsOneTickPass) {
    TestMachine t;
    const std::int64_t start = t.m.ticks();
    EXPECT_EQ(t.m.poll_key(), "");
    EXPECT_EQ(t.m.ticks(), start);  // the first poll finds the clock new
    EXPECT_EQ(t.m.poll_key(), "");
    EXPECT_EQ(t.m.ticks(), start + 1);
    EXPECT_EQ(t.m.poll_key(), "");
    EXPECT_EQ(t.m.ticks(), start + 2);
}

TEST(Keys, ScriptedKeysArriveWhenTheClockReachesTheirTime) {
    TestMachine t(test::with_keys({{1.0, extended_key(pc_code::alt_2)}}));
    int polls = 0;
    KeyText k;
    while ((k = t.m.poll_key()).empty()) {
        ++polls;
    }
    EXPECT_EQ(k, extended_key(121));
    EXPECT_GE(t.m.show_time_s(), 1.0);
    // One tick earlier the key was not yet due, so it arrived on the first tick possible.
    EXPECT_LT(t.m.show_time_s() - kTickSeconds, 1.0);
    // The first empty poll is at tick 0 and the later ones each let a tick pass, so ticks 0 to 18
    // give 19 empty polls and the key comes at tick 19.
    EXPECT_EQ(polls, 19);  // 1 s is the 19th tick after the start
}

TEST(Keys, WaitKeyGivesAnExtendedKeyAsZeroThenItsCode) {
    // One extended key takes two calls to read, 0 and then 59, so these two keys answer three
    // calls.
    TestMachine t(test::with_keys({{0, extended_key(59)}, {0.5, char_key('x')}}));
    EXPECT_EQ(t.m.wait_key(), 0);
    EXPECT_EQ(t.m.wait_key(), 59);
    EXPECT_EQ(t.m.wait_key(), 'x');
    EXPECT_NEAR(t.m.show_time_s(), 0.5, kTickSeconds);
    // With the script used up no key can come, so the wait ends the program normally, with a note
    // saying why, and does not hang.
    const ProgramEnd end = expect_end([&] { t.m.wait_key(); });
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_NE(end.note.find("waits for a key"), std::string::npos);
}

// A headless front end that notes when the show says it waits for a key,
// and whether it was waiting at each frame it was shown.
class KeyWaitFrontEnd final : public FrontEnd {
public:
    // Records the flag as it stands at this moment, so a frame counts as waiting only if
    // set_waiting_for_key(true) came before it.
    void present(const Display&) override { frames_waiting.push_back(waiting); }
    // Nothing to feed in: the keys of these tests come from the script.
    void pump(InputSink&) override {}
    void wait_for_input(double) override {}
    void set_waiting_for_key(bool w) override {
        waiting = w;
        changes.push_back(w);
    }
    bool waiting = false;
    std::vector<bool> changes;
    std::vector<bool> frames_waiting;
};

TEST(Keys, TheFrontEndKnowsWhileTheShowWaitsForAKey) {
    auto owned = std::make_unique<KeyWaitFrontEnd>();
    // Taken before the pointer is moved into the machine, which owns the front end from then on;
    // the reference is good as long as t lives.
    KeyWaitFrontEnd& fe = *owned;
    TestMachine t(test::with_keys({{0.5, extended_key(59)}}), test::kNoon_s, std::move(owned));
    t.m.timed_wait(t.m.clock_seconds(), 0.2f, WaitTest::greater);
    t.m.poll_key();
    EXPECT_TRUE(fe.changes.empty()) << "a timed wait or a poll is no wait for a key";
    // Drops the frames of the timed wait and the poll, so that front() below is the first frame of
    // wait_key.
    fe.frames_waiting.clear();
    EXPECT_EQ(t.m.wait_key(), 0);
    EXPECT_EQ(fe.changes, (std::vector<bool>{true, false}));
    ASSERT_FALSE(fe.frames_waiting.empty());
    EXPECT_EQ(fe.frames_waiting.front(), true) << "the frames of the wait are shown waiting";
    // The extended code that follows is no wait.
    EXPECT_EQ(t.m.wait_key(), 59);
    EXPECT_EQ(fe.changes.size(), 2u);
    // A wait that ends the program (no key is left to come) says so too.
    expect_end([&] { t.m.wait_key(); });
    EXPECT_EQ(fe.changes, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(fe.waiting);
}

TEST(Clock, MovesInTicksAndKeepsHundredths) {
    EXPECT_FLOAT_EQ(seconds_for_tick(0), 0.0f);
    EXPECT_FLOAT_EQ(seconds_for_tick(1), 0.05f);
    EXPECT_FLOAT_EQ(seconds_for_tick(2), 0.10f);
    // Hundredths are cut, not rounded: 18 ticks are about 0.989 s and read as 0.98.
    EXPECT_FLOAT_EQ(seconds_for_tick(18), 0.98f);
    // The two checks together pin down the first tick that reaches noon: this one has, the one
    // before has not.
    const std::int64_t noon = tick_at_or_after(43200.0);
    EXPECT_GE(seconds_for_tick(noon), 43200.0f);
    EXPECT_LT(seconds_for_tick(noon - 1), 43200.0f);
    // It does not fall back after midnight.
    EXPECT_GT(seconds_for_tick(kTicksPerDay + 20), 86400.0f);
}

TEST(Clock, TimedWaitsEndOnTheTickARealPcEndsThemOn) {
    struct Case {
        float threshold_s;
        WaitTest test;
        int ticks;
    };
    // The tests see time in whole ticks of about 0.055 s. For more than 5 s, 91 ticks give 4.998
    // s, too little, so the wait ends on tick 92; at least 0 s already holds and takes none.
    const std::vector<Case> cases = {
        {0.01f, WaitTest::greater, 1}, {0.02f, WaitTest::at_least, 1},
        {0.05f, WaitTest::greater, 1}, {5.0f, WaitTest::greater, 92},
        {0.0f, WaitTest::at_least, 0},
    };
    for (const auto& c : cases) {
        TestMachine t({}, 43200.0);
        const std::int64_t start = t.m.ticks();
        const float mark = t.m.clock_seconds();
        t.m.timed_wait(mark, c.threshold_s, c.test);
        const float waited = t.m.clock_seconds() - mark;
        EXPECT_TRUE(c.test == WaitTest::greater ? waited > c.threshold_s : waited >= c.threshold_s);
        // One tick earlier the test would not have passed yet.
        if (c.ticks > 0) {
            const float before = seconds_for_tick(t.m.ticks() - 1) - mark;
            EXPECT_FALSE(c.test == WaitTest::greater ? before > c.threshold_s
                                                     : before >= c.threshold_s);
        }
        if (c.threshold_s != 0.05f) {  // 0.05 may take two ticks, by the hundredths
            EXPECT_EQ(t.m.ticks() - start, c.ticks) << c.threshold_s;
        }
    }
}

// The wait compares the clock with a mark taken before midnight. If the clock fell back to 0
// there, the difference would turn negative and the wait would not end after its second.
TEST(Clock, AWaitRunsStraightAcrossMidnight) {
    TestMachine t({}, 86399.9);
    const float mark = t.m.clock_seconds();
    t.m.timed_wait(mark, 1.0f, WaitTest::greater);
    EXPECT_GT(t.m.clock_seconds(), 86400.9f);
}

TEST(CommandTail, DropsLeadingBlanksAndRaisesSmallLetters) {
    // Blanks at the end stay, letters outside a to z such as the byte E9 are left as they are, and
    // a carriage return ends the tail.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"   seven owls", "SEVEN OWLS"},
        {"Seven Owls  ", "SEVEN OWLS  "},
        {"\xe9t\xe9", "\xe9T\xe9"},
        {"abc\rdef", "ABC"},
    };
    for (const auto& [line, tail] : cases) {
        MachineConfig config;
        config.command_line = line;
        TestMachine t(config);
        EXPECT_EQ(t.m.command_tail(), tail);
    }
}

TEST(Bitmaps, CaptureUsesTheWidthTimesEightLayout) {
    TestMachine t;
    t.m.set_graphics_mode();
    t.m.set_pixel(10, 20, 7);
    t.m.set_pixel(12, 21, 9);
    // Filled with ones, so that the zeros expected from black pixels must really have been
    // written.
    std::vector<std::uint16_t> buffer(8, 0xFFFF);
    t.m.capture_block(12, 21, 10, 20, buffer);
    // The first word holds the width times 8, 3 * 8 = 24, and the second the height in rows. Pixel
    // bytes follow without padding between rows: 7 0 0, then 0 0 9, which makes the words 0x0007,
    // 0x0000 and 0x0900.
    EXPECT_EQ(buffer[0], 24);  // 3 pixels wide
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(buffer[2], 0x0007);  // 7 then 0, little-endian
    EXPECT_EQ(buffer[4], 0x0900);  // row 2: 0, 0 | 9 ...
}

TEST(Bitmaps, TheFivePasteActions) {
    struct Case {
        Machine::PasteAction action;
        int result;
    };
    // Chosen so that the five results all differ: or gives 238, and 36, not 153, copy 102 and xor
    // 202. No action can pass for another.
    const std::uint8_t screen = 0b1010'1100;
    const std::uint8_t stored = 0b0110'0110;
    const std::vector<Case> cases = {
        {Machine::PasteAction::bit_or, screen | stored},
        {Machine::PasteAction::bit_and, screen & stored},
        {Machine::PasteAction::bit_not, static_cast<std::uint8_t>(~stored)},
        {Machine::PasteAction::copy, stored},
        {Machine::PasteAction::bit_xor, screen ^ stored},
    };
    for (const auto& c : cases) {
        TestMachine t;
        t.m.set_graphics_mode();
        t.m.set_pixel(0, 0, stored);
        // Two words of header and one byte of pixel need three words; a buffer larger than the
        // block is accepted.
        std::vector<std::uint16_t> buffer(4);
        t.m.capture_block(0, 0, 0, 0, buffer);
        t.m.set_pixel(100, 50, screen);
        t.m.paste_block(100, 50, buffer, c.action);
        EXPECT_EQ(t.m.read_pixel(100, 50), c.result) << static_cast<int>(c.action);
    }
}

TEST(Bitmaps, TooSmallBuffersAndOffScreenBlocksAreIllegalFunctionCalls) {
    TestMachine t;
    t.m.set_graphics_mode();
    std::vector<std::uint16_t> small(961);  // 1922 bytes, 2 short of 240 x 8
    EXPECT_THROW(t.m.capture_block(0, 0, 239, 7, small), RunTimeError);
    // 240 * 8 pixels and 4 bytes of header are 1924 bytes, exactly 962 words.
    std::vector<std::uint16_t> enough(962);
    EXPECT_NO_THROW(t.m.capture_block(0, 0, 239, 7, enough));
    // Column 320 is one past the edge. Unlike pixels and boxes, blocks are refused, not clipped.
    EXPECT_THROW(t.m.capture_block(300, 0, 320, 7, enough), RunTimeError);
    EXPECT_THROW(t.m.capture_block(-1, 0, 10, 7, enough), RunTimeError);
    // The 240 by 8 block just fits here, ending on pixel 319, 199; starting one further right or
    // down, as below, is an error.
    EXPECT_NO_THROW(t.m.paste_block(80, 192, enough, Machine::PasteAction::bit_or));
    EXPECT_THROW(t.m.paste_block(81, 0, enough, Machine::PasteAction::bit_or), RunTimeError);
    EXPECT_THROW(t.m.paste_block(0, 193, enough, Machine::PasteAction::bit_or), RunTimeError);
    EXPECT_THROW(t.m.paste_block(-1, 0, enough, Machine::PasteAction::copy), RunTimeError);
}

TEST(EndProgram, RestoresTheTextScreenItStartedFrom) {
    TestMachine t;
    t.m.set_graphics_mode();
    const ProgramEnd end = expect_end([&] { t.m.end_program(); });
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(t.m.display().mode(), DisplayMode::text);
    // The graphics picture is gone and the restored text screen is blank.
    EXPECT_EQ(t.m.display().text_row(0), "");
}

TEST(EndProgram, LeavesATextScreenAsItIs) {
    TestMachine t;
    t.m.set_graphics_mode();
    t.m.set_text_mode();
    // Printed after the switch back to text, so this line must survive the end of the program.
    t.m.print_line("Quitting so soon?");
    expect_end([&] { t.m.end_program(); });
    EXPECT_EQ(t.m.display().text_row(0), "Quitting so soon?");
}

TEST(ErrorReport, IsDrawnAtTheCursorAndAwaitsAKeyThenFailsTheRun) {
    TestMachine t(test::with_keys({{0, char_key('a')}, {2, char_key(' ')}}));
    t.m.set_graphics_mode();
    t.m.set_text_cursor(5, 1);
    t.m.print_text("x");
    const ProgramEnd end = expect_end([&] {
        t.m.report_error(RunTimeError(ErrorCode::illegal_function_call, ErrorSite::text_cursor));
    });
    EXPECT_EQ(end.exit_code, 1);
    EXPECT_EQ(end.note,
              "thornwhistle: Illegal function call in module THORNWHI at address 0F2A:0112");
    // The waiting 'a' was discarded; the space typed at 2 s was awaited.
    EXPECT_GE(t.m.show_time_s(), 2.0);
    EXPECT_EQ(t.m.display().mode(), DisplayMode::text);
}

TEST(ErrorReport, TextFollowsTheReportLayout) {
    // On the text screen the report stays where it was drawn.
    TestMachine t(test::with_keys({{1, char_key(' ')}}));
    t.m.set_text_mode();
    t.m.set_text_cursor(5, 1);
    t.m.print_text("x");
    expect_end([&] {
        // The address in the report follows from the error site: seek_file here gives another one
        // than text_cursor in the test before.
        t.m.report_error(RunTimeError(ErrorCode::bad_record_number, ErrorSite::seek_file));
    });
    EXPECT_EQ(t.m.display().text_row(4), "x");
    // The x left the cursor in the middle of row 5, so the report begins on the next row. Text
    // rows count from 0, which makes that row 5 here. The program name that starts the note is not
    // part of the screen text.
    EXPECT_EQ(t.m.display().text_row(5),
              "Bad record number in module THORNWHI at address 0F2A:0410");
    EXPECT_EQ(t.m.display().text_row(6), "Hit any key to return to system");
}

}  // namespace
}  // namespace tw
