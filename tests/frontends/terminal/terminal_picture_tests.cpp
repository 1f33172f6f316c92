// The terminal picture's redraws: what the diffs put on the screen equals a
// full redraw of the same frame, and a palette change redraws only the cell
// rows whose pixels use a changed entry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frontends/terminal/terminal_picture.h"
#include "machine_fixture.h"
#include "show/show_state.h"
#include "show/title.h"
#include "terminal_screen.h"

namespace tw {
namespace {

using test::TerminalScreen;

void fill(Display& display, int x0, int y0, int width, int height, std::uint8_t colour) {
    for (int y = y0; y < std::min(y0 + height, kScreenHeight); ++y) {
        for (int x = x0; x < std::min(x0 + width, kScreenWidth); ++x) {
            display.set_pixel(x, y, colour);
        }
    }
}

void set_entry(Display& display, int entry, int red, int green, int blue) {
    display.dac_write_index(entry);
    display.dac_write_data(red);
    display.dac_write_data(green);
    display.dac_write_data(blue);
}

// A dotted name that bobs up and down by a pixel, erased and drawn again
// each frame, like the credits' waving names: its cells come back.
void draw_bobbing_name(Display& display, int phase, std::uint8_t colour) {
    for (int x = 0; x < 56; ++x) {
        const int dy = (x + phase) % 3 - 1;
        for (int y = 0; y < 8; ++y) {
            if ((x * 7 + y * 3) % 5 < 2) {
                display.set_pixel(2 * x + 110, 2 * y + 100 + dy, colour);
            }
        }
    }
}

// What a fresh picture puts on a cleared terminal for this frame.
TerminalScreen full_redraw(const Display& display, TerminalColours colours, int columns, int rows) {
    TerminalPicture fresh(colours, TerminalGraphics::symbols, fit_picture(columns, rows));
    std::string out;
    fresh.clear(out, columns, rows);
    fresh.render(display, out);
    TerminalScreen screen(columns, rows);
    screen.write(out);
    return screen;
}

struct SizeCase {
    int columns, rows;
    TerminalColours colours;
};

class DiffEqualsFullRedraw : public testing::TestWithParam<SizeCase> {};

TEST_P(DiffEqualsFullRedraw, OverPaintingPaletteChangesAndABobbingName) {
    const SizeCase& c = GetParam();
    Display display;
    display.set_graphics_mode();
    TerminalPicture picture(c.colours, TerminalGraphics::symbols, fit_picture(c.columns, c.rows));
    TerminalScreen screen(c.columns, c.rows);
    std::string out;
    picture.clear(out, c.columns, c.rows);
    std::mt19937 random(1234);
    const std::array<std::uint8_t, 6> colours{0, 2, 4, 9, 16, 31};
    const auto pick = [&random](int n) { return static_cast<int>(random() % n); };
    int redrawn = 0;
    int converted = 0;
    for (int frame = 0; frame < 30; ++frame) {
        switch (frame % 5) {
            case 4:  // a word of text, where the picture writes it as characters
                for (int i = 0, row = pick(kCellRows), column = pick(kCellColumns - 4); i < 4;
                     ++i) {
                    const auto code = static_cast<std::uint8_t>('a' + pick(26));
                    display.put_glyph(row, column + i, code,
                                      colours[static_cast<std::size_t>(pick(6))], font8x8()[code]);
                }
                break;
            case 0:
                fill(display, pick(300), pick(190), 1 + pick(60), 1 + pick(30),
                     colours[static_cast<std::size_t>(pick(6))]);
                break;
            case 1:
                set_entry(display, colours[static_cast<std::size_t>(pick(6))], pick(64), pick(64),
                          pick(64));
                break;
            default:
                draw_bobbing_name(display, frame - 1, 0);
                draw_bobbing_name(display, frame, 9);
                break;
        }
        picture.render(display, out);
        screen.write(out);
        out.clear();
        redrawn += static_cast<int>(picture.last_work().rows_redrawn.size());
        converted += picture.last_work().rows_converted;
        const TerminalScreen expected = full_redraw(display, c.colours, c.columns, c.rows);
        for (int row = 0; row < c.rows; ++row) {
            for (int column = 0; column < c.columns; ++column) {
                ASSERT_EQ(screen.at(column, row), expected.at(column, row))
                    << "frame " << frame << ", cell " << column << "," << row;
            }
        }
    }
    // The bobbing name's rows came from the cache at least sometimes.
    EXPECT_LT(converted, redrawn);
}

INSTANTIATE_TEST_SUITE_P(Terminals, DiffEqualsFullRedraw,
                         testing::Values(SizeCase{80, 24, TerminalColours::indexed_256},
                                         SizeCase{200, 60, TerminalColours::truecolor},
                                         SizeCase{400, 120, TerminalColours::indexed_16}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return std::to_string(info.param.columns) + "x" +
                                    std::to_string(info.param.rows);
                         });

// At 160x50 a cell row shows four screen rows: rows 0-15 are cell rows 0-3,
// rows 100-103 cell row 25, rows 160-163 cell row 40.
class PaletteRows : public testing::Test {
protected:
    void SetUp() override {
        display.set_graphics_mode();
        fill(display, 0, 0, kScreenWidth, 16, 4);
        fill(display, 0, 100, kScreenWidth, 4, 2);
        fill(display, 0, 160, 100, 4, 2);
        fill(display, 100, 160, 220, 4, 4);
        picture.clear(out, 160, 50);
        picture.render(display, out);
        out.clear();
    }

    std::set<int> rows_redrawn() const {
        const auto& rows = picture.last_work().rows_redrawn;
        return {rows.begin(), rows.end()};
    }

    Display display;
    TerminalPicture picture{TerminalColours::truecolor, TerminalGraphics::symbols,
                            fit_picture(160, 50)};
    std::string out;
};

TEST_F(PaletteRows, AChangedEntryRedrawsOnlyTheRowsThatUseIt) {
    set_entry(display, 2, 63, 0, 63);
    picture.render(display, out);
    EXPECT_EQ(rows_redrawn(), (std::set<int>{25, 40}));
    set_entry(display, 4, 0, 0, 63);
    picture.render(display, out);
    EXPECT_EQ(rows_redrawn(), (std::set<int>{0, 1, 2, 3, 40}));
}

TEST_F(PaletteRows, AnUnusedEntryRedrawsNothing) {
    set_entry(display, 7, 63, 0, 0);
    picture.render(display, out);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(rows_redrawn().empty());
}

TEST_F(PaletteRows, ARowRedrawnInAnotherColourFollowsItsNewEntries) {
    fill(display, 0, 100, kScreenWidth, 4, 9);  // the rows of entry 2 now use 9
    picture.render(display, out);
    set_entry(display, 2, 63, 0, 63);
    picture.render(display, out);
    EXPECT_EQ(rows_redrawn(), (std::set<int>{40}));
    set_entry(display, 9, 63, 63, 0);
    picture.render(display, out);
    EXPECT_EQ(rows_redrawn(), (std::set<int>{25}));
}

// The title's pulse changes entry 16 only, which lies in the group name's
// lines. Where the name is a picture (130x40: a font pixel gets more than a
// cell across and a half-block down), each of its frames redraws only the
// cell rows that show entry 16; where it is written as words (80x24), its
// picture is masked out and the pulse redraws nothing.
struct PulseCase {
    int columns, rows;
    bool name_as_words;
};

class PulseRows : public testing::TestWithParam<PulseCase> {};

TEST_P(PulseRows, EachStepRedrawsOnlyTheCellRowsOfEntry16) {
    const PulseCase& size = GetParam();
    const CellRect rect = fit_picture(size.columns, size.rows);
    TerminalPicture picture(TerminalColours::indexed_256, TerminalGraphics::symbols, rect);
    std::string out;
    picture.clear(out, size.columns, size.rows);
    std::optional<DacTable> last_dac;
    int pulse_frames = 0;
    int quiet_frames = 0;
    test::TestMachine t({}, test::kNoon_s,
                        std::make_unique<test::RecordingFrontEnd>([&](const Display& d) {
                            if (d.mode() != DisplayMode::graphics) {
                                return;
                            }
                            out.clear();
                            picture.render(d, out);
                            DacTable dac = d.dac();
                            const bool only_16 = last_dac.has_value() && [&] {
                                DacTable before = *last_dac;
                                std::copy(dac.begin() + 48, dac.begin() + 51, before.begin() + 48);
                                return before == dac && dac != *last_dac;
                            }();
                            last_dac = dac;
                            if (!only_16) {
                                return;
                            }
                            if (picture.last_work().rows_redrawn.empty()) {
                                quiet_frames += out.empty() ? 1 : 0;
                                return;
                            }
                            ++pulse_frames;
                            // Cell row c shows screen rows [c * 200 / H8, (c + 1) * 200 / H8).
                            const int h8 = rect.height * 8;
                            for (const int c : picture.last_work().rows_redrawn) {
                                bool shows_16 = false;
                                for (int y = 8 * c * kScreenHeight / h8;
                                     y * h8 < (8 * c + 8) * kScreenHeight; ++y) {
                                    for (int x = 0; x < kScreenWidth; ++x) {
                                        shows_16 = shows_16 || d.pixel(x, y) == 16;
                                    }
                                }
                                EXPECT_TRUE(shows_16) << "cell row " << c << " has no entry 16";
                            }
                        }));
    ShowState state;
    run_title(t.m, state);
    if (size.name_as_words) {
        EXPECT_EQ(pulse_frames, 0);
        EXPECT_GT(quiet_frames, 200);
    } else {
        EXPECT_GT(pulse_frames, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PulseRows,
                         testing::Values(PulseCase{80, 24, true}, PulseCase{130, 40, false},
                                         PulseCase{400, 120, false}),
                         [](const testing::TestParamInfo<PulseCase>& info) {
                             return std::to_string(info.param.columns) + "x" +
                                    std::to_string(info.param.rows);
                         });

struct TextSizeCase {
    TerminalGraphics graphics;
    int columns, rows;
    bool as_characters;
};

class TextAsCharacters : public testing::TestWithParam<TextSizeCase> {};

TEST_P(TextAsCharacters, WhenATextCellGetsFewerThan8SymbolsEachWay) {
    const TextSizeCase& c = GetParam();
    EXPECT_EQ(shows_text_as_characters(c.graphics, fit_picture(c.columns, c.rows)),
              c.as_characters);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextAsCharacters,
                         testing::Values(TextSizeCase{TerminalGraphics::symbols, 80, 24, true},
                                         TextSizeCase{TerminalGraphics::symbols, 210, 72, true},
                                         // 320 columns, but 120 rows: 4.8 a text row.
                                         TextSizeCase{TerminalGraphics::symbols, 400, 120, true},
                                         // 533x200 cells: 13 columns and 8 rows a text cell.
                                         TextSizeCase{TerminalGraphics::symbols, 640, 200, false},
                                         TextSizeCase{TerminalGraphics::sixel, 80, 24, false},
                                         TextSizeCase{TerminalGraphics::kitty, 80, 24, false}),
                         [](const testing::TestParamInfo<TextSizeCase>& info) {
                             const char* mode =
                                 info.param.graphics == TerminalGraphics::symbols ? "symbols"
                                 : info.param.graphics == TerminalGraphics::sixel ? "sixel"
                                                                                  : "kitty";
                             return std::string(mode) + "_" + std::to_string(info.param.columns) +
                                    "x" + std::to_string(info.param.rows);
                         });

// The countdown's clock at 80x24 (a 64x24 picture from column 8): text row
// 10 lies on terminal row 10; its cells 16-22 leave 15 text columns to
// their left and 18 to their right, and the seven characters leave the 57
// columns to spare in the same share: 26 to the left, from column 34.
class TextAt80x24 : public testing::Test {
protected:
    void SetUp() override {
        display.set_graphics_mode();
        print(10, 16, "12 : 34", 10);
    }
    void print(int row, int column, const std::string& text, std::uint8_t colour) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto code = static_cast<std::uint8_t>(text[i]);
            display.put_glyph(row - 1, column - 1 + static_cast<int>(i), code, colour,
                              font8x8()[code]);
        }
    }
    TerminalScreen shown() {
        TerminalScreen screen(80, 24);
        picture.clear(out, 80, 24);
        picture.render(display, out);
        screen.write(out);
        return screen;
    }

    Display display;
    TerminalPicture picture{TerminalColours::indexed_256, TerminalGraphics::symbols,
                            fit_picture(80, 24)};
    std::string out;
};

TEST_F(TextAt80x24, PrintedTextIsWrittenAsCharactersInItsColourOnTheBackground) {
    const TerminalScreen screen = shown();
    EXPECT_EQ(screen.row_text(9), std::string(34, ' ') + "12 : 34" + std::string(39, ' '));
    EXPECT_EQ(screen.at(34, 9).fg, "index 83");  // entry 10, (21, 63, 21)
    EXPECT_EQ(screen.at(34, 9).bg, "index 16");
    // Nothing of the glyphs shows as blocks in the rows around.
    EXPECT_EQ(screen.row_text(8), std::string(80, ' '));
    EXPECT_EQ(screen.row_text(10), std::string(80, ' '));
}

TEST_F(TextAt80x24, ACellDrawnIntoShowsItsPixelsAgain) {
    display.set_pixel(15 * 8 + 3, 9 * 8 + 3, 10);  // into the cell of the "1"
    const TerminalScreen screen = shown();
    // The run now starts with the "2", in the cell after the drawn one: 16
    // text columns to its left, 18 to its right, 27 of the 58 to spare.
    EXPECT_EQ(screen.row_text(9).substr(35, 6), "2 : 34");
    EXPECT_EQ(screen.row_text(9).find('1'), std::string::npos);
}

TEST_F(TextAt80x24, TextInTheBackgroundsColourIsNotShown) {
    print(1, 1, "hidden", 0);
    print(2, 1, "in16", 16);  // entry 16 is black in the BIOS palette
    const TerminalScreen screen = shown();
    EXPECT_EQ(screen.row_text(0), std::string(80, ' '));
    EXPECT_EQ(screen.row_text(1), std::string(80, ' '));
}

TEST_F(TextAt80x24, APaletteChangeRecoloursTheCharacters) {
    shown();
    out.clear();
    set_entry(display, 10, 63, 0, 0);
    picture.render(display, out);
    TerminalScreen screen(80, 24);
    screen.write(out);
    EXPECT_EQ(screen.at(34, 9).ch, U'1');
    EXPECT_EQ(screen.at(34, 9).fg, "index 196");
}

// Lines that start in the same text column start in the same terminal
// column, whatever their lengths: the finale's prompt, the password's label
// and the password on rows 23-25.
TEST_F(TextAt80x24, RunsThatStartTogetherStartInOneColumn) {
    print(23, 1, "Press almost any key to quit", 26);
    print(24, 1, "The secret password is:", 25);
    print(25, 1, "PoNdLiLyHeRoNwAtErFoX", 27);
    const TerminalScreen screen = shown();
    std::vector<std::size_t> starts;
    for (int row = 0; row < 24; ++row) {
        const std::string text = screen.row_text(row);
        for (const char* line : {"Press almost", "The secret", "PoNdLiLy"}) {
            if (text.find(line) != std::string::npos) {
                starts.push_back(text.find(line));
            }
        }
    }
    // Each centred on its middle's place would start 8.4, 6.9 and 6.3
    // columns into the picture (28, 23 and 21 characters over 1.6 columns
    // each): together, from the mean, column 8 + 7.
    EXPECT_EQ(starts, (std::vector<std::size_t>{15, 15, 15}));
}

// A centred line stays centred whatever its length, and the lines around it
// stand under it; at 130x40 (a 107x40 picture from column 11, its middle at
// 64.5) as at 80x24 (64 from 8, middle 40).
TEST(TextRuns, CentredLinesStayCentred) {
    for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{130, 40}}) {
        Display display;
        display.set_graphics_mode();
        const std::vector<std::string> lines = {"Patience is a virtue. This is", "not a test.",
                                                "The sequel to Fernlightfolly"};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // As the show centres a line: from column 21 - n / 2, the half to even.
            const int column =
                static_cast<int>(std::nearbyint(21.0 - static_cast<double>(line.size()) / 2.0));
            for (std::size_t k = 0; k < line.size(); ++k) {
                const auto code = static_cast<std::uint8_t>(line[k]);
                display.put_glyph(10 + 2 * static_cast<int>(i), column - 1 + static_cast<int>(k),
                                  code, 31, font8x8()[code]);
            }
        }
        const CellRect rect = fit_picture(columns, rows);
        TerminalPicture picture{TerminalColours::indexed_256, TerminalGraphics::symbols, rect};
        std::string out;
        picture.clear(out, columns, rows);
        picture.render(display, out);
        TerminalScreen screen(columns, rows);
        screen.write(out);
        for (const std::string& line : lines) {
            bool found = false;
            for (int row = 0; row < rows; ++row) {
                const std::size_t at = screen.row_text(row).find(line);
                if (at == std::string::npos) {
                    continue;
                }
                found = true;
                const int column =
                    static_cast<int>(std::nearbyint(21.0 - static_cast<double>(line.size()) / 2.0));
                const double show_middle_px = (column - 1 + line.size() / 2.0) * 8;
                const double expected = rect.column + show_middle_px * rect.width / kScreenWidth;
                EXPECT_NEAR(static_cast<double>(at) + line.size() / 2.0, expected, 1.0)
                    << line << " at " << columns << "x" << rows;
            }
            EXPECT_TRUE(found) << line << " at " << columns << "x" << rows;
        }
    }
}

// A run that would end past the picture is moved left just enough: at 40x12
// (a 32x12 picture from column 4) ten characters from text column 31 would
// start at picture column 24 and end at 33.
TEST(TextRuns, ARunThatWouldNotFitMovesLeftJustEnough) {
    Display display;
    display.set_graphics_mode();
    const std::string text = "ABCDEFGHIJ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(text[i]);
        display.put_glyph(4, 30 + static_cast<int>(i), code, 15, font8x8()[code]);
    }
    TerminalPicture picture(TerminalColours::indexed_256, TerminalGraphics::symbols,
                            fit_picture(40, 12));
    std::string out;
    picture.clear(out, 40, 12);
    picture.render(display, out);
    TerminalScreen screen(40, 12);
    screen.write(out);
    std::string shown;
    for (int row = 0; row < 12; ++row) {
        if (screen.row_text(row).find('A') != std::string::npos) {
            shown = screen.row_text(row);
        }
    }
    EXPECT_EQ(shown, std::string(26, ' ') + text + std::string(4, ' '));
}

}  // namespace
}  // namespace tw
