// The message source built into records, the same for the tool and for
// --messages, and how a file's content tells a source from a message file.
#include <gtest/gtest.h>

#include <string>

#include "data/message_file.h"
#include "data/message_source.h"
#include "file_bytes.h"

namespace tw {
namespace {

// Both paths need TEST_SOURCE_DIR and TEST_BINARY_DIR defined as strings by the build: the text
// comes from the source tree, the built file from the build tree.
const std::string kShippedSource = std::string(TEST_SOURCE_DIR) + "/data/messages.txt";
const std::string kShippedFile = std::string(TEST_BINARY_DIR) + "/qelvo.dat";

// One input carries many edge cases: a byte order mark, CRLF beside LF line ends, two separators
// in a row, a message whose first line is empty, and a last message with neither line end nor
// separator.
TEST(BuildMessageSource, GivesTheRecordsOfItsMessagesBackToBack) {
    const BuiltSource built =
        build_message_source("\xEF\xBB\xBFOne\r\ntwo\r\n%\n%\n\ncaf\xC3\xA9\n%\nx");
    // The doubled % adds no empty message, so the count is 3 and not 4.
    EXPECT_EQ(built.message_count, 3);
    EXPECT_TRUE(built.problems.empty());
    // The byte order mark and the carriage returns leave no trace in the records. The two UTF-8
    // bytes of the accented e become the single code page 437 byte 0x82.
    EXPECT_EQ(built.image.bytes,
              assemble_message_file({{"One", "two"}, {"", "caf\x82"}, {"x"}}).bytes);
    // A byte-for-byte comparison, so qelvo.dat must be built from the current messages.txt before
    // this test runs.
    EXPECT_EQ(build_message_source(test::file_bytes(kShippedSource)).image.bytes,
              test::file_bytes(kShippedFile))
        << "the build makes qelvo.dat from data/messages.txt with the same code";
}

TEST(BuildMessageSource, TellsEachProblemsLineMessageAndLineWithin) {
    const BuiltSource built = build_message_source("ok\n%\na\n\nb\n%\n5 \xE2\x82\xAC\n");
    // Messages with problems are still counted.
    EXPECT_EQ(built.message_count, 3);
    ASSERT_EQ(built.problems.size(), 2u);
    EXPECT_EQ(source_problem_line("in.txt", built.problems[0]),
              "in.txt:4: message 2, line 2: empty; only the first line of a message may be empty");
    EXPECT_EQ(source_problem_line("in.txt", built.problems[1]),
              "in.txt:7: message 3, line 1: character '\xE2\x82\xAC' (U+20AC) has no code page "
              "437 form; write EUR instead");
    EXPECT_TRUE(built.image.bytes.empty()) << "no records from a faulty source";
}

TEST(BuildMessageSource, TypographicPunctuationIsWrittenAsThePlainForms) {
    struct Case {
        // UTF-8, as the source file holds it.
        std::string typed;
        // Code page 437 bytes, as they go into the record.
        std::string plain;
        // Counts the typographic characters replaced, not the characters written: the ellipsis
        // counts once though it becomes three dots, and the no-break space counts as none.
        int count;
    };
    // Some literals are split in two because a hex escape takes in every hex digit after it:
    // without the split, the 2 after \x93 and the b after \xA0 would become part of the escape.
    const Case cases[] = {
        {"it\xE2\x80\x99s", "it's", 1},               // right single quote
        {"\xE2\x80\x98so\xE2\x80\x99", "'so'", 2},    // single quotes
        {"\xE2\x80\x9Cso\xE2\x80\x9D", "\"so\"", 2},  // double quotes
        {"1\xE2\x80\x93"
         "2 \xE2\x80\x94 3",
         "1-2 - 3", 2},                    // en and em dash
        {"and\xE2\x80\xA6", "and...", 1},  // ellipsis
        {"no\xC2\xA0"
         "break",
         "no\xFF"
         "break",
         0},  // the PC's own no-break space
        {"plain 'text' - ...", "plain 'text' - ...", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        const BuiltSource built = build_message_source(c.typed + "\n");
        // The message is evaluated only when the assertion fails, so problems[0] is read only if
        // there is one.
        ASSERT_TRUE(built.problems.empty()) << built.problems[0].text;
        EXPECT_EQ(built.plain_forms, c.count);
        EXPECT_EQ(built.image.bytes, assemble_message_file({{c.plain}}).bytes);
    }
    // The ellipsis takes three of the forty columns.
    const BuiltSource long_line = build_message_source(std::string(38, 'x') + "\xE2\x80\xA6\n");
    // 38 characters and the three dots make 41, so the width is checked after the replacement, not
    // on the 39 characters typed.
    ASSERT_EQ(long_line.problems.size(), 1u);
    EXPECT_EQ(long_line.problems[0].text, "41 characters, at most 40");
    // rfind from position 0 finds only a match at the very start, so this checks the opening
    // words, with the singular for a count of one, and leaves the rest of the note free.
    EXPECT_EQ(plain_forms_note(1).rfind("1 typographic character written as", 0), 0u);
    // Forty with it, and a line far past the width counted to its end.
    const BuiltSource forty = build_message_source(std::string(37, 'x') + "\xE2\x80\xA6\n");
    ASSERT_TRUE(forty.problems.empty()) << forty.problems[0].text;
    EXPECT_EQ(forty.image.bytes, assemble_message_file({{std::string(37, 'x') + "..."}}).bytes);
    const BuiltSource far = build_message_source(std::string(100000, 'x') + "\xE2\x80\xA6\n");
    ASSERT_EQ(far.problems.size(), 1u);
    EXPECT_EQ(far.problems[0].text, "100003 characters, at most 40");
}

// A line that is not UTF-8 is said to be so, and nothing else of it, even
// where a fault of its characters comes before the broken sequence.
TEST(BuildMessageSource, ALineThatIsNotUtf8IsSaidToBeSoAlone) {
    // In turn: a control character before an invalid byte, a tab before a two-byte sequence cut
    // short, a three-byte sequence cut short, and a stray continuation byte in a line that is also
    // too long.
    const std::vector<std::string> lines = {"\x01\xFF", "\t\xC3", "ok\xE2\x80",
                                            std::string(50, 'x') + "\x80"};
    for (const std::string& line : lines) {
        // The sound second message shows that the broken line adds no problem to what follows it.
        const BuiltSource built = build_message_source(line + "\n%\nfine\n");
        ASSERT_EQ(built.problems.size(), 1u) << built.problems[0].text;
        EXPECT_EQ(built.problems[0].text, "not valid UTF-8");
        EXPECT_EQ(built.problems[0].line_number, 1);
    }
}

TEST(BuildMessageSource, ACharacterThatCannotBeWrittenIsNamedWithWhatToDo) {
    // Each pair holds the character as typed and the whole text of the problem expected for it.
    const std::pair<std::string, std::string> cases[] = {
        {"\xE2\x84\xA2",
         "character '\xE2\x84\xA2' (U+2122) has no code page 437 form; write (TM) "
         "instead"},
        {"\xC5\x82",
         "character '\xC5\x82' (U+0142) has no code page 437 form; write it with "
         "characters the PC has: ASCII, or the accented letters, symbols and lines "
         "of code page 437"},
        // Invisible ones by their code point alone.
        {"\xE2\x80\xAE",
         "character U+202E has no code page 437 form; write it with characters "
         "the PC has: ASCII, or the accented letters, symbols and lines of code "
         "page 437"},
        {"\t", "a tab; write blanks instead (the PC would show a tab as '\xE2\x97\x8B')"},
        {"\x7F",
         "control character U+007F; take it out, or write '\xE2\x8C\x82' if that is what "
         "you mean (the PC shows it for code 127)"},
    };
    for (const auto& [typed, problem] : cases) {
        const BuiltSource built = build_message_source("a" + typed + "\n");
        ASSERT_EQ(built.problems.size(), 1u) << problem;
        EXPECT_EQ(built.problems[0].text, problem);
    }
}

TEST(BuildMessageSource, KeepsTheFirstHundredProblemsAndCountsTheRest) {
    // The line is also far wider than 40, yet the total below is exactly 5000, so no width problem
    // is added to those of the control characters.
    const BuiltSource built = build_message_source(std::string(5000, '\x01') + "\n%\nok\n");
    EXPECT_EQ(built.message_count, 2);
    // The list stops at the limit while problem_count goes on counting; the line for those left
    // out gives the difference, 5000 - 100 = 4900.
    ASSERT_EQ(built.problems.size(), kSourceProblemsShown);
    EXPECT_EQ(built.problem_count, 5000u) << "one for each control character";
    EXPECT_EQ(source_problems_left_out_line("in.txt", built),
              "in.txt: 4900 more problems not shown");
    // One problem, the empty second line, is under the limit, so there is nothing to report as
    // left out.
    EXPECT_EQ(source_problems_left_out_line("in.txt", build_message_source("a\n\nb\n")), "");
}

TEST(MessageFileKind, ByContent) {
    struct Case {
        // Shown when a case fails, since the bytes themselves may be unprintable or long.
        const char* name;
        std::string bytes;
        MessageFileKind kind;
    };
    const std::string built = assemble_message_file({{"Hello", "world"}}).bytes;
    const std::string line(40, '7');
    // Only characters that stay printable ASCII when stored go in here, so the kind cannot be told
    // from unprintable bytes.
    const std::string digits = assemble_message_file({{"1, 2, 3...", line, line}}).bytes;
    // The cases come in pairs that rule out simple tests: a marker need not be at the start,
    // control bytes without one do not make a message file, and the marker's letters alone do not
    // either.
    const Case cases[] = {
        {"a built file", built, MessageFileKind::data_file},
        {"the shipped file", test::file_bytes(kShippedFile), MessageFileKind::data_file},
        {"a file with bytes before its first marker", "\xFF\xFE" + built,
         MessageFileKind::data_file},
        // Digits and punctuation are stored as printable ASCII, and three
        // full lines leave no room for padding: text, and a message file.
        {"a built file that is ASCII text", digits, MessageFileKind::data_file},
        {"the shipped source", test::file_bytes(kShippedSource), MessageFileKind::source},
        {"an empty file", "", MessageFileKind::source},
        // Faulty sources stay sources, so that they get the source's errors.
        {"a source in Latin-1", "caf\xE9\n", MessageFileKind::source},
        {"a source with a tab", "a\tb\n", MessageFileKind::source},
        {"markerless control bytes", std::string(200, kPaddingByte), MessageFileKind::source},
        {"a source that writes the marker's letters", "NKNK\n%\nsays the sign\n",
         MessageFileKind::source},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_file_kind(c.bytes), c.kind) << c.name;
    }
}

}  // namespace
}  // namespace tw
