#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "frontends/terminal/terminal_images.h"

namespace tw {
namespace {

// ---- reading the bytes back ----------------------------------------------------------

struct KittyCommand {
    std::map<std::string, std::string> keys;  // of the first chunk
    std::vector<std::uint8_t> data;           // base64-decoded and inflated
    std::size_t longest_chunk = 0;
};

std::vector<std::uint8_t> from_base64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(digits.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return bytes;
}

// The kitty commands in `out`, chunks joined. (Found by hand: std::regex
// recurses per character and would overflow the stack on long chunks.)
std::vector<KittyCommand> kitty_commands(const std::string& out) {
    std::vector<KittyCommand> commands;
    std::string coded;
    for (std::size_t at = out.find("\x1b_G"); at != std::string::npos;
         at = out.find("\x1b_G", at)) {
        const std::size_t end = out.find("\x1b\\", at);
        const std::string body = out.substr(at + 3, end - at - 3);
        at = end;
        const std::size_t semicolon = std::min(body.find(';'), body.size());
        const std::string control = body.substr(0, semicolon);
        const std::string payload = semicolon < body.size() ? body.substr(semicolon + 1) : "";
        std::map<std::string, std::string> keys;
        for (std::size_t k = 0; k < control.size();) {
            const std::size_t comma = std::min(control.find(',', k), control.size());
            const std::string pair = control.substr(k, comma - k);
            keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
            k = comma + 1;
        }
        const bool continued = !commands.empty() && keys.size() == 1 && keys.count("m") == 1;
        if (!continued) {
            commands.push_back({keys, {}, 0});
            coded.clear();
        }
        KittyCommand& command = commands.back();
        coded += payload;
        command.longest_chunk = std::max(command.longest_chunk, payload.size());
        if (keys["m"] != "1" && command.keys.count("o") == 1) {
            const std::vector<std::uint8_t> packed = from_base64(coded);
            uLongf size = 320 * 200 * 4;
            command.data.resize(size);
            EXPECT_EQ(uncompress(command.data.data(), &size, packed.data(), packed.size()), Z_OK);
            command.data.resize(size);
        }
    }
    return commands;
}

// A sixel image decoded: its registers' colours (percent) and the register
// of each pixel drawn (-1 where none was).
struct Sixel {
    int width = 0;
    int height = 0;
    std::map<int, std::array<int, 3>> registers;
    std::vector<int> pixels;
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Sixel decode_sixel(const std::string& dcs) {
    Sixel image;
    std::smatch m;
    const std::string head = dcs.substr(0, 40);
    EXPECT_TRUE(std::regex_search(head, m, std::regex("^\x1bP0;1;0q\"1;1;(\\d+);(\\d+)")));
    image.width = std::stoi(m[1]);
    image.height = std::stoi(m[2]);
    image.pixels.assign(static_cast<std::size_t>(image.width * (image.height + 5)), -1);
    int colour = 0;
    int x = 0;
    int y = 0;
    for (std::size_t i = m.length(0); i < dcs.size() && dcs[i] != '\x1b';) {
        const char c = dcs[i];
        const auto number = [&] {
            std::size_t end = i + 1;
            while (end < dcs.size() && std::isdigit(static_cast<unsigned char>(dcs[end]))) {
                ++end;
            }
            const int n = std::stoi(dcs.substr(i + 1, end - i - 1));
            i = end;
            return n;
        };
        if (c == '#') {
            colour = number();
            if (dcs.compare(i, 3, ";2;") == 0) {
                i += 2;
                std::array<int, 3> rgb{};
                for (int& v : rgb) {
                    v = number();
                }
                image.registers[colour] = rgb;
            }
        } else if (c == '$') {
            x = 0;
            ++i;
        } else if (c == '-') {
            x = 0;
            y += 6;
            ++i;
        } else {
            int repeat = 1;
            if (c == '!') {
                repeat = number();
            }
            const int bits = dcs[i] - '?';
            ++i;
            for (int r = 0; r < repeat; ++r, ++x) {
                for (int b = 0; b < 6; ++b) {
                    if ((bits >> b) & 1) {
                        image.pixels[static_cast<std::size_t>((y + b) * image.width + x)] = colour;
                    }
                }
            }
        }
    }
    return image;
}

// The sixel images in `out` by the 1-based terminal row they are placed at
// (the cursor move just before each).
std::map<int, Sixel> sixel_bands(const std::string& out) {
    std::map<int, Sixel> bands;
    for (std::size_t at = out.find("\x1bP"); at != std::string::npos; at = out.find("\x1bP", at)) {
        const std::size_t end = out.find("\x1b\\", at);
        const std::size_t move = out.rfind("\x1b[", at);
        const int row = std::stoi(out.substr(move + 2));
        EXPECT_EQ(out.compare(at - 1, 1, "H"), 0) << "a band without its own place";
        bands[row] = decode_sixel(out.substr(at, end + 2 - at));
        at = end;
    }
    return bands;
}

void paint(Display& display, int y0, int y1, std::uint8_t colour) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            display.set_pixel(x, y, colour);
        }
    }
}

// ---- kitty -------------------------------------------------------------------------

class KittyPicture : public testing::Test {
protected:
    void SetUp() override {
        display.set_graphics_mode();
        paint(display, 0, 15, 4);  // red: (42, 0, 0) in the DAC
    }
    Display display;
    // 160x50 cells of 9x18 pixels, less the last row.
    ImagePicture picture{TerminalGraphics::kitty,
                         TerminalColours::truecolor,
                         fit_picture(160, 49, 9, 18),
                         9,
                         18,
                         16};
};

TEST_F(KittyPicture, WholePictureOnceCompressedAndPlacedOverTheCells) {
    std::string out;
    picture.render(display, out);
    const std::vector<KittyCommand> commands = kitty_commands(out);
    ASSERT_EQ(commands.size(), 1u);
    const KittyCommand& image = commands[0];
    EXPECT_EQ(image.keys.at("a"), "T");
    EXPECT_EQ(image.keys.at("i"), "7407");
    EXPECT_EQ(image.keys.at("o"), "z");
    EXPECT_EQ(image.keys.at("f"), "32");
    EXPECT_EQ(image.keys.at("s") + "x" + image.keys.at("v"), "320x200");
    const CellRect rect = picture.rect();
    EXPECT_EQ(image.keys.at("c"), std::to_string(rect.width));
    EXPECT_EQ(image.keys.at("r"), std::to_string(rect.height));
    EXPECT_EQ(image.keys.at("q"), "2");
    EXPECT_LE(image.longest_chunk, kKittyChunk);
    ASSERT_EQ(image.data.size(), 320u * 200 * 4);
    EXPECT_EQ(image.data[0], 170);  // red 42 of 63 widened
    EXPECT_EQ(image.data[1], 0);
    EXPECT_EQ(image.data[16 * 320 * 4], 0);  // below the band: black
    EXPECT_LT(out.size(), 4000u);            // compressed: 256 KB of pixels
    // The cursor goes to the picture's corner first.
    const std::string corner =
        "\x1b[" + std::to_string(rect.row + 1) + ";" + std::to_string(rect.column + 1) + "H";
    EXPECT_NE(out.find(corner + "\x1b_G"), std::string::npos);
}

TEST_F(KittyPicture, ChangesEditTheSameImageInPlace) {
    std::string out;
    picture.render(display, out);
    out.clear();
    picture.render(display, out);
    EXPECT_EQ(out, "");
    paint(display, 72, 79, 2);    // the clock's rows
    paint(display, 84, 85, 2);    // a gap of four rows: one edit
    paint(display, 150, 150, 2);  // further down: an edit of its own
    picture.render(display, out);
    const std::vector<KittyCommand> commands = kitty_commands(out);
    ASSERT_EQ(commands.size(), 2u);
    for (const KittyCommand& edit : commands) {
        EXPECT_EQ(edit.keys.at("a"), "f");
        EXPECT_EQ(edit.keys.at("r"), "1");
        EXPECT_EQ(edit.keys.at("i"), "7407");
    }
    EXPECT_EQ(commands[0].keys.at("y"), "72");
    EXPECT_EQ(commands[0].keys.at("v"), "14");
    EXPECT_EQ(commands[0].data.size(), 14u * 320 * 4);
    EXPECT_EQ(commands[0].data[1], 170);  // green 42
    EXPECT_EQ(commands[1].keys.at("y"), "150");
    EXPECT_EQ(commands[1].keys.at("v"), "1");
}

TEST_F(KittyPicture, ClearFreesTheImageAndTheNextFrameSendsItAgain) {
    std::string out;
    picture.render(display, out);
    out.clear();
    picture.clear(out, 160, 50);
    EXPECT_TRUE(out.starts_with("\x1b_Ga=d,d=I,q=2,i=7407\x1b\\\x1b[0m\x1b[2J\x1b[48;2;0;0;0m"));
    EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 160 * 50);
    out.clear();
    picture.render(display, out);
    const std::vector<KittyCommand> commands = kitty_commands(out);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].keys.at("a"), "T");
    EXPECT_EQ(commands[0].keys.at("i"), "7407");
}

// ---- sixel -------------------------------------------------------------------------

// xterm -ti vt340 at 80x24: cells of 6x13 pixels, 16 registers.
class SixelPicture : public testing::Test {
protected:
    void SetUp() override { display.set_graphics_mode(); }
    Display display;
    // 80x24 cells less the last row.
    ImagePicture picture{TerminalGraphics::sixel,
                         TerminalColours::indexed_256,
                         fit_picture(80, 23, 6, 13),
                         6,
                         13,
                         16};
};

TEST_F(SixelPicture, BandsPerCellRowAtTheirOwnPlaceInTheDacsColours) {
    std::string out;
    picture.render(display, out);
    const CellRect rect = picture.rect();
    EXPECT_EQ(sixel_bands(out).size(), static_cast<std::size_t>(rect.height));
    out.clear();
    // Screen rows 100-101 lie in one cell row of the picture.
    paint(display, 100, 101, 14);  // yellow (63, 63, 21)
    picture.render(display, out);
    const std::map<int, Sixel> bands = sixel_bands(out);
    // The cell rows whose pixels show screen rows 100-101 (a pixel shows
    // the screen pixel under its centre).
    const int height_px = rect.height * 13;
    std::set<int> rows;
    for (int y = 0; y < height_px; ++y) {
        const int source = (2 * y + 1) * kScreenHeight / (2 * height_px);
        if (source == 100 || source == 101) {
            rows.insert(rect.row + y / 13 + 1);
        }
    }
    std::set<int> band_rows;
    for (const auto& [row, band] : bands) {
        band_rows.insert(row);
    }
    EXPECT_EQ(band_rows, rows);
    const Sixel& band = bands.begin()->second;
    EXPECT_EQ(band.width, rect.width * 6);
    EXPECT_EQ(band.height, 13);
    // Every pixel of the band's 13 rows drawn, none below them.
    int yellow = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < band.width; ++x) {
            const int reg = band.at(x, y);
            EXPECT_EQ(reg >= 0, y < 13) << x << "," << y;
            if (reg >= 0 && band.registers.at(reg) == std::array<int, 3>{100, 100, 33}) {
                ++yellow;
            }
        }
    }
    EXPECT_GT(yellow, 0);
    EXPECT_EQ(yellow % band.width, 0);  // whole rows of it
}

TEST_F(SixelPicture, AtMostTheTerminalsRegistersRareColoursTakeTheNearest) {
    // 21 colours in one band: 15 greys and 5 of the rainbow, evenly, and
    // one pixel of white (entry 31), the rarest.
    for (int x = 0; x < kScreenWidth; ++x) {
        const int step = x % 20;
        const int entry = x == 0 ? 31 : step < 15 ? 16 + step : 32 + step - 15;
        for (int y = 0; y < 8; ++y) {
            display.set_pixel(x, y, static_cast<std::uint8_t>(entry));
        }
    }
    std::string out;
    picture.render(display, out);
    const std::map<int, Sixel> bands = sixel_bands(out);
    const Sixel& band = bands.begin()->second;
    EXPECT_LE(band.registers.size(), 16u);
    // The one near-white pixel (63, 63, 63) is drawn in the lightest grey kept.
    const std::array<int, 3> shown = band.registers.at(band.at(0, 0));
    EXPECT_GE(shown[0], 80);
    EXPECT_EQ(shown[0], shown[1]);
}

// ---- fitting a sixel picture to the largest image the terminal shows --------------

struct ImageFitCase {
    const char* name;
    int columns, rows, cell_width_px, cell_height_px, largest_width_px, largest_height_px;
    CellRect expected;
};

void PrintTo(const ImageFitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitImage : public testing::TestWithParam<ImageFitCase> {};

// xterm -ti vt340 at 200x60 (6x13 cells) takes at most 1000x1000: the 170
// columns of the cell fit would be 1020 pixels. The last row stays free,
// and as many rows are free above the picture as below it.
TEST_P(FitImage, WithinTheCellsAndTheLargestImageCentred) {
    const ImageFitCase& c = GetParam();
    const CellRect rect = fit_image(c.columns, c.rows, c.cell_width_px, c.cell_height_px,
                                    c.largest_width_px, c.largest_height_px);
    EXPECT_EQ(rect, c.expected);
    if (c.largest_width_px > 0) {
        EXPECT_LE(rect.width * c.cell_width_px, c.largest_width_px);
        EXPECT_LE(rect.height * c.cell_height_px, c.largest_height_px);
    }
    EXPECT_LE(rect.column + rect.width, c.columns);
    EXPECT_LE(rect.row + rect.height, c.rows - 1);
    EXPECT_EQ(rect.row, c.rows - rect.row - rect.height);
    EXPECT_EQ(2 * rect.column + rect.width, c.columns);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FitImage,
    testing::Values(
        // 57 rows would leave 3 free: 56 leave 2 above and 2 below.
        ImageFitCase{"xterm_vt340_200x60", 200, 60, 6, 13, 1000, 1000, {19, 2, 162, 56}},
        ImageFitCase{"xterm_vt340_200x60_no_limit", 200, 60, 6, 13, 0, 0, {16, 1, 168, 58}},
        ImageFitCase{"xterm_vt340_170x60", 170, 60, 6, 13, 1000, 1000, {4, 2, 162, 56}},
        // 960 pixels wide: within the limit, as the cells alone give it.
        ImageFitCase{"xterm_vt340_160x60", 160, 60, 6, 13, 1000, 1000, {2, 3, 156, 54}},
        ImageFitCase{"xterm_vt340_80x24", 80, 24, 6, 13, 1000, 1000, {8, 1, 64, 22}},
        // A limit in height: rows of 20 pixels, at most 500 of them.
        ImageFitCase{"short_limit", 100, 51, 10, 20, 2000, 500, {17, 13, 66, 25}}),
    [](const testing::TestParamInfo<ImageFitCase>& info) { return std::string(info.param.name); });

// The bands of the fitted picture stay within xterm's 1000 pixels.
TEST(SixelFit, BandsOfTheFittedPictureStayWithinTheLimit) {
    Display display;
    display.set_graphics_mode();
    const CellRect rect = fit_image(200, 60, 6, 13, 1000, 1000);
    ImagePicture picture{TerminalGraphics::sixel, TerminalColours::indexed_256, rect, 6, 13, 16};
    std::string out;
    picture.render(display, out);
    const std::map<int, Sixel> bands = sixel_bands(out);
    ASSERT_EQ(bands.size(), static_cast<std::size_t>(rect.height));
    for (const auto& [row, band] : bands) {
        EXPECT_LE(band.width, 1000) << "row " << row;
        // The cells' width, a row's worth of 4:3 less than the limit at most
        // (one row is given up to centre the picture).
        EXPECT_EQ(band.width, rect.width * 6) << "row " << row;
        EXPECT_GT(band.width, 960) << "row " << row;
    }
}

TEST(SyncedFrames, NoBracketHoldsMoreThanTheTerminalTakes) {
    Display display;
    display.set_graphics_mode();
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            display.set_pixel(x, y, static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
        }
    }
    // A big sixel picture: 1900x1000 pixels of noise, far above the limit.
    ImagePicture picture(TerminalGraphics::sixel, TerminalColours::truecolor,
                         fit_picture(190, 55, 10, 19), 10, 19, 256);
    std::string out;
    picture.render(display, out);
    ASSERT_GT(out.size(), 4 * kMaxSyncedBytes);
    std::size_t at = 0;
    int brackets = 0;
    while ((at = out.find("\x1b[?2026h", at)) != std::string::npos) {
        const std::size_t end = out.find("\x1b[?2026l", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - at, kMaxSyncedBytes + 8);
        at = end;
        ++brackets;
    }
    EXPECT_GT(brackets, 4);
    EXPECT_EQ(sixel_bands(out).size(), static_cast<std::size_t>(picture.rect().height));
}

}  // namespace
}  // namespace tw
