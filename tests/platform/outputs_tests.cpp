// The machine's outputs: what each is handed and when, what a failing one
// does to the run, and how their warnings and failures reach main.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/outputs.h"
#include "platform/machine.h"

namespace tw {
namespace {

using test::expect_end;
using test::TestMachine;

std::string ticks(double time_s) {
    return std::to_string(std::llround(time_s / kTickSeconds));
}

// Writes down everything it is handed, times in ticks; fails at its
// fail_at-th frame when asked to.
class LoggedOutput final : public MachineOutput {
public:
    void frame(const Display&, double time_s) override {
        if (++frames_ == fail_at) {
            throw OutputError("cannot write out.mkv: No space left on device");
        }
        log.push_back("frame " + ticks(time_s));
    }
    void time_reached(const Display&, double time_s) override {
        log.push_back("time " + ticks(time_s));
    }
    void samples(double start_s, std::span<const std::int16_t>) override {
        log.push_back("samples " + ticks(start_s));
    }
    void leaving(const Display& display, double time_s) override {
        log.push_back("leaving " + ticks(time_s) +
                      (display.mode() == DisplayMode::graphics ? " graphics" : " text"));
    }
    void finish(double time_s, double end_s) override {
        log.push_back("finish " + ticks(time_s) + " " + ticks(end_s));
    }
    std::vector<std::string> warnings() const override { return warning_lines; }
    std::vector<std::string> failures() const override { return failure_lines; }

    std::vector<std::string> log;
    int fail_at = 0;  // 0: never
    std::vector<std::string> warning_lines;
    std::vector<std::string> failure_lines;

private:
    int frames_ = 0;
};

// The order the recording and the shots rely on: at each tick the frame is
// handed in before the time is told, so both see the same screen; the last
// screen comes before the display mode of the start, and the end after it.
TEST(Outputs, EachOutputIsHandedTheFramesTheTimesTheSoundTheLastScreenAndTheEnd) {
    LoggedOutput first;
    LoggedOutput second;
    TestMachine t({}, test::kNoon_s, make_headless_front_end(), {&first, &second});
    t.m.set_graphics_mode();
    t.m.beep();  // sounds from 0 and waits 0.25 s, to the 5th tick
    const ProgramEnd end = expect_end([&] { t.m.end_program(); });
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(t.m.display().mode(), DisplayMode::text);
    t.m.finish_run();
    const std::vector<std::string> expected = {
        "time 0", "frame 0", "time 0", "samples 0",          "frame 0",
        "time 0", "frame 5", "time 5", "leaving 5 graphics", "finish 5 5",
    };
    EXPECT_EQ(first.log, expected);
    EXPECT_EQ(second.log, expected);
}

// As a recording on a full disk does: exit code 1 and its one line; the
// others still get the last screen (the end shots) and the end.
TEST(Outputs, AnOutputThatFailsEndsTheProgramAndIsHandedNothingMore) {
    LoggedOutput failing;
    failing.fail_at = 3;
    LoggedOutput other;
    TestMachine t({}, test::kNoon_s, make_headless_front_end(), {&failing, &other});
    t.m.set_graphics_mode();
    const ProgramEnd end = expect_end([&] {
        for (;;) {
            t.m.timed_wait(t.m.clock_seconds(), 0.0f, WaitTest::greater);
        }
    });
    EXPECT_EQ(end.exit_code, 1);
    EXPECT_EQ(end.note, "thornwhistle: cannot write out.mkv: No space left on device");
    EXPECT_EQ(t.m.display().mode(), DisplayMode::text);
    t.m.finish_run();
    // The third frame, at tick 1 on the way to tick 2, is the one that fails.
    EXPECT_EQ(failing.log, (std::vector<std::string>{"time 0", "time 0", "frame 0", "time 0",
                                                     "frame 1", "time 1", "time 1"}));
    ASSERT_GE(other.log.size(), 2u);
    EXPECT_EQ(other.log.end()[-2], "leaving 1 graphics");
    EXPECT_EQ(other.log.end()[-1], "finish 1 1");
    EXPECT_EQ(t.m.output_failures(), std::vector<std::string>{});
}

// Failures in the order of the outputs; warnings after the show's own, each
// text once.
TEST(Outputs, WarningsAndFailuresReachMainInTheOrderOfTheOutputs) {
    LoggedOutput wav;
    wav.failure_lines = {"cannot write a.wav: File too large"};
    LoggedOutput shots;
    shots.warning_lines = {"the show ended after 0 s, before the time of --shot=9:a.png",
                           "a warning of the show's own"};
    shots.failure_lines = {"cannot write b.png: No such file or directory"};
    TestMachine t({}, test::kNoon_s, make_headless_front_end(), {&wav, &shots});
    t.m.warn_once("a warning of the show's own");
    t.m.finish_run();
    EXPECT_EQ(t.m.warnings(), (std::vector<std::string>{
                                  "a warning of the show's own",
                                  "the show ended after 0 s, before the time of --shot=9:a.png"}));
    EXPECT_EQ(t.m.output_failures(),
              (std::vector<std::string>{"cannot write a.wav: File too large",
                                        "cannot write b.png: No such file or directory"}));
}

}  // namespace
}  // namespace tw
