#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/terminal/terminal_keys.h"
#include "frontends/terminal/terminal_query.h"

namespace tw {
namespace {

using G = TerminalGraphics;

// Answers to terminal_query(), captured from the terminals under Xvfb, with
// what the front end makes of them (cell size from the reply alone; the
// window size's pixels are tried first by the front end).
struct DetectCase {
    const char* name;
    std::string answer;
    G from_environment;
    G expected;
    int cell_width_px = 0;
    int cell_height_px = 0;
    int sixel_registers = 0;
    int sixel_width_px = 0;  // the largest sixel geometry answered
    int sixel_height_px = 0;
};

void PrintTo(const DetectCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<DetectCase> kCaptured = {
    {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;18;9t\x1b[?62;c", G::symbols, G::kitty, 9, 18},
    {"mlterm", "\x1b[6;19;10t\x1b[?1;3;0S\x1b[?63;1;2;3;4;6;7;15;18;22;29c", G::symbols, G::sixel,
     10, 19},
    {"xterm_vt340", "\x1b[?63;1;2;4;6;9;15;16;22;28c", G::symbols, G::sixel},
    {"xterm_vt340_window_ops", "\x1b[6;13;6t\x1b[?63;1;2;4;6;9;15;16;22;28c", G::symbols, G::sixel,
     6, 13},
    {"xterm", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", G::symbols, G::symbols},
    // A multiplexer inside kitty inherits KITTY_WINDOW_ID but passes no
    // images: its answer wins over the environment.
    {"tmux_in_kitty", "\x1b[?1;2c", G::kitty, G::symbols},
    {"screen", "\x1b[?1;2c", G::sixel, G::symbols},
    {"sixel_registers", "\x1b[?1;0;256S\x1b[?62;4c", G::symbols, G::sixel, 0, 0, 256},
    {"kitty_refuses", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", G::kitty, G::symbols},
    // No answer at all: the environment decides.
    {"silent", "", G::kitty, G::kitty},
    // Answers to the three-parameter XTSMGRAPHICS round (registers, sixel
    // geometry now, and at most). xterm -ti vt340 at 80x24 (6x13 cells):
    // now is cut to its window, at most is its maxGraphicSize.
    {"xterm_vt340_80x24_geometry",
     "\x1b[?1;0;1024S\x1b[?2;0;480;312S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c",
     G::symbols, G::sixel, 0, 0, 1024, 1000, 1000},
    {"xterm_vt340_200x60_geometry",
     "\x1b[?1;0;1024S\x1b[?2;0;1000;780S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c",
     G::symbols, G::sixel, 0, 0, 1024, 1000, 1000},
    // mlterm 3.9 answers the registers and fails the geometry (naming item 1).
    {"mlterm_geometry",
     "\x1b[6;19;10t\x1b[?1;0;1024S\x1b[?1;3;0S\x1b[?1;3;0S\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
     G::symbols, G::sixel, 10, 19, 1024},
    // xterm without sixel fails all three; "CSI ? 2 ; 3 S" is not Alt+F4.
    {"xterm_geometry", "\x1b[?1;3S\x1b[?2;3S\x1b[?2;3S\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     G::symbols, G::symbols},
};

class Detection : public testing::TestWithParam<DetectCase> {};

// Fed whole, byte by byte and cut at every place, among typed keys: the
// replies are found and the keys come out as they went in.
TEST_P(Detection, CapturedAnswers) {
    const DetectCase& c = GetParam();
    const std::string typed = "a\x1b[1;5P" + c.answer +
                              "\x1b"
                              "7q";
    for (std::size_t cut = 0; cut <= typed.size(); ++cut) {
        TerminalReplyFilter filter;
        std::string keys;
        filter.feed(std::string_view(typed).substr(0, cut), keys);
        filter.feed(std::string_view(typed).substr(cut), keys);
        EXPECT_FALSE(filter.pending()) << "cut at " << cut;
        EXPECT_EQ(keys,
                  "a\x1b[1;5P\x1b"
                  "7q")
            << "cut at " << cut;
        const TerminalReplies& r = filter.replies();
        EXPECT_EQ(r.answered, !c.answer.empty());
        EXPECT_EQ(r.cell_width_px, c.cell_width_px);
        EXPECT_EQ(r.cell_height_px, c.cell_height_px);
        EXPECT_EQ(r.sixel_registers, c.sixel_registers);
        EXPECT_EQ(r.sixel_width_px, c.sixel_width_px);
        EXPECT_EQ(r.sixel_height_px, c.sixel_height_px);
        EXPECT_EQ(choose_graphics(TerminalGraphicsChoice::automatic, r, c.from_environment, true),
                  c.expected)
            << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Detection, testing::ValuesIn(kCaptured),
                         [](const auto& info) { return std::string(info.param.name); });

// Replies no terminal gives, from anything that writes to the tty: each
// out-of-range number is ignored as if the terminal had not told it, and
// the picture is then made as for a terminal that did not say.
TEST(Detection, RepliesOutOfRangeAreIgnored) {
    struct Case {
        const char* reply;
        int cell_width_px, cell_height_px, sixel_registers;
    };
    const Case cases[] = {
        {"\x1b[6;99999;99999t", 0, 0, 0},  {"\x1b[6;2147483647;1t", 0, 0, 0},
        {"\x1b[6;1;2147483647t", 0, 0, 0}, {"\x1b[6;99999999999;8t", 0, 0, 0},  // past an int
        {"\x1b[6;65;8t", 0, 0, 0},         {"\x1b[6;16;0t", 0, 0, 0},
        {"\x1b[6;64;64t", 64, 64, 0},      {"\x1b[6;1;1t", 1, 1, 0},
        {"\x1b[?1;0;65537S", 0, 0, 0},     {"\x1b[?1;0;2147483647S", 0, 0, 0},
        {"\x1b[?1;0;0S", 0, 0, 0},         {"\x1b[?1;0;65536S", 0, 0, 65536},
    };
    for (const Case& c : cases) {
        TerminalReplyFilter filter;
        std::string keys;
        filter.feed(std::string(c.reply) + "\x1b[?62;4c", keys);
        EXPECT_EQ(keys, "") << c.reply + 1;
        const TerminalReplies& r = filter.replies();
        EXPECT_EQ(r.cell_width_px, c.cell_width_px) << c.reply + 1;
        EXPECT_EQ(r.cell_height_px, c.cell_height_px) << c.reply + 1;
        EXPECT_EQ(r.sixel_registers, c.sixel_registers) << c.reply + 1;
        const bool cell_known = r.cell_width_px > 0;
        EXPECT_EQ(choose_graphics(TerminalGraphicsChoice::automatic, r, G::symbols, cell_known),
                  cell_known ? G::sixel : G::symbols)
            << c.reply + 1;
    }
}

// The largest sixel image a terminal offers (XTSMGRAPHICS item 2) is taken
// only within the largest window a terminal may have.
TEST(Detection, SixelGeometriesOutOfRangeAreIgnored) {
    const std::pair<const char*, int> cases[] = {
        {"\x1b[?2;0;1000;1000S", 1000},     {"\x1b[?2;0;16384;16384S", 16384},
        {"\x1b[?2;0;16385;1000S", 0},       {"\x1b[?2;0;1000;2147483647S", 0},
        {"\x1b[?2;0;99999999999;1000S", 0},
    };
    for (const auto& [reply, width_px] : cases) {
        TerminalReplyFilter filter;
        std::string keys;
        filter.feed(reply, keys);
        EXPECT_EQ(keys, "") << reply + 1;
        EXPECT_EQ(filter.replies().sixel_width_px, width_px) << reply + 1;
    }
}

// The driver's window size (TIOCGWINSZ) is bounded the same way: a grid out
// of range is taken as 80x24, pixels out of range give no cell size.
TEST(Detection, WindowSizesOutOfRangeAreIgnored) {
    struct Case {
        int columns, rows, width_px, height_px;
        int expected_columns, expected_rows, cell_width_px, cell_height_px;
    };
    const Case cases[] = {
        {80, 24, 800, 480, 80, 24, 10, 20},
        {80, 24, 0, 0, 80, 24, 0, 0},
        {1, 2, 65535, 65535, 1, 2, 0, 0},  // a cell of 65535x32767
        {256, 256, 16384, 16384, 256, 256, 64, 64},
        {80, 24, 16385, 480, 80, 24, 0, 0},  // a window too wide
        {80, 24, 16384, 480, 80, 24, 0, 0},  // cells of 204 pixels
        {80, 24, 40, 480, 80, 24, 0, 0},     // cells of no pixel
        {65535, 65535, 0, 0, 80, 24, 0, 0},
        {4096, 4096, 16384, 16384, 4096, 4096, 4, 4},
        {4097, 24, 0, 0, 80, 24, 0, 0},
        {0, 0, 0, 0, 80, 24, 0, 0},
    };
    for (const Case& c : cases) {
        const TerminalSize size = terminal_size_from(c.columns, c.rows, c.width_px, c.height_px);
        const std::string name = std::to_string(c.columns) + "x" + std::to_string(c.rows) + " in " +
                                 std::to_string(c.width_px) + "x" + std::to_string(c.height_px);
        EXPECT_EQ(size.columns, c.expected_columns) << name;
        EXPECT_EQ(size.rows, c.expected_rows) << name;
        EXPECT_EQ(size.cell_width_px, c.cell_width_px) << name;
        EXPECT_EQ(size.cell_height_px, c.cell_height_px) << name;
    }
}

TEST(Detection, ImagesNeedTheCellSizeUnlessForced) {
    TerminalReplyFilter filter;
    std::string keys;
    filter.feed("\x1b_Gi=31;OK\x1b\\\x1b[?62;4c", keys);
    const TerminalReplies& r = filter.replies();
    EXPECT_EQ(choose_graphics(TerminalGraphicsChoice::automatic, r, G::symbols, false), G::symbols);
    EXPECT_EQ(choose_graphics(TerminalGraphicsChoice::sixel, r, G::symbols, false), G::sixel);
    EXPECT_EQ(choose_graphics(TerminalGraphicsChoice::kitty, {}, G::symbols, false), G::kitty);
    EXPECT_EQ(choose_graphics(TerminalGraphicsChoice::symbols, r, G::kitty, true), G::symbols);
}

// Through the filter and the key decoder, a reply gives no key: without the
// filter, DA1's final 'c' is rxvt's Shift+Right and kitty's APC is Alt+_.
TEST(Detection, RepliesNeverReachTheKeys) {
    TerminalReplyFilter filter;
    TerminalKeyDecoder decoder;
    std::vector<KeyText> keys;
    std::string bytes;
    filter.feed("\x1b_Gi=31;OK\x1b\\\x1b[6;18;9t\x1b[?1;3;0S\x1b[?62;4c", bytes);
    decoder.feed(bytes, keys);
    EXPECT_TRUE(keys.empty());
    // A lone ESC is held by the filter (it may begin a reply) until the
    // wait is over, then it is the Escape key.
    filter.feed("\x1b", bytes);
    EXPECT_TRUE(filter.pending());
    EXPECT_FALSE(filter.holds_reply());
    decoder.feed(filter.take_held(), keys);
    decoder.flush(keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], special_key_text(SpecialKey::esc, {}));
}

// A reply cut off after its start is waited for longer than a lone ESC.
TEST(Detection, ReplyCutOffIsHeldAsOne) {
    for (const char* start : {"\x1b[?6", "\x1b[6;1", "\x1b_Gi=3"}) {
        TerminalReplyFilter filter;
        std::string keys;
        filter.feed(start, keys);
        EXPECT_TRUE(filter.holds_reply()) << start + 1;
        EXPECT_EQ(keys, "");
    }
    for (const char* start : {"\x1b", "\x1b["}) {
        TerminalReplyFilter filter;
        std::string keys;
        filter.feed(start, keys);
        EXPECT_FALSE(filter.holds_reply()) << start + 1;
    }
}

// The largest sixel image: what the terminal answered, else xterm's
// default when the environment names xterm, else no limit.
TEST(Detection, LargestSixelImage) {
    const auto largest = [](std::string_view answer, std::vector<const char*> env) {
        TerminalReplyFilter filter;
        std::string keys;
        filter.feed(answer, keys);
        env.push_back(nullptr);
        return largest_sixel_image(filter.replies(), const_cast<char**>(env.data()));
    };
    EXPECT_EQ(
        largest("\x1b[?2;0;480;312S\x1b[?2;0;1000;1000S\x1b[?63;4c", {"XTERM_VERSION=XTerm(379)"}),
        (PixelSize{1000, 1000}));
    EXPECT_EQ(largest("\x1b[?2;0;2000;1500S\x1b[?63;4c", {"XTERM_VERSION=XTerm(379)"}),
              (PixelSize{2000, 1500}));
    // Only the geometry now (within the window): that is all there is to go by.
    EXPECT_EQ(largest("\x1b[?2;0;800;600S\x1b[?63;4c", {}), (PixelSize{800, 600}));
    EXPECT_EQ(largest("\x1b[?63;4c", {"TERM=xterm", "XTERM_VERSION=XTerm(379)"}),
              (PixelSize{1000, 1000}));
    EXPECT_EQ(largest("\x1b[?1;3;0S\x1b[?1;3;0S\x1b[?63;4c", {"TERM=xterm", "MLTERM=3.9.0"}),
              (PixelSize{}));
    EXPECT_EQ(largest("", {}), (PixelSize{}));
    EXPECT_NE(terminal_query(false).find("\x1b[?2;1;0S"), std::string::npos);
}

// Inside a multiplexer Alt with a digit may come in its eighth-bit form,
// and the kitty query is not asked.
TEST(Detection, InsideMultiplexerFromTheEnvironment) {
    const auto inside = [](std::vector<const char*> env) {
        env.push_back(nullptr);
        return inside_multiplexer(const_cast<char**>(env.data()));
    };
    EXPECT_TRUE(inside({"TERM=screen", "TMUX=/tmp/tmux-0/default,1,0"}));
    EXPECT_TRUE(inside({"TERM=xterm", "STY=123.pts-0.host"}));
    // Over ssh from a pane: only TERM tells.
    EXPECT_TRUE(inside({"TERM=tmux-256color"}));
    EXPECT_TRUE(inside({"TERM=screen.xterm-256color"}));
    EXPECT_TRUE(inside({"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"}));
    EXPECT_FALSE(inside({"TERM=xterm-kitty"}));
    EXPECT_FALSE(inside({"TERM=xterm", "XTERM_VERSION=XTerm(379)"}));
    EXPECT_FALSE(inside({}));
}

TEST(Detection, TheKittyQueryIsAskedOnlyWhenItIsWanted) {
    EXPECT_NE(terminal_query(true).find("\x1b_G"), std::string::npos);
    EXPECT_EQ(terminal_query(false).find("\x1b_G"), std::string::npos);
    EXPECT_TRUE(terminal_query(false).ends_with("\x1b[c"));
}

}  // namespace
}  // namespace tw
