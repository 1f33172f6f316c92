// What the desktop program and the page make of a command line before the
// show runs: which clock, which shots, which machine configuration.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "program/show_setup.h"

namespace tw {
namespace {

CommandLine parse(std::vector<std::string> args) {
    return parse_command_line(args);
}

TEST(ShowSetup, TheClockTheOptionsAskFor) {
    // Whole seconds, so the option has no fraction. The moment is taken from the system clock
    // because the joined clock is catching up only while the begin lies in the past, here by about
    // 600 s.
    const std::string began_10_min_ago =
        "--began-at=" + std::to_string(static_cast<long long>(std::floor(system_epoch_s())) - 600);
    struct Case {
        std::vector<std::string> args;
        bool is_virtual;
        bool catching_up;
    };
    const std::vector<Case> cases = {
        {{"--fast", "--start-time=12:00:00"}, true, false},
        {{"--start-time=12:00:00"}, false, false},
        {{"--speed=4"}, false, false},
        {{began_10_min_ago}, false, true},
    };
    for (const Case& c : cases) {
        // The first argument names the case in a failure, so no case may have an empty list.
        SCOPED_TRACE(c.args[0]);
        const CommandLine cl = parse(c.args);
        const auto clock = show_clock(cl, joined_start(cl));
        EXPECT_EQ(clock->is_virtual(), c.is_virtual);
        EXPECT_EQ(clock->catching_up(), c.catching_up);
    }
    // --fast starts the virtual clock at --start-time, not at the time of day.
    const CommandLine fast = parse({"--fast", "--start-time=12:00:00"});
    // 43200 is 12 * 3600, noon in seconds. Both clocks are virtual and freshly made, so their
    // ticks can be compared exactly.
    EXPECT_EQ(show_clock(fast, std::nullopt)->now_ticks(), make_virtual_time(43200)->now_ticks());
}

TEST(ShowSetup, ShotsByMomentJoinTheTimedOnesInShowTime) {
    const CommandLine cl = parse({"--began-at=1798754400", "--shot=5:a.png",
                                  "--shot=@1798754410.5:b.png", "--shot=end:c.png"});
    // The second argument is the epoch second at which the show began: 1798754410.5 - 1798754400
    // puts b.png at 10.5 s. Shots given by moment come after the others, so the order is a, c, b
    // although c.png is taken at the end.
    const std::vector<Shot> shots = show_shots(cl, 1798754400);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].path, "a.png");
    EXPECT_DOUBLE_EQ(shots[0].at_s, 5);
    EXPECT_EQ(shots[1].path, "c.png");
    EXPECT_TRUE(shots[1].at_end);
    EXPECT_EQ(shots[2].path, "b.png");
    EXPECT_DOUBLE_EQ(shots[2].at_s, 10.5);
    EXPECT_FALSE(shots[2].at_end);
}

TEST(ShowSetup, TheMachineGetsTheWordsKeysAndSound) {
    const MachineConfig config =
        machine_config(parse({"--keys=5 f1", "--volume=20", "--mute", "--", "swordfish", "now"}));
    // Only the words after the bare -- reach the machine's command line, joined by one space.
    EXPECT_EQ(config.command_line, "swordfish now");
    ASSERT_EQ(config.keys.size(), 1u);
    EXPECT_EQ(config.volume_percent, 20);
    EXPECT_TRUE(config.mute);
    EXPECT_FALSE(config.message_image);
}

}  // namespace
}  // namespace tw
