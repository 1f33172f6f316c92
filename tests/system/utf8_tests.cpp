/*
 * Checks UTF-8 reading and writing against byte strings at the edges of the encoding. One test
 * reads single sequences, one walks through a text mixing good and bad bytes, and one encodes code
 * points and reads them back. The length reported for a faulty sequence matters as much as its
 * status, since it decides where reading resumes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/utf8.h"

namespace tw {
namespace {

using namespace std::string_literals;

// For a valid sequence, length is its size. For an invalid one it is the number of bytes to skip,
// and for a truncated one the number of bytes present. The code point is compared only when the
// status is valid, so the 0 in the other rows is a filler.
struct ReadCase {
    const char* what;
    std::string bytes;
    Utf8Status status;
    char32_t code_point;
    std::size_t length;
};

// Turns the status into text so that a failed comparison prints a word instead of a raw enum
// value.
const char* name(Utf8Status status) {
    switch (status) {
        case Utf8Status::valid:
            return "valid";
        case Utf8Status::invalid:
            return "invalid";
        case Utf8Status::truncated:
            return "truncated";
    }
    return "?";
}

TEST(Utf8, ReadsOneSequence) {
    constexpr auto valid = Utf8Status::valid;
    constexpr auto invalid = Utf8Status::invalid;
    constexpr auto truncated = Utf8Status::truncated;
    // The s suffix keeps the NUL as a one-byte string; a plain literal would convert to an empty
    // one. Some literals are split because a hex escape takes in every hex digit after it, so a
    // following A would become part of the escape.
    const ReadCase cases[] = {
        // The shortest and longest value of each length.
        {"NUL", "\x00"s, valid, 0x00, 1},
        {"DEL", "\x7F", valid, 0x7F, 1},
        {"two bytes, lowest", "\xC2\x80", valid, 0x80, 2},
        {"two bytes, highest", "\xDF\xBF", valid, 0x7FF, 2},
        {"three bytes, lowest", "\xE0\xA0\x80", valid, 0x800, 3},
        {"three bytes, below the surrogates", "\xED\x9F\xBF", valid, 0xD7FF, 3},
        {"three bytes, above the surrogates", "\xEE\x80\x80", valid, 0xE000, 3},
        {"three bytes, highest", "\xEF\xBF\xBF", valid, 0xFFFF, 3},
        {"four bytes, lowest", "\xF0\x90\x80\x80", valid, 0x10000, 4},
        {"four bytes, highest", "\xF4\x8F\xBF\xBF", valid, 0x10FFFF, 4},
        {"only the first character",
         "\xC3\xA9"
         "z",
         valid, 0xE9, 2},
        // Overlong forms.
        {"overlong NUL", "\xC0\x80", invalid, 0, 1},
        {"overlong DEL", "\xC1\xBF", invalid, 0, 1},
        {"overlong in three bytes", "\xE0\x9F\xBF", invalid, 0, 1},
        {"overlong in four bytes", "\xF0\x8F\xBF\xBF", invalid, 0, 1},
        // Surrogates and values past Unicode.
        {"first surrogate", "\xED\xA0\x80", invalid, 0, 1},
        {"last surrogate", "\xED\xBF\xBF", invalid, 0, 1},
        {"just past U+10FFFF", "\xF4\x90\x80\x80", invalid, 0, 1},
        {"lead F5", "\xF5\x80\x80\x80", invalid, 0, 1},
        {"lead F8", "\xF8\x88\x80\x80\x80", invalid, 0, 1},
        {"byte FF", "\xFF", invalid, 0, 1},
        // Continuation bytes out of place.
        {"stray continuation", "\x80", invalid, 0, 1},
        {"second byte not a continuation",
         "\xC3"
         "A",
         invalid, 0, 1},
        {"third byte not a continuation",
         "\xE2\x82"
         "A",
         invalid, 0, 2},
        {"fourth byte not a continuation",
         "\xF0\x9F\x98"
         "A",
         invalid, 0, 3},
        // Cut off by the end of the text: more bytes could complete them.
        {"empty", "", truncated, 0, 0},
        {"lead of two alone", "\xC3", truncated, 0, 1},
        {"two of three", "\xE2\x82", truncated, 0, 2},
        {"three of four", "\xF0\x9F\x98", truncated, 0, 3},
        {"E0 alone", "\xE0", truncated, 0, 1},
        {"F4 with a second byte in range", "\xF4\x8F", truncated, 0, 2},
        // Cut off, but no byte could complete them.
        {"cut overlong", "\xE0\x80", invalid, 0, 1},
        {"cut surrogate", "\xED\xA0", invalid, 0, 1},
        {"cut past U+10FFFF", "\xF4\x90", invalid, 0, 1},
    };
    for (const ReadCase& c : cases) {
        const Utf8Sequence got = read_utf8(c.bytes);
        EXPECT_STREQ(name(got.status), name(c.status)) << c.what;
        // A fault covers only the bytes that could still begin a character. E2 82 before A is a
        // good start, so 2 bytes go and A is read next. E0 never allows 80 as its second byte, so
        // only 1 goes.
        EXPECT_EQ(got.length, c.length) << c.what;
        if (c.status == Utf8Status::valid) {
            EXPECT_EQ(got.code_point, c.code_point) << c.what;
        }
    }
}

// Reading goes on after a fault at the first byte that can start a
// character, so no good character is lost beside a bad one.
TEST(Utf8, DecodeWalksPastFaults) {
    // The faults are FF, which starts nothing, E2 82 cut short by C0, C0 itself, and F0 9F cut
    // short by the end. The literal is split before b, which is a hex digit and would otherwise
    // join the escape.
    const std::string text =
        "a\xC3\xA9\xFF\xE2\x82\xC0\xE2\x96\x88"
        "b\xF0\x9F";
    struct Step {
        std::optional<char32_t> code_point;
        std::size_t pos_after;
    };
    // Positions are those after each step. E2 82 moves from 4 to 6 as one fault, then C0 from 6 to
    // 7 as another. The cut-off end moves from 11 to 13, so truncated input also gives no value
    // but still advances.
    const std::vector<Step> want = {
        {U'a', 1},         {U'\u00E9', 3},  {std::nullopt, 4}, {std::nullopt, 6},
        {std::nullopt, 7}, {U'\u2588', 10}, {U'b', 11},        {std::nullopt, 13},
    };
    std::size_t pos = 0;
    for (const Step& step : want) {
        // Each step must begin inside the text; stopping here keeps one early overrun from causing
        // a string of misleading failures.
        ASSERT_LT(pos, text.size());
        const std::optional<char32_t> got = decode_utf8(text, pos);
        EXPECT_EQ(got, step.code_point) << "step ending at " << step.pos_after;
        EXPECT_EQ(pos, step.pos_after);
    }
    EXPECT_EQ(pos, text.size());
}

// The values lie on both sides of each change in length: 7F and 80, 7FF and 800, FFFF and 10000.
// As an example from the middle, 2302 splits into the bits 0010, 001100 and 000010, giving E2 8C
// 82.
TEST(Utf8, AppendWritesTheShortestForm) {
    const struct {
        char32_t cp;
        std::string bytes;
    } cases[] = {
        {0x00, "\x00"s},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x2302, "\xE2\x8C\x82"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // Starting with a character in the string shows that the bytes are added to it and do not
        // replace it.
        std::string out = "x";
        append_utf8(out, c.cp);
        EXPECT_EQ(out, "x" + c.bytes) << "U+" << std::hex << static_cast<unsigned>(c.cp);
        // Reading the expected bytes back ties the two directions together, so writer and reader
        // must agree on each value.
        const Utf8Sequence back = read_utf8(c.bytes);
        EXPECT_EQ(back.status, Utf8Status::valid);
        EXPECT_EQ(back.code_point, c.cp);
    }
}

}  // namespace
}  // namespace tw
