#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>

#include "machine_fixture.h"
#include "show/quit_ending.h"

namespace tw {
namespace {

using test::expect_end;
using test::TestMachine;

// The texts as the show must print them, kept apart from the program's own
// table so that a slip in either shows.
constexpr std::array<std::string_view, 16> kExpectedTexts = {
    "You `JUST MIGHT' regret this!",
    "Quitting so soon?",
    "You'll answer to MOSSKITE for quitting so soon!",
    "Runtime error 201 at 00C7:039F",
    "Type EXIT to return to the intro",
    "File not found.",
    "I hope you have a GOOD reason to quit now.",
    "A serious disk error has occurred while formatting drive C:",
    "You pressed ALT-7!",
    "Returning to DOS-hell ...",
    "Hey! Where are you going?",
    "This intro CAN'T be THAT boring!",
    "What's wrong? I thought you liked this intro.",
    "I'LL BE BACK!",
    "Watch this intro again soon.",
    "There are over 15 different ending texts. What you seen them all yet?",
};

TEST(QuitEndingTexts, AreExactlyTheSixteenWithTheirLengths) {
    const std::array<std::size_t, 16> lengths = {29, 17, 47, 30, 32, 15, 42, 59,
                                                 18, 25, 25, 32, 45, 13, 28, 69};
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(kEndingTexts[i], kExpectedTexts[i]) << "text " << i + 1;
        EXPECT_EQ(kExpectedTexts[i].size(), lengths[i]) << "text " << i + 1;
    }
    EXPECT_NE(kEndingTexts[0].find('`'), std::string_view::npos);
    EXPECT_NE(kEndingTexts[0].find('\''), std::string_view::npos);
}

TEST(QuitEndingNumber, PicksByWholeSixteenths) {
    const std::vector<std::pair<float, int>> cases = {
        {0.0f, 1},
        {std::nextafter(1.0f / 16, 0.0f), 1},
        {1.0f / 16, 2},
        {0.5f, 9},
        {std::nextafter(15.0f / 16, 0.0f), 15},
        {15.0f / 16, 16},
        // The largest number below 1: a single-precision 16 r + 1 would round
        // to 17 here.
        {std::nextafter(1.0f, 0.0f), 16},
    };
    for (const auto& [r, k] : cases) {
        EXPECT_EQ(ending_number(r), k) << "r = " << r;
    }
}

// The generator gives the 2^24 numbers m / 2^24; each ending gets 2^20 of them.
TEST(QuitEndingNumber, EveryGeneratorValueGivesOneToSixteenEquallyOften) {
    std::array<int, 18> count{};
    for (std::uint32_t m = 0; m < (1u << 24); ++m) {
        const int k = ending_number(static_cast<float>(m) / 16777216.0f);
        ASSERT_GE(k, 1) << m;
        ASSERT_LE(k, 16) << m;
        ++count[k];
    }
    for (int k = 1; k <= 16; ++k) {
        EXPECT_EQ(count[k], 1 << 20) << "ending " << k;
    }
}

// Starts the ending from a graphics screen with the cursor elsewhere, after
// `draws` numbers, and checks the one text it leaves standing.
int run_quit_ending(int draws) {
    TestMachine t(test::with_keys({{0, char_key('q')}}));
    TestMachine twin;
    t.m.seed_random(40000.5 + draws);
    twin.m.seed_random(40000.5 + draws);
    for (int i = 0; i < draws; ++i) {
        t.m.random_unit();
        twin.m.random_unit();
    }
    t.m.set_graphics_mode();
    t.m.fill_box(0, 0, 319, 199, 12);
    t.m.set_text_cursor(10, 5);
    const int k = ending_number(twin.m.random_unit());
    const std::int64_t start_tick = t.m.ticks();

    const ProgramEnd end = expect_end([&] { quit_ending(t.m); });

    SCOPED_TRACE("ending " + std::to_string(k));
    const Display& d = t.m.display();
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(d.mode(), DisplayMode::text);
    EXPECT_EQ(d.text_row(0), kExpectedTexts.at(k - 1));
    for (int row = 1; row < kTextRows; ++row) {
        EXPECT_EQ(d.text_row(row), "") << "row " << row + 1;
    }
    EXPECT_EQ(t.m.cursor_row(), 2);
    EXPECT_EQ(t.m.cursor_column(), 1);
    // No pause, no key read, and one random number drawn.
    EXPECT_EQ(t.m.ticks(), start_tick);
    EXPECT_EQ(t.m.keys_waiting(), 1u);
    EXPECT_EQ(t.m.random_unit(), twin.m.random_unit());
    return k;
}

TEST(QuitEnding, LeavesThePredictedTextOnRowOneOfTheTextScreen) {
    std::set<int> seen;
    for (int draws = 0; draws < 500 && seen.size() < 16; ++draws) {
        seen.insert(run_quit_ending(draws));
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_EQ(seen.size(), 16u) << "every ending printed once at least";
}

}  // namespace
}  // namespace tw
