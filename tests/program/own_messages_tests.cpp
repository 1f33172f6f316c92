// --messages: a source and the message file built from it give the same
// bytes; what keeps a file from being used is the message tool's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/own_messages.h"

namespace tw {
namespace {

// A line holding only % divides the messages. The built image is handed back in as a file's
// content and must come out byte for byte the same.
TEST(OwnMessages, SourceAndItsFileGiveTheSameImage) {
    const std::string source = "Happy New Year\n%\nfrom all of us\n";
    const OwnMessages from_source = own_messages_from("mine.txt", source);
    ASSERT_TRUE(from_source.image);
    EXPECT_TRUE(from_source.errors.empty());
    const OwnMessages from_file = own_messages_from("mine.dat", *from_source.image);
    ASSERT_TRUE(from_file.image);
    EXPECT_EQ(*from_file.image, *from_source.image);
}

TEST(OwnMessages, FaultsAreTheToolsLinesAndOneOfItsOwn) {
    const OwnMessages bad = own_messages_from("bad.txt", "fine\n%\n\xE2\x80\x94\n");
    EXPECT_FALSE(bad.image);
    EXPECT_EQ(bad.errors,
              (std::vector<std::string>{
                  "bad.txt:3: message 2, line 1: character U+2014 has no code page 437 form",
                  "thornwhistle: --messages: bad.txt: 1 problem; the show does not start"}));
    // Dividers alone make no message, which is an error of its own.
    const OwnMessages none = own_messages_from("none.txt", "%\n%\n");
    EXPECT_FALSE(none.image);
    ASSERT_EQ(none.errors.size(), 1u);
    // rfind from position 0 tests for a prefix, leaving the rest of the line open.
    EXPECT_EQ(none.errors[0].rfind("thornwhistle: --messages: none.txt holds no messages", 0), 0u);
    const OwnMessages missing = read_own_messages("/nonexistent/mine.txt");
    EXPECT_EQ(missing.errors, (std::vector<std::string>{
                                  "thornwhistle: --messages: cannot read /nonexistent/mine.txt: "
                                  "No such file or directory"}));
}

}  // namespace
}  // namespace tw
