/*
 * Checks the way from a page address's query to command line arguments and back, and the wording
 * of errors on the page. A query becomes the argument list the desktop's parser takes, so both
 * share one set of options. From such a list come the link to share and the arguments for a start
 * from the beginning, each leaving some options out. Errors pass through a last step that turns
 * option names into parameter names.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "program/command_line.h"
#include "program/page_options.h"
#include "program/usage_text.h"

namespace tw {
namespace {

using Args = std::vector<std::string>;

struct QueryCase {
    const char* query;
    Args args;
};

// Items are split at "&" and empty ones dropped; then "+" becomes a space and %XX a byte. So
// keys=14+alt%2B7%3B+20+f7 gives "14 alt+7; 20 f7", where the escaped plus survives. The words are
// split at spaces, lose empty pieces, and go last behind "--", even when another item follows them
// in the query. A "%" without two hex digits after it stays as typed.
TEST(PageOptions, QueryItemsAreTheCommandLine) {
    const QueryCase cases[] = {
        {"", {}},
        {"?", {}},
        {"?fast&start-time=12:00:00&mute", {"--fast", "--start-time=12:00:00", "--mute"}},
        {"fast", {"--fast"}},
        {"?speed=4&&mute&", {"--speed=4", "--mute"}},
        {"?keys=14+alt%2B7%3B+20+f7", {"--keys=14 alt+7; 20 f7"}},
        {"?words=SEVEN+OWLS++DANCE%20AT+NOON&mute",
         {"--mute", "--", "SEVEN", "OWLS", "DANCE", "AT", "NOON"}},
        {"?start-time=12%3A00%3A00", {"--start-time=12:00:00"}},
        {"?keys=5+a%zz", {"--keys=5 a%zz"}},
        {"?keys=1+%", {"--keys=1 %"}},
        {"?words=caf%C3%A9", {"--", "caf\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(arguments_from_query(c.query), c.args) << c.query;
    }
}

// Only the arguments have to survive the round trip; the query's own spelling is not compared. The
// fourth case needs the escaping: a bare "&" would split the keys item in two, and a bare "+"
// would turn "a+b" into two words.
TEST(PageOptions, TheLinkToShareGivesTheSameArguments) {
    const Args cases[] = {
        {"--fast", "--start-time=12:00:00", "--mute"},
        {"--keys=14 alt+7; 20 f7", "--speed=2.5"},
        {"--mute", "--", "SEVEN", "OWLS", "DANCE", "AT", "NOON"},
        {"--keys=3 code:13&x", "--", "a+b", "100%"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(arguments_from_query(query_from_arguments(args)), args)
            << query_from_arguments(args);
    }
}

// (the arguments, the link's, from the start's)
struct DropCase {
    Args args;
    Args shared;
    Args from_start;
};

// The link keeps the moment (--began-at or --ends-at) and drops --mute; the start from the
// beginning does the opposite. Both stop looking at "--", since what follows is words: in the
// second case the option --mute goes from the link but the word "--mute" stays. --start-time is
// not a moment in this sense and stays in both.
TEST(PageOptions, TheLinkLeavesOutMuteAndTheStartLeavesOutTheMoment) {
    const DropCase cases[] = {
        {{"--mute", "--began-at=2026-12-31T23:00:00.000+01:00"},
         {"--began-at=2026-12-31T23:00:00.000+01:00"},
         {"--mute"}},
        {{"--volume=20", "--ends-at=2027-01-01T00:00", "--mute", "--", "--mute"},
         {"--volume=20", "--ends-at=2027-01-01T00:00", "--", "--mute"},
         {"--volume=20", "--mute", "--", "--mute"}},
        {{"--fast", "--start-time=12:00:00"},
         {"--fast", "--start-time=12:00:00"},
         {"--fast", "--start-time=12:00:00"}},
        {{"--", "--began-at=1"}, {"--", "--began-at=1"}, {"--", "--began-at=1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shared_arguments(c.args), c.shared) << query_from_arguments(c.args);
        EXPECT_EQ(arguments_from_the_start(c.args), c.from_start) << query_from_arguments(c.args);
    }
}

// Each item is fine alone, so the translation lets both through and the parser finds the conflict.
// The message still has its dashes because in_page_terms is not applied here.
TEST(PageOptions, ABadItemIsTheParsersOneLineError) {
    const Args args = arguments_from_query("?fast&speed=4");
    try {
        parse_command_line(args);
        FAIL() << "no error";
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), "--speed: cannot be combined with --fast");
    }
}

// The error a query gives on the page: the parameters' own names.
std::string page_error(const char* query) {
    const Args args = arguments_from_query(query);
    try {
        // This check has to come before the parser, which knows the desktop's options and would
        // accept some that the page must refuse, such as --wav with a file name.
        check_page_parameters(args);
        parse_command_line(args);
    } catch (const UsageError& e) {
        return in_page_terms(e.what());
    }
    // An empty string stands for a query that was accepted.
    return "";
}

// In the speed case the quoted '--fast' keeps its dashes, because it is the value the user typed
// and not an option's name. The words after "--" are not checked as parameters, so --foo is
// accepted there.
TEST(PageOptions, ErrorsNameTheAddressParameter) {
    const std::pair<const char*, const char*> cases[] = {
        {"?foo", "unknown parameter 'foo' (see ?help)"},
        {"?mute&foo=1", "unknown parameter 'foo' (see ?help)"},
        {"?-h", "unknown parameter '-h' (see ?help)"},
        {"?fast&speed=4", "speed: cannot be combined with fast"},
        {"?speed", "speed: needs a value (speed=...)"},
        {"?words", "words: needs a value (words=...)"},
        {"?mute=1", "mute: takes no value"},
        {"?speed=--fast", "speed: expected a number from 0.001 to 1000, got '--fast'"},
        {"?keys=1+nokey", "keys: unknown key 'nokey'"},
        {"?began-at=5&fast", "began-at: cannot be combined with fast"},
        {"?video=window", "video: the page always shows the picture in the page"},
        {"?terminal-graphics=sixel",
         "terminal-graphics: the page always shows the picture in "
         "the page"},
        {"?scale=2", "scale: the page follows the size of the browser window"},
        {"?font=x.psf", "font: a page cannot read files; not available in the page"},
        {"?wav=x.wav", "wav: not available in the page"},
        {"?record=x.webm", "record: not available in the page"},
        {"?captions=x.vtt", "captions: not available in the page"},
        {"?messages=mine.txt",
         "messages: a page cannot read files; choose the file in Help, or drop it on the page"},
        // What the page takes is no error; the words are not parameters.
        {"?fast&start-time=12:00:00&mute&volume=20&keys=5+f7&shot=9:/a.png", ""},
        {"?mute&words=--foo+video", ""},
        {"?crt&mute", ""},
        {"?crt=1", "crt: takes no value"},
    };
    for (const auto& [query, want] : cases) {
        EXPECT_EQ(page_error(query), want) << query;
    }
}

// Dashes go only where they begin a name outside quotes. Those inside "a--b" and the "--" standing
// alone stay, while "see --help" becomes "see ?help".
TEST(PageOptions, TheDesktopsNamesGiveWayOnlyOutsideQuotedValues) {
    const std::pair<const char*, const char*> cases[] = {
        {"unknown option '--foo' (see --help)", "unknown option '--foo' (see ?help)"},
        {"--shot: @5.000 is 1.000 s before the show begins",
         "shot: @5.000 is 1.000 s before the show begins"},
        {"--record-to: must come after --record-from", "record-to: must come after record-from"},
        {"a--b -- c", "a--b -- c"},
    };
    for (const auto& [message, want] : cases) {
        EXPECT_EQ(in_page_terms(message), want) << message;
    }
}

TEST(PageOptions, TheHelpListsWhatThePageTakes) {
    const std::string help = page_usage_text();
    // A name ending in "=" takes a value, so the query built from it below gets a "1". That need
    // not be a valid value, as only the names are checked and the parser is not run.
    for (const char* name : {"fast", "start-time=", "speed=", "keys=", "shot=", "began-at=",
                             "ends-at=", "volume=", "mute", "crt", "words=", "help", "version"}) {
        EXPECT_NE(help.find(std::string("  ") + name), std::string::npos) << name;
        // Every parameter it names is one the page takes.
        const std::string query =
            std::string("?") + name + (std::string(name).ends_with("=") ? "1" : "");
        EXPECT_NO_THROW(check_page_parameters(arguments_from_query(query))) << name;
    }
    // These are searched as plain substrings, so the page's help may not contain them even within
    // a sentence or a longer word.
    for (const char* desktop :
         {"--", "video", "terminal-graphics", "font", "wav", "scale", "record", "fullscreen"}) {
        EXPECT_EQ(help.find(desktop), std::string::npos) << desktop;
    }
    EXPECT_NE(usage_text().find("--video"), std::string::npos) << "the desktop's help as it was";
}

}  // namespace
}  // namespace tw
