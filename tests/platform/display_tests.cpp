/*
 * Drives a fresh Display in each test and reads its palette table, pixels, text and mode back. The
 * table is flat, three components to an entry in red, green, blue order, and a small helper turns
 * an entry number into that triple. Two paths write it: index-then-data calls, which carry a
 * position from one call to the next, and set_palette_attribute, which takes one packed number.
 * The palette tests switch to graphics mode first because that loads the default colours they
 * build on.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "platform/display.h"
#include "platform/errors.h"

namespace tw {
namespace {

std::tuple<int, int, int> entry(const DacTable& dac, int e) {
    return {dac[3 * e], dac[3 * e + 1], dac[3 * e + 2]};
}

TEST(DefaultPalette, MatchesTheBiosAnchorsAndEveryEntryTheShowUses) {
    const DacTable dac = default_palette();
    const std::vector<std::pair<int, std::tuple<int, int, int>>> expected = {
        {0, {0, 0, 0}},      {6, {42, 21, 0}},   {9, {21, 21, 63}},  {15, {63, 63, 63}},
        {16, {0, 0, 0}},     {23, {24, 24, 24}}, {24, {28, 28, 28}}, {25, {32, 32, 32}},
        {26, {36, 36, 36}},  {27, {40, 40, 40}}, {28, {45, 45, 45}}, {29, {50, 50, 50}},
        {30, {56, 56, 56}},  {31, {63, 63, 63}}, {32, {0, 0, 63}},   {40, {63, 0, 0}},
        {41, {63, 16, 0}},   {42, {63, 31, 0}},  {43, {63, 47, 0}},  {44, {63, 63, 0}},
        {45, {47, 63, 0}},   {46, {31, 63, 0}},  {47, {16, 63, 0}},  {48, {0, 63, 0}},
        {49, {0, 63, 16}},   {50, {0, 63, 31}},  {51, {0, 63, 47}},  {52, {0, 63, 63}},
        {56, {31, 31, 63}},  {80, {45, 45, 63}}, {104, {0, 0, 28}},  {176, {0, 0, 16}},
        {247, {11, 12, 16}}, {248, {0, 0, 0}},   {255, {0, 0, 0}},
    };
    for (const auto& [e, rgb] : expected) {
        EXPECT_EQ(entry(dac, e), rgb) << "entry " << e;
    }
}

TEST(DefaultPalette, EveryComponentIsSixBits) {
    for (const auto c : default_palette()) {
        EXPECT_LE(c, 63);
    }
}

TEST(Dac, WrittenComponentsKeepTheirLowSixBits) {
    Display d;
    d.set_graphics_mode();
    d.dac_write_index(10);
    // The value modulo 64 is what stays: 64 gives 0, 100 is 64 + 36 and gives 36, and 4032 is 63 *
    // 64 and gives 0.
    for (int v : {64, 100, 4032}) {
        d.dac_write_data(v);
    }
    EXPECT_EQ(entry(d.dac(), 10), std::make_tuple(0, 36, 0));
}

TEST(Dac, WriteIndexAdvancesAfterBlueAndWrapsFrom255To0) {
    Display d;
    d.set_graphics_mode();
    d.dac_write_index(255);
    for (int v : {1, 2, 3, 4, 5, 6}) {
        d.dac_write_data(v);
    }
    EXPECT_EQ(entry(d.dac(), 255), std::make_tuple(1, 2, 3));
    EXPECT_EQ(entry(d.dac(), 0), std::make_tuple(4, 5, 6));
}

TEST(Dac, ANewWriteIndexRestartsAtRed) {
    Display d;
    d.set_graphics_mode();
    d.dac_write_index(3);
    d.dac_write_data(9);
    // The 9 went to red and left the position at green. Without a restart here the 7 would land in
    // green; green and blue keep the 42s of default entry 3.
    d.dac_write_index(3);
    d.dac_write_data(7);
    EXPECT_EQ(entry(d.dac(), 3), std::make_tuple(7, 42, 42));
}

TEST(Dac, AReadFromZeroReturns768ComponentsEndingWithBlueOf255) {
    Display d;
    d.set_graphics_mode();
    // Packed as red + 256 * green + 65536 * blue, so this stores (1, 2, 3).
    d.set_palette_attribute(255, 1 + 256 * 2 + 65536 * 3);
    d.dac_read_index(0);
    std::vector<int> read;
    for (int i = 0; i < 768; ++i) {
        read.push_back(d.dac_read_data());
    }
    // Component 18 is 3 * 6, the red of entry 6; 765 and 767 are the red and blue of entry 255.
    EXPECT_EQ(read[18], 42);
    EXPECT_EQ(read[765], 1);
    EXPECT_EQ(read[767], 3);
    EXPECT_EQ(d.dac_read_data(), 0);  // wrapped round to red of entry 0
}

TEST(PaletteAttribute, SetsTheSameTableAsThePorts) {
    Display d;
    d.set_graphics_mode();
    d.set_palette_attribute(16, 62 * 65536);
    EXPECT_EQ(entry(d.dac(), 16), std::make_tuple(0, 0, 62));
    for (int c : {0, 17, 63}) {
        d.set_palette_attribute(0, c + 256 * c + 65536 * c);
        EXPECT_EQ(entry(d.dac(), 0), std::make_tuple(c, c, c));
    }
    d.set_palette_attribute(0, -1);
    EXPECT_EQ(entry(d.dac(), 0), std::make_tuple(63, 63, 63));
}

TEST(PaletteAttribute, ValuesOutOfTheFormAreIllegalFunctionCalls) {
    Display d;
    d.set_graphics_mode();
    // Each value breaks the form in one place: 64 is one too many for red, then for green, then
    // for blue; -2 is negative without being -1; 1 << 24 sets a bit above the blue byte.
    for (std::int64_t bad : {std::int64_t{64}, std::int64_t{64 * 256}, std::int64_t{64} * 65536,
                             std::int64_t{-2}, std::int64_t{1} << 24}) {
        try {
            d.set_palette_attribute(1, bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.code(), ErrorCode::illegal_function_call);
            EXPECT_STREQ(e.what(), "Illegal function call");
        }
    }
    EXPECT_THROW(d.set_palette_attribute(256, 0), RunTimeError);
    // A refused value leaves the entry as it was, here the default (0, 0, 42).
    EXPECT_EQ(entry(d.dac(), 1), std::make_tuple(0, 0, 42));
}

TEST(Modes, GraphicsModeClearsThePixelsAndLoadsTheDefaultPalette) {
    Display d;
    d.set_graphics_mode();
    d.set_pixel(5, 5, 9);
    d.set_palette_attribute(6, 0);
    d.set_graphics_mode();
    EXPECT_EQ(d.pixel(5, 5), 0);
    EXPECT_EQ(d.dac(), default_palette());
    EXPECT_EQ(d.mode(), DisplayMode::graphics);
}

TEST(Modes, TextModeClearsTheTextScreen) {
    Display d;
    d.put_text(3, 4, 'x');
    d.set_text_mode();
    EXPECT_EQ(d.mode(), DisplayMode::text);
    EXPECT_EQ(d.text_row(3), "");
}

}  // namespace
}  // namespace tw
