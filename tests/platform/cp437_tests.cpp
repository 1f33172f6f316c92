/*
 * Checks the two directions of the code page 437 mapping against known pairs and against each
 * other. Going from a code to its code point and back must return the same code for all 256 codes.
 * The trip from a code point need not come back to where it began, since control characters and
 * some look-alikes share a code with another character.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/keys.h"

namespace tw {
namespace {

struct Pair {
    char32_t unicode;
    std::uint8_t code;
};

TEST(Cp437, KnownCharactersMapBothWays) {
    const std::vector<Pair> pairs = {
        {U'é', 130},      {U'ü', 129}, {U'ß', 225}, {U'░', 176}, {U'☺', 1},   {U'☻', 2},
        {U'♪', 13},       {U'◙', 10},  {U'▼', 31},  {U'⌂', 127}, {U'Ç', 128}, {U'ƒ', 159},
        {U'ª', 166},      {U'»', 175}, {U'│', 179}, {U'╬', 206}, {U'┌', 218}, {U'█', 219},
        {U'▀', 223},      {U'α', 224}, {U'µ', 230}, {U'∞', 236}, {U'√', 251}, {U'■', 254},
        {U'\u00A0', 255}, {U' ', 32},  {U'A', 65},  {U'z', 122}, {U'~', 126}, {U'0', 48},
    };
    for (const Pair& pair : pairs) {
        EXPECT_EQ(cp437_from_unicode(pair.unicode), pair.code)
            << "U+" << std::hex << static_cast<int>(pair.unicode);
        EXPECT_EQ(unicode_from_cp437(pair.code), pair.unicode) << "code " << int{pair.code};
    }
}

TEST(Cp437, AsciiMapsToItself) {
    for (char32_t cp = 32; cp <= 126; ++cp) {
        EXPECT_EQ(cp437_from_unicode(cp), static_cast<std::uint8_t>(cp)) << int(cp);
        EXPECT_EQ(unicode_from_cp437(static_cast<std::uint8_t>(cp)), cp) << int(cp);
    }
}

TEST(Cp437, EveryCodeHasItsOwnCodePoint) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop. If two codes gave the same code point, the way back could return only one of them and
    // the other would fail here.
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        EXPECT_EQ(cp437_from_unicode(unicode_from_cp437(byte)), byte) << "code " << code;
    }
}

// Esc goes in as 27, yet 27 comes out as ←. Code 0 has no symbol and stays NUL both ways.
TEST(Cp437, ControlsAreTheirOwnCodesButShowAsSymbols) {
    EXPECT_EQ(unicode_from_cp437(0), U'\0');
    EXPECT_EQ(cp437_from_unicode(U'\0'), 0);
    EXPECT_EQ(cp437_from_unicode(U'\r'), 13);
    EXPECT_EQ(cp437_from_unicode(U'\x1B'), 27);
    EXPECT_EQ(cp437_from_unicode(U'\x7F'), 127);
    EXPECT_EQ(unicode_from_cp437(27), U'←');
    EXPECT_EQ(unicode_from_cp437(127), U'⌂');
}

// β shares 225 with ß, and 225 comes back as ß.
TEST(Cp437, LookAlikesOfTheGreekAndMathsGlyphs) {
    EXPECT_EQ(cp437_from_unicode(U'β'), 225);
    EXPECT_EQ(cp437_from_unicode(U'μ'), 230);  // Greek mu, beside the micro sign
    EXPECT_EQ(cp437_from_unicode(U'Ω'), 234);  // ohm sign
    EXPECT_EQ(cp437_from_unicode(U'∑'), 228);
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
    // U+0080 must not pass through as code 128, which is Ç, and 0x110000 is one past Unicode's
    // last code point.
    const std::vector<char32_t> absent = {U'€',      U'À',          U'þ',      U'\u0080', U'\u00A4',
                                          U'\u4E00', U'\U0001F600', U'\uFFFD', U'\u2501', 0x110000};
    for (const char32_t cp : absent) {
        // The answer is nullopt and not 0, since 0 is the code of NUL.
        EXPECT_EQ(cp437_from_unicode(cp), std::nullopt) << "U+" << std::hex << int(cp);
    }
}

}  // namespace
}  // namespace tw
