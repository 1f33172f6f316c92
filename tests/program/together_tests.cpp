// Watching together: the show's start for --began-at and --ends-at, the
// catch-up on the virtual clock and the hand-over to the real one, on a
// wall clock of the test's own, so every run is deterministic.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "frontends/frontends.h"
#include "program/moments.h"
#include "program/together.h"
#include "show/show.h"

namespace tw {
namespace {

struct Seen {
    std::int64_t tick = 0;
    double wall_s = 0;
    DisplayMode mode = DisplayMode::text;
    Pixels pixels{};
    DacTable dac{};
};

// A viewer at the keyboard who never types. The wall clock is the test's:
// it moves only when the machine sleeps, by as long as it asks. Keeps the
// last frame of every tick and ends the run when `done` says so.
class Viewer final : public FrontEnd {
public:
    explicit Viewer(double wall_s) : wall_s(wall_s) {}

    void present(const Display& d) override {
        const std::int64_t tick = ticks ? ticks() : 0;
        modes.push_back({wall_s, d.mode()});
        if (tick < keep_from_tick) {
            return;  // copying every frame of an hour would take longer than the show
        }
        Seen seen{tick, wall_s, d.mode(), d.pixels(), d.dac()};
        if (frames.empty() || frames.back().tick != tick) {
            frames.push_back(seen);
        } else {
            frames.back() = seen;
        }
    }
    void pump(InputSink& sink) override {
        if (ticks && !first_pump_tick) {
            first_pump_tick = ticks();
        }
        if (done && done(*this)) {
            sink.request_end(0);
        }
    }
    void wait_for_input(double timeout_s) override { wall_s += timeout_s; }
    void play_samples(std::span<const std::int16_t> samples) override {
        samples_played += samples.size();
    }
    bool has_keyboard() const override { return true; }
    void enter_graphics() override { screens_taken.push_back(wall_s); }
    void set_waiting_for_key(bool waiting) override {
        if (waiting && ticks && !key_wait_tick) {
            key_wait_tick = ticks();
        }
    }

    double wall_s;
    std::function<std::int64_t()> ticks;
    std::function<bool(const Viewer&)> done;
    std::int64_t keep_from_tick = 0;
    std::vector<Seen> frames;
    std::vector<std::pair<double, DisplayMode>> modes;  // of every present, with its wall time
    std::vector<double> screens_taken;                  // the wall times of enter_graphics
    std::optional<std::int64_t> first_pump_tick;
    std::optional<std::int64_t> key_wait_tick;  // when the show first waited for a key
    std::size_t samples_played = 0;
};

struct ShowRun {
    std::unique_ptr<Viewer> viewer;
    std::unique_ptr<Machine> machine;
    std::int64_t start_tick = 0;
    ProgramEnd end;
};

// The show from start_s on the virtual clock (as --fast runs it), until the
// clock has passed `last_tick`.
ShowRun fast_run(double start_s, std::int64_t ticks_after_start) {
    ShowRun run;
    run.viewer = std::make_unique<Viewer>(0);
    run.machine =
        std::make_unique<Machine>(*run.viewer, make_virtual_time(start_s), MachineConfig{});
    run.start_tick = run.machine->ticks();
    const std::int64_t last = run.start_tick + ticks_after_start;
    // No wait of the show is longer than 5 s (92 ticks): the frame of any
    // kept tick was shown within the last 200.
    run.viewer->keep_from_tick = last - 200;
    run.viewer->ticks = [m = run.machine.get()] { return m->ticks(); };
    run.viewer->done = [m = run.machine.get(), last](const Viewer&) { return m->ticks() > last; };
    ShowState state;
    run.end = run_program(*run.machine, state);
    return run;
}

// A joined show begun at begin_epoch_s with its clock at start_s, started at
// wall time now_epoch_s; ends at the first present unless `done` is given.
ShowRun joined_run(double start_s, double begin_epoch_s, double now_epoch_s,
                   std::function<bool(const Viewer&)> done = nullptr) {
    ShowRun run;
    run.viewer = std::make_unique<Viewer>(now_epoch_s);
    Viewer* viewer = run.viewer.get();
    run.machine = std::make_unique<Machine>(
        *viewer, make_joined_time(start_s, begin_epoch_s, [viewer] { return viewer->wall_s; }),
        MachineConfig{});
    run.start_tick = run.machine->ticks();
    viewer->ticks = [m = run.machine.get()] { return m->ticks(); };
    viewer->done = done ? done : [](const Viewer& v) { return !v.frames.empty(); };
    ShowState state;
    run.end = run_program(*run.machine, state);
    return run;
}

// The frame a viewer sees during the tick: the last one shown at or before it.
const Seen& frame_at(const ShowRun& run, std::int64_t tick) {
    const Seen* found = &run.viewer->frames.front();
    for (const Seen& f : run.viewer->frames) {
        if (f.tick <= tick) {
            found = &f;
        }
    }
    return *found;
}

// The text of `count` graphics text cells from (row, column), 1-based, read
// back through our font.
std::string cells(const Pixels& p, int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) {
        Glyph g{};
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (p[((row - 1) * 8 + y) * kScreenWidth + (c - 1) * 8 + x] != 0) {
                    g[y] |= static_cast<std::uint8_t>(0x80 >> x);
                }
            }
        }
        char ch = '?';
        for (int code = 32; code < 127; ++code) {
            if (font8x8()[code] == g) {
                ch = static_cast<char>(code);
                break;
            }
        }
        text += ch;
    }
    return text;
}

std::string clock_text(const Seen& f) {
    return cells(f.pixels, 10, 16, 7);
}

Moment moment(const std::string& text) {
    const auto m = parse_moment(text);
    EXPECT_TRUE(m) << text;
    return m.value_or(Moment{});
}

TEST(Together, TheTimeOfDayIsTheMomentsOwnZones) {
    // The same instant written three ways; the show's start differs only by
    // the zone it was written in, so a link in epoch seconds or with an
    // offset gives the same show everywhere.
    EXPECT_DOUBLE_EQ(start_for_began_at(moment("2026-12-31T22:00:00Z")).start_s, 22 * 3600.0);
    EXPECT_DOUBLE_EQ(start_for_began_at(moment("2026-12-31T23:00:00+01:00")).start_s, 23 * 3600.0);
    EXPECT_DOUBLE_EQ(start_for_began_at(moment("1798754400.25")).start_s, 22 * 3600.0 + 0.25);
}

// Joining late shows, at the first present, the frame a --fast run from the
// same start shows at that moment: in the title, the countdown, the credits
// and at the finale's prompt. Nothing is presented, sounded or read before.
TEST(Together, JoiningLateShowsTheFrameOfThatMoment) {
    const double begin_epoch_s = 1798754400;  // 22:00:00 UTC
    const double start_s = 22 * 3600.0;
    for (const double late_s : {5.5, 100.3, 1800.77, 3630.0, 3700.0}) {
        const ShowRun joined = joined_run(start_s, begin_epoch_s, begin_epoch_s + late_s);
        const std::int64_t handover =
            joined.start_tick + static_cast<std::int64_t>(std::floor(late_s / kTickSeconds));
        ASSERT_EQ(joined.viewer->frames.size(), 1u) << late_s;
        const Seen& first = joined.viewer->frames.front();
        EXPECT_EQ(first.tick, handover) << late_s;
        ASSERT_TRUE(joined.viewer->first_pump_tick) << late_s;
        EXPECT_GE(*joined.viewer->first_pump_tick, handover) << "keys read while catching up";
        EXPECT_EQ(joined.viewer->samples_played, 0u) << late_s;

        const ShowRun fast = fast_run(start_s, handover - joined.start_tick);
        ASSERT_EQ(fast.start_tick, joined.start_tick);
        const Seen& expected = frame_at(fast, handover);
        EXPECT_EQ(first.mode, expected.mode) << late_s;
        EXPECT_TRUE(first.pixels == expected.pixels) << "pixels differ " << late_s << " s late";
        EXPECT_TRUE(first.dac == expected.dac) << "DAC differs " << late_s << " s late";
    }
}

// After the hand-over the joined show runs on in real time, tick for tick
// as the --fast run does.
TEST(Together, AfterTheHandOverTheRealClockRunsTheSameShow) {
    const double begin_epoch_s = 1798754400;
    const double start_s = 22 * 3600.0;
    const double late_s = 40.0;
    const ShowRun joined = joined_run(start_s, begin_epoch_s, begin_epoch_s + late_s,
                                      [](const Viewer& v) { return v.frames.size() > 200; });
    const ShowRun fast = fast_run(start_s, joined.viewer->frames.back().tick - joined.start_tick);
    for (const Seen& f : joined.viewer->frames) {
        const Seen& expected = frame_at(fast, f.tick);
        ASSERT_TRUE(f.pixels == expected.pixels && f.dac == expected.dac) << "tick " << f.tick;
    }
}

TEST(Together, AFutureBeginIsWaitedForOnABlackScreen) {
    const double begin_epoch_s = 1798754400;
    const ShowRun joined = joined_run(22 * 3600.0, begin_epoch_s, begin_epoch_s - 2.0,
                                      [](const Viewer& v) { return v.frames.size() > 3; });
    // Black (the blank text screen) until the begin, then the title.
    const auto& modes = joined.viewer->modes;
    ASSERT_GT(modes.size(), 2u);
    EXPECT_EQ(modes.front().second, DisplayMode::text);
    EXPECT_LT(modes.front().first, begin_epoch_s);
    std::size_t first_graphics = 0;
    while (first_graphics < modes.size() && modes[first_graphics].second == DisplayMode::text) {
        ++first_graphics;
    }
    ASSERT_LT(first_graphics, modes.size());
    EXPECT_GE(modes[first_graphics].first, begin_epoch_s);
    EXPECT_LT(modes[first_graphics].first, begin_epoch_s + 0.3);
    EXPECT_EQ(joined.viewer->frames.front().tick, joined.start_tick);
    // The front end's own screen is taken for the wait (a terminal leaves
    // its normal screen), not only when the title begins.
    ASSERT_FALSE(joined.viewer->screens_taken.empty());
    EXPECT_LT(joined.viewer->screens_taken.front(), begin_epoch_s);
}

// --ends-at: the countdown shows 0:00 on the tick at or just before WHEN,
// and 0:01 half a second before; for ends at noon, at midnight (a start the
// day before) and half an hour after it (an hour across midnight).
TEST(Together, EndsAtPutsTheLastZeroOnTheTickBeforeTheEnd) {
    for (const char* end_text :
         {"2026-12-31T12:00:00Z", "2027-01-01T00:00:00Z", "2027-01-01T00:30:00+01:00",
          "2026-12-31T23:59:59Z", "2026-12-31T00:17:20Z"}) {
        const Moment end = moment(end_text);
        const JoinedStart start = start_for_ends_at(end);
        EXPECT_GE(start.start_s, 0) << end_text;
        EXPECT_LT(start.start_s, 86400) << end_text;
        EXPECT_GT(end.epoch_s - start.begin_epoch_s, 3600.0) << end_text;
        EXPECT_LT(end.epoch_s - start.begin_epoch_s, 3630.0) << end_text;
        const auto end_ticks = static_cast<std::int64_t>(
            std::floor((end.epoch_s - start.begin_epoch_s) / kTickSeconds));
        const ShowRun fast = fast_run(start.start_s, end_ticks + 2);
        EXPECT_EQ(clock_text(frame_at(fast, fast.start_tick + end_ticks)), " 0 : 0 ") << end_text;
        EXPECT_EQ(clock_text(frame_at(fast, fast.start_tick + end_ticks - 10)), " 0 : 1 ")
            << end_text;

        // A viewer who joins in either half of the last second sees the same.
        for (const auto& [before_end_s, shown] :
             {std::pair{0.2, " 0 : 0 "}, std::pair{0.7, " 0 : 1 "}}) {
            const ShowRun joined =
                joined_run(start.start_s, start.begin_epoch_s, end.epoch_s - before_end_s);
            EXPECT_EQ(clock_text(joined.viewer->frames.front()), shown)
                << end_text << ", " << before_end_s << " s before";
        }
    }
}

TEST(Together, TheTitlesLengthIsMeasuredOnTheVirtualClock) {
    const std::int64_t ticks = title_ticks(12 * 3600.0);
    EXPECT_EQ(ticks, 248 + 64);
    EXPECT_EQ(wait_text(3725.2), "1:02:06");
    EXPECT_EQ(wait_text(0), "0:00:00");
}

// The show's length is where a viewer at the keyboard first finds the
// show waiting for a key: the finale's prompt, a little over an hour in.
TEST(Together, TheShowsLengthEndsAtTheFinalesPrompt) {
    for (const double start_s : {12 * 3600.0, 86400.0 - 30, 0.0}) {
        Viewer viewer(0);
        Machine machine(viewer, make_virtual_time(start_s), MachineConfig{});
        const std::int64_t start_tick = machine.ticks();
        viewer.ticks = [&machine] { return machine.ticks(); };
        viewer.keep_from_tick = std::numeric_limits<std::int64_t>::max();  // no frames kept
        viewer.done = [](const Viewer& v) { return v.key_wait_tick.has_value(); };
        ShowState state;
        run_program(machine, state);
        ASSERT_TRUE(viewer.key_wait_tick) << start_s;
        const double prompt_s =
            static_cast<double>(*viewer.key_wait_tick - start_tick) * kTickSeconds;
        const double length_s = show_length_s(start_s, MachineConfig{});
        EXPECT_NEAR(length_s, prompt_s, kTickSeconds) << start_s;
        EXPECT_GT(length_s, 3600 + 17) << start_s;
        EXPECT_LT(length_s, 3600 + 120) << start_s;
    }
}

}  // namespace
}  // namespace tw
