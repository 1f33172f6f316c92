// The pictured words in character cells, on the title as the show draws it:
// which labels stay pictures at which size, the colour their words are
// written in, and nothing of a worded label's picture left in the cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontends/terminal/terminal_overlay.h"
#include "frontends/terminal/terminal_picture.h"
#include "machine_fixture.h"
#include "show/show_state.h"
#include "show/title.h"
#include "terminal_screen.h"

namespace tw {
namespace {

// The title's frames from the first with its three pictures up to the end of
// the pulse.
std::vector<Display> title_frames() {
    std::vector<Display> frames;
    test::TestMachine t({}, test::kNoon_s,
                        std::make_unique<test::RecordingFrontEnd>([&](const Display& d) {
                            if (d.mode() == DisplayMode::graphics && d.labels().size() == 3 &&
                                frames.size() < 400) {
                                frames.push_back(d);
                            }
                        }));
    ShowState state;
    run_title(t.m, state);
    return frames;
}

const std::vector<Display>& frames() {
    static const std::vector<Display> kept = title_frames();
    return kept;
}

const Label& label_of(const Display& d, const std::string& words) {
    const auto it = std::find_if(d.labels().begin(), d.labels().end(),
                                 [&](const Label& l) { return l.words == words; });
    EXPECT_NE(it, d.labels().end()) << words;
    return *it;
}

struct WordsCase {
    int columns, rows;
    const char* words;
    bool as_words;
};

class LabelAsWords : public testing::TestWithParam<WordsCase> {};

// The group name's font pixels are 4x4 screen pixels, the title's 3x1, the
// word "presents" 1x1: a picture where each gets a cell across and a
// half-block down.
TEST_P(LabelAsWords, WhereAFontPixelGetsLessThanACellAcrossOrAHalfBlockDown) {
    const WordsCase& c = GetParam();
    ASSERT_FALSE(frames().empty());
    EXPECT_EQ(label_as_words(label_of(frames().front(), c.words), fit_picture(c.columns, c.rows)),
              c.as_words);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LabelAsWords,
    testing::Values(WordsCase{80, 24, "MossKite", true}, WordsCase{130, 40, "MossKite", false},
                    WordsCase{200, 60, "MossKite", false}, WordsCase{200, 60, "Thornwhistle", true},
                    WordsCase{400, 120, "Thornwhistle", false},
                    WordsCase{200, 60, "presents", true}, WordsCase{400, 120, "presents", false}),
    [](const testing::TestParamInfo<WordsCase>& info) {
        return std::string(info.param.words) + "_" + std::to_string(info.param.columns) + "x" +
               std::to_string(info.param.rows);
    });

// Where the whole text stands: the title is drawn from x 16, three pixels a
// glyph column, 96 columns; the group name from x 30, four a column, 64.
TEST(LabelText, SpansTheWholeTextItsUnlitColumnsToo) {
    const Label& title = label_of(frames().front(), "Thornwhistle");
    EXPECT_EQ(title.text_left, 16);
    EXPECT_EQ(title.text_right, 16 + 3 * 96 - 1);
    const Label& name = label_of(frames().front(), "MossKite");
    EXPECT_EQ(name.text_left, 30);
    EXPECT_EQ(name.text_right, 30 + 4 * 64 - 1);
}

// Through the whole pulse the group name is written grey (its blocks), not
// in the pulse's blue, and every label at least 4.5:1 against the black.
TEST(LabelInk, TheColourMostOfItsVisiblePixelsShowReadable) {
    for (const TerminalColours colours :
         {TerminalColours::indexed_256, TerminalColours::truecolor}) {
        ColourMatcher matcher(colours, 0, 0);
        int lit_pulse = 0;
        for (const Display& d : frames()) {
            const auto palette = dac_as_rgba(d.dac());
            lit_pulse += palette[16] != palette[0] ? 1 : 0;
            for (const Label& label : d.labels()) {
                const auto ink = label_ink(label, palette, colours, matcher);
                ASSERT_TRUE(ink.has_value()) << label.words;
                const std::uint32_t shown = shown_rgba(colours, matcher.terminal_colour(*ink));
                const std::uint32_t back = shown_rgba(colours, matcher.terminal_colour(palette[0]));
                EXPECT_GE(contrast_ratio(shown, back), 4.5) << label.words;
                if (label.words == "MossKite") {
                    const int r = static_cast<int>(shown & 0xFF);
                    const int g = static_cast<int>((shown >> 8) & 0xFF);
                    const int b = static_cast<int>((shown >> 16) & 0xFF);
                    EXPECT_LE(std::max({r, g, b}) - std::min({r, g, b}), 16)
                        << "not grey: " << r << " " << g << " " << b;
                }
            }
        }
        EXPECT_GT(lit_pulse, 100);
    }
}

// At 200x60 the title is written as words: the cell rows its picture
// touched, and one above and below, hold its word and nothing else.
TEST(LabelCells, NothingOfAWordedPictureIsLeftAround) {
    const Display& d = frames().back();
    const CellRect rect = fit_picture(200, 60);
    TerminalPicture picture{TerminalColours::indexed_256, TerminalGraphics::symbols, rect};
    std::string out;
    picture.clear(out, 200, 60);
    picture.render(d, out);
    test::TerminalScreen screen(200, 60);
    screen.write(out);
    const Label& title = label_of(d, "Thornwhistle");
    const int first = title.box.top * rect.height / kScreenHeight - 1;
    const int last = (title.box.bottom + 1) * rect.height / kScreenHeight + 1;
    int words = 0;
    for (int row = first; row <= last; ++row) {
        const std::string text = screen.row_text(row);
        const auto begin = text.find_first_not_of(' ');
        if (begin == std::string::npos) {
            continue;
        }
        EXPECT_EQ(text.substr(begin, text.find_last_not_of(' ') - begin + 1), "Thornwhistle")
            << "row " << row;
        ++words;
        for (int x = 0; x < 200; ++x) {
            if (screen.at(x, row).ch == U' ') {
                EXPECT_EQ(screen.at(x, row).bg, "index 16") << "row " << row << " column " << x;
            }
        }
    }
    EXPECT_EQ(words, 1);
}

}  // namespace
}  // namespace tw
