// --messages: a source and the message file built from it give the same
// bytes; what keeps a file from being used is the message tool's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/message_source.h"
#include "program/own_messages.h"

namespace tw {
namespace {

TEST(OwnMessages, SourceAndItsFileGiveTheSameImage) {
    const std::string source = "Happy New Year\n%\nfrom all of us\n";
    const OwnMessages from_source = own_messages_from("mine.txt", source);
    ASSERT_TRUE(from_source.image);
    EXPECT_TRUE(from_source.errors.empty());
    const OwnMessages from_file = own_messages_from("mine.dat", *from_source.image);
    ASSERT_TRUE(from_file.image);
    EXPECT_EQ(*from_file.image, *from_source.image);
}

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
    const OwnMessages none = own_messages_from("none.txt", "%\n%\n");
    EXPECT_FALSE(none.image);
    ASSERT_EQ(none.errors.size(), 1u);
    EXPECT_EQ(none.errors[0].rfind("thornwhistle: --messages: none.txt holds no messages", 0), 0u);
    const OwnMessages missing = read_own_messages("/nonexistent/mine.txt");
    EXPECT_EQ(missing.errors, (std::vector<std::string>{
                                  "thornwhistle: --messages: cannot read /nonexistent/mine.txt: "
                                  "No such file or directory"}));
}

}  // namespace
}  // namespace tw
