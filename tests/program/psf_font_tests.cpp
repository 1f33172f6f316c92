// --font: PSF1 and PSF2 fonts written by the tests themselves (plain and
// gzipped), a real Debian console font when one is installed, and files
// that are no usable font.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "machine_fixture.h"
#include "program/font_file.h"
#include "program/psf_font.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// A glyph no font of ours holds: the code in the top row, a frame below.
Glyph marked(std::uint8_t n) {
    return {n, 0xFF, 0x81, 0x81, 0x81, 0x81, 0xFF, 0x55};
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(v >> (8 * i)));
    }
}

// A PSF2 font of the given glyphs; entries[i] is glyph i's table entry in
// UTF-8 (with "\xFE" before sequences), or no table when entries is empty.
std::string psf2(const std::vector<Glyph>& glyphs, const std::vector<std::string>& entries,
                 int width = 8, int height = 8) {
    std::string out("\x72\xB5\x4A\x86", 4);
    const auto row_bytes = static_cast<std::uint32_t>((width + 7) / 8);
    for (const std::uint32_t v :
         {0u, 32u, entries.empty() ? 0u : 1u, static_cast<std::uint32_t>(glyphs.size()),
          row_bytes * height, static_cast<std::uint32_t>(height),
          static_cast<std::uint32_t>(width)}) {
        put_u32(out, v);
    }
    for (const Glyph& g : glyphs) {
        for (int row = 0; row < height; ++row) {
            for (std::uint32_t b = 0; b < row_bytes; ++b) {
                out.push_back(static_cast<char>(row < 8 && b == 0 ? g[row] : 0));
            }
        }
    }
    for (const std::string& entry : entries) {
        out += entry + "\xFF";
    }
    return out;
}

// A PSF1 font of 256 glyphs: glyph i is marked(i); its table maps each glyph
// to the code points in table[i] (none for the rest).
std::string psf1(const std::vector<std::vector<std::uint16_t>>& table, int height = 8) {
    std::string out = {0x36, 0x04, 0x02, static_cast<char>(height)};
    for (int i = 0; i < 256; ++i) {
        const Glyph g = marked(static_cast<std::uint8_t>(i));
        for (int row = 0; row < height; ++row) {
            out.push_back(static_cast<char>(row < 8 ? g[row] : 0));
        }
    }
    for (int i = 0; i < 256; ++i) {
        if (static_cast<std::size_t>(i) < table.size()) {
            for (const std::uint16_t cp : table[static_cast<std::size_t>(i)]) {
                out.push_back(static_cast<char>(cp & 0xFF));
                out.push_back(static_cast<char>(cp >> 8));
            }
        }
        out += "\xFF\xFF";
    }
    return out;
}

class FontFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("tw_font_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string write_gzipped(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        gzFile file = gzopen(path.c_str(), "wb");
        gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
        gzclose(file);
        return path;
    }

    fs::path dir_;
};

TEST_F(FontFile, Psf2GzippedMapsCodesThroughItsUnicodeTable) {
    // Glyph 0: 'A' and 'Á' (the latter has no code page 437 form); glyph 1:
    // the smiley; glyph 2: 'é'; glyph 3: only a sequence, e with a combining
    // accent, which names no single character.
    const std::string bytes =
        psf2({marked(0), marked(1), marked(2), marked(3)}, {"A\xC3\x81", "\xE2\x98\xBA", "\xC3\xA9",
                                                            "\xFE"
                                                            "e\xCC\x81"});
    const std::string path = write_gzipped("font.psf.gz", bytes);
    write("plain.psf", bytes);
    {
        std::ifstream in(path, std::ios::binary);
        ASSERT_EQ(in.get(), 0x1F) << "the fixture is gzipped";
    }
    const PsfFont font = load_font_file(path);
    ASSERT_EQ(font.error, "");
    EXPECT_EQ(font.codes_from_font, 3);
    EXPECT_EQ(font.glyphs['A'], marked(0));
    EXPECT_EQ(font.glyphs[0x01], marked(1));  // U+263A is code 1 on the PC's screen
    EXPECT_EQ(font.glyphs[0x82], marked(2));  // é
    for (const int ours : {int{'B'}, int{'e'}, 0, 0x83, 0xFF}) {
        EXPECT_EQ(font.glyphs[static_cast<std::size_t>(ours)],
                  font8x8()[static_cast<std::size_t>(ours)])
            << "code " << ours << " keeps our glyph";
    }
    EXPECT_EQ(load_font_file((dir_ / "plain.psf").string()).glyphs, font.glyphs);
}

TEST_F(FontFile, Psf1PlainWithTableAndAFontWithoutOne) {
    // Glyph 5 stands for 'Z' and the full block, glyph 9 for the heart; a
    // later glyph for 'Z' does not replace the first.
    std::vector<std::vector<std::uint16_t>> table(256);
    table[5] = {'Z', 0x2588};
    table[9] = {0x2665};
    table[10] = {'Z'};
    const PsfFont font = load_font_file(write("font.psf", psf1(table)));
    ASSERT_EQ(font.error, "");
    EXPECT_EQ(font.codes_from_font, 3);
    EXPECT_EQ(font.glyphs['Z'], marked(5));
    EXPECT_EQ(font.glyphs[0xDB], marked(5));  // the full block
    EXPECT_EQ(font.glyphs[0x03], marked(9));  // the heart
    EXPECT_EQ(font.glyphs['Y'], font8x8()['Y']);

    // Without a table the glyphs stand in code page 437 order.
    const PsfFont plain = load_font_file(write("plain.psf", psf2({marked(7), marked(8)}, {})));
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(plain.glyphs[0], marked(7));
    EXPECT_EQ(plain.glyphs[1], marked(8));
    EXPECT_EQ(plain.glyphs[2], font8x8()[2]);
}

TEST_F(FontFile, WhatIsNoUsableFontSaysWhy) {
    std::string cut = psf2({marked(0), marked(1)}, {"A", "B"});
    cut.resize(32 + 12);
    const std::string gz_path = write_gzipped("cut.gz", psf2({marked(0)}, {"A"}));
    std::string damaged_gz = test::file_bytes(gz_path);
    damaged_gz.resize(damaged_gz.size() - 12);
    damaged_gz[12] ^= 0x5A;
    // A whole font gzipped, then cut or spoilt at its end, where gzread
    // alone does not see it: the trailer (CRC-32 and length) cut off, half
    // of it cut off, the data cut in the middle, and a wrong CRC-32.
    const std::string font_gz =
        test::file_bytes(write_gzipped("whole.gz", psf2({marked(0), marked(1)}, {"A", "B"})));
    std::string wrong_crc = font_gz;
    wrong_crc[wrong_crc.size() - 8] ^= 0x01;
    struct Case {
        const char* name;
        std::string bytes;
        std::string fault;
    };
    const Case cases[] = {
        {"text", "hello, not a font\n", "not a PSF1 or PSF2 console font"},
        {"empty", "", "not a PSF1 or PSF2 console font"},
        {"8x16 PSF1", psf1({}, 16), "its glyphs are 8x16, not 8x8"},
        {"9x8 PSF2", psf2({marked(0)}, {"A"}, 9, 8), "its glyphs are 9x8, not 8x8"},
        {"glyphs cut short", cut, "its glyphs are cut short"},
        {"table cut short", psf2({marked(0), marked(1)}, {"A"}), "its Unicode table is cut short"},
        {"bad UTF-8 in the table", psf2({marked(0)}, {"\xC3"}), "malformed UTF-8"},
        {"header cut short", std::string("\x72\xB5\x4A\x86\0\0", 6), "header is cut short"},
        {"damaged gzip", damaged_gz, "gzip data is damaged"},
        {"gzip without its trailer", font_gz.substr(0, font_gz.size() - 8),
         "gzip data is cut short"},
        {"gzip without its length", font_gz.substr(0, font_gz.size() - 4),
         "gzip data is cut short"},
        {"gzip cut in its data", font_gz.substr(0, font_gz.size() / 2), "gzip data is cut short"},
        {"gzip with a wrong CRC-32", wrong_crc, "gzip data is damaged"},
    };
    for (const Case& c : cases) {
        const std::string path = write("bad", c.bytes);
        const PsfFont font = load_font_file(path);
        EXPECT_NE(font.error.find(c.fault), std::string::npos) << c.name << ": " << font.error;
        EXPECT_EQ(font.error.rfind(path + ": ", 0), 0u) << c.name << ": names the file";
    }
    EXPECT_NE(load_font_file((dir_ / "missing").string()).error.find("No such file"),
              std::string::npos);
    EXPECT_NE(load_font_file(dir_.string()).error.find("directory"), std::string::npos);
}

TEST_F(FontFile, TheMachineDrawsTextInTheChosenFont) {
    std::vector<std::vector<std::uint16_t>> table(256);
    table[1] = {'H'};
    MachineConfig config;
    config.font = load_font_file(write("font.psf", psf1(table))).glyphs;
    test::TestMachine t(config);
    t.m.set_graphics_mode();
    t.m.set_text_colour(15);
    t.m.print_text("Hi");
    for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 8; ++y) {
            const Glyph& g = x < 8 ? marked(1) : font8x8()['i'];
            const bool lit = (g[static_cast<std::size_t>(y)] & (0x80 >> (x % 8))) != 0;
            EXPECT_EQ(t.m.read_pixel(x, y), lit ? 15 : 0) << x << "," << y;
        }
    }
}

// Debian's console fonts (console-setup-linux) are real PSF files to try.
TEST_F(FontFile, ARealDebianConsoleFont) {
    const fs::path real = "/usr/share/consolefonts/Lat2-VGA8.psf.gz";
    if (!fs::exists(real)) {
        GTEST_SKIP() << real << " is not installed (package console-setup-linux)";
    }
    const PsfFont font = load_font_file(real.string());
    ASSERT_EQ(font.error, "");
    // Latin-2 leaves out some of code page 437's letters and symbols, but
    // holds ASCII and the box drawing the PC's screen is known for.
    EXPECT_GE(font.codes_from_font, 200);
    for (const int code : {int{'A'}, int{'z'}, int{'0'}, 0xC4, 0xB3, 0xDB}) {
        EXPECT_NE(font.glyphs[static_cast<std::size_t>(code)], Glyph{}) << "code " << code;
    }
}

}  // namespace
}  // namespace tw
