// The shots: each PNG written when the show's clock reaches its moment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "record/shots.h"

namespace tw {
namespace {

using test::TestMachine;

// Hands one schedule four shots in the order 3, 1, 2 and 1 s, moves a headless machine's clock on
// in three waits, and checks after each wait which shots have been written as files in a directory
// of this process's own.
TEST(Shots, ShotsGivenOutOfOrderAreEachTakenWhenTheClockReachesThem) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tw_shots_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<Shot> shots;
    const double times[] = {3.0, 1.0, 2.0, 1.0};
    for (std::size_t i = 0; i < std::size(times); ++i) {
        shots.push_back({times[i], false, (dir / (std::to_string(i) + ".png")).string()});
    }
    ShotSchedule schedule(shots);
    TestMachine t({}, test::kNoon_s, make_headless_front_end(), {&schedule});
    // Gives one character per shot in the order they were handed over: its index once its file
    // exists, a dash until then. After the first wait, "-1-3" means that both shots at 1.0 s were
    // written.
    const auto taken = [&] {
        std::string names;
        for (std::size_t i = 0; i < std::size(times); ++i) {
            names += fs::exists(dir / (std::to_string(i) + ".png")) ? std::to_string(i) : "-";
        }
        return names;
    };
    EXPECT_EQ(taken(), "----");
    t.m.timed_wait(t.m.clock_seconds(), 1.5f, WaitTest::greater);
    EXPECT_EQ(taken(), "-1-3");
    t.m.timed_wait(t.m.clock_seconds(), 0.6f, WaitTest::greater);
    EXPECT_EQ(taken(), "-123");
    t.m.timed_wait(t.m.clock_seconds(), 1.0f, WaitTest::greater);
    EXPECT_EQ(taken(), "0123");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tw
