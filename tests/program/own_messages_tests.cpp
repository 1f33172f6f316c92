// --messages: a source and the message file built from it give the same
// bytes; what keeps a file from being used is the message tool's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/message_source.h"
#include "program/own_messages.h"

namespace tw {
namespace {

// The image built from the source goes back in as if it were a file and must come out byte for
// byte. The ASSERTs come before each dereference, since a refused input leaves the image empty.
TEST(OwnMessages, SourceAndItsFileGiveTheSameImage) {
    const std::string source = "Happy New Year\n%\nfrom all of us\n";
    const OwnMessages from_source = own_messages_from("mine.txt", source);
    ASSERT_TRUE(from_source.image);
    EXPECT_TRUE(from_source.errors.empty());
    const OwnMessages from_file = own_messages_from("mine.dat", *from_source.image);
    ASSERT_TRUE(from_file.image);
    EXPECT_EQ(*from_file.image, *from_source.image);
}

// The two curly quotes, the long dash and the curly apostrophe make the 4 in the expected note:
// one note counts them all, rather than one note per character. Replacing them is no error, and
// the image equals that of the plain ASCII text.
TEST(OwnMessages, TypographicPunctuationIsTakenWithOneNote) {
    const OwnMessages typed = own_messages_from(
        "mine.txt", "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x94 it\xE2\x80\x99s me\n");
    const OwnMessages plain = own_messages_from("mine.txt", "\"Hi\" - it's me\n");
    ASSERT_TRUE(typed.image);
    ASSERT_TRUE(plain.image);
    EXPECT_EQ(*typed.image, *plain.image);
    EXPECT_TRUE(typed.errors.empty());
    ASSERT_EQ(typed.notes.size(), 1u);
    EXPECT_EQ(typed.notes[0], "thornwhistle: --messages: mine.txt: " + plain_forms_note(4));
    EXPECT_TRUE(plain.notes.empty());
}

TEST(OwnMessages, FaultsAreTheToolsLinesAndOneOfItsOwn) {
    const OwnMessages bad = own_messages_from("bad.txt", "fine\n%\n\xE2\x82\xAC\n");
    EXPECT_FALSE(bad.image);
    EXPECT_EQ(bad.errors,
              (std::vector<std::string>{
                  "bad.txt:3: message 2, line 1: character '\xE2\x82\xAC' (U+20AC) has no code "
                  "page 437 form; write EUR instead",
                  "thornwhistle: --messages: bad.txt: 1 problem; the show does not start"}));
    // Where the show goes on (the page), the last line says so instead.
    const OwnMessages page = own_messages_from("bad.txt", "fine\n%\n\xE2\x82\xAC\n", "it goes on");
    ASSERT_EQ(page.errors.size(), 2u);
    EXPECT_EQ(page.errors[1], "thornwhistle: --messages: bad.txt: 1 problem; it goes on");
    // Separators alone hold no message, which is an error and not an empty image.
    const OwnMessages none = own_messages_from("none.txt", "%\n%\n");
    EXPECT_FALSE(none.image);
    ASSERT_EQ(none.errors.size(), 1u);
    EXPECT_EQ(none.errors[0].rfind("thornwhistle: --messages: none.txt holds no messages", 0), 0u);
    const OwnMessages missing = read_own_messages("/nonexistent/mine.txt");
    EXPECT_EQ(missing.errors, (std::vector<std::string>{
                                  "thornwhistle: --messages: cannot read /nonexistent/mine.txt: "
                                  "No such file or directory"}));
}

// A message file no probe can find a record in: refused before the show.
TEST(OwnMessages, AFileThatCanNeverGiveAMessageIsRefused) {
    // Four marker bytes and five text bytes make 9 in all. Each text byte stands 0x40 above its
    // character: 'A' is 0x41 and becomes 0x81, CR becomes 0x4D and LF 0x4A.
    const std::string record = "NKNK\x81\x4D\x4A\x4D\x4A";  // "A", CR LF, CR LF
    const std::string padding(100, '\x1A');
    struct Case {
        std::string bytes;
        std::string error;  // empty: taken
    };
    // Positions count from 1 and end at the length minus 100. With 150 bytes of padding before the
    // 9 byte record the file is 159 bytes long, so the last position is 59, and a marker at 151 is
    // out of reach. The last case has the same length with the marker exactly at 59, the furthest
    // place that still counts.
    const Case cases[] = {
        {record + padding, ""},
        {record,
         "thornwhistle: --messages: m.dat: 9 bytes long, shorter than the 100 bytes a "
         "message file needs"},
        {std::string(150, '\x1A') + record,
         "thornwhistle: --messages: m.dat: no record marker at positions 1 to 59, the only ones "
         "the show picks from"},
        {std::string(58, '\x1A') + record + std::string(92, '\x1A'), ""},  // at 59 of 159
    };
    for (const Case& c : cases) {
        const OwnMessages own = own_messages_from("m.dat", c.bytes);
        if (c.error.empty()) {
            EXPECT_TRUE(own.image) << ::testing::PrintToString(own.errors);
        } else {
            EXPECT_FALSE(own.image);
            EXPECT_EQ(own.errors, std::vector<std::string>{c.error});
        }
    }
}

}  // namespace
}  // namespace tw
