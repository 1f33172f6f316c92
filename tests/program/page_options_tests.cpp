#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/command_line.h"
#include "program/page_options.h"

namespace tw {
namespace {

using Args = std::vector<std::string>;

struct QueryCase {
    const char* query;
    Args args;
};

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

TEST(PageOptions, ABadItemIsTheParsersOneLineError) {
    const Args args = arguments_from_query("?fast&speed=4");
    try {
        parse_command_line(args);
        FAIL() << "no error";
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), "--speed: cannot be combined with --fast");
    }
}

}  // namespace
}  // namespace tw
