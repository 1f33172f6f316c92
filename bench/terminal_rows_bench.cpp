// The terminal picture on the frames of the title's pulse (entry 16 alone
// changing) and of the
// credits' waving names, as the headless machine makes them on the virtual
// clock, at 80x24, 200x60 and 400x120 in tmux's 256 colours: milliseconds
// of CPU per frame, the cell rows made anew and those chafa converted (the
// others come from the cache of cells), cold and warm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "frontends/frontends.h"
#include "frontends/terminal/terminal_picture.h"
#include "platform/machine.h"
#include "show/credits.h"
#include "show/title.h"

namespace {

// Keeps the display as it stands at every tick the show lets pass.
class FrameKeeper final : public tw::FrontEnd {
public:
    void present(const tw::Display& display) override {
        if (frames.empty() || display.frame_version() != frames.back().frame_version()) {
            frames.push_back(display);
        }
    }
    void pump(tw::InputSink&) override {}
    void wait_for_input(double) override {}

    std::vector<tw::Display> frames;
};

enum class Part { pulse, credits };

const std::vector<tw::Display>& frames_of(Part part) {
    static const std::vector<tw::Display> pulse = [] {
        FrameKeeper keeper;
        tw::Machine m(keeper, tw::make_virtual_time(12 * 3600.0), {});
        tw::ShowState state;
        tw::run_title(m, state);
        // The pulse alone: the frames where only entry 16 changed.
        std::vector<tw::Display> frames;
        for (std::size_t i = 1; i < keeper.frames.size(); ++i) {
            const tw::Display& a = keeper.frames[i - 1];
            const tw::Display& b = keeper.frames[i];
            tw::DacTable a_dac = a.dac();
            std::copy(b.dac().begin() + 48, b.dac().begin() + 51, a_dac.begin() + 48);
            if (a.pixels() == b.pixels() && a_dac == b.dac()) {
                frames.push_back(frames.empty() ? a : b);
            }
        }
        return frames;
    }();
    static const std::vector<tw::Display> credits = [] {
        FrameKeeper keeper;
        tw::Machine m(keeper, tw::make_virtual_time(12 * 3600.0), {});
        tw::ShowState state;
        tw::run_title(m, state);
        keeper.frames.clear();
        tw::run_credits(m, state);
        return keeper.frames;
    }();
    return part == Part::pulse ? pulse : credits;
}

// Two passes over the frames with one picture: the first from a fresh
// picture (cold), the second with the cells of the first in the cache
// (warm, as the show's repeating pulse and names are after a while).
void render_frames(benchmark::State& state, Part part, int columns, int rows) {
    const std::vector<tw::Display>& frames = frames_of(part);
    std::array<double, 2> cpu_s{};
    std::array<double, 2> converted{};
    double redrawn = 0;
    double bytes = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        tw::TerminalPicture picture(tw::TerminalColours::indexed_256, tw::TerminalGraphics::symbols,
                                    tw::fit_picture(columns, rows));
        std::string out;
        picture.clear(out, columns, rows);
        picture.render(frames.front(), out);
        for (std::size_t pass = 0; pass < 2; ++pass) {
            const std::clock_t start = std::clock();
            for (std::size_t i = 1; i < frames.size(); ++i) {
                out.clear();
                picture.render(frames[i], out);
                redrawn += static_cast<double>(picture.last_work().rows_redrawn.size());
                converted[pass] += picture.last_work().rows_converted;
                bytes += static_cast<double>(out.size());
            }
            cpu_s[pass] += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
            picture.render(frames.front(), out);
        }
        count += frames.size() - 1;
    }
    const auto per_frame = [count](double v) { return v / static_cast<double>(count); };
    state.counters["cold_ms"] = per_frame(1000.0 * cpu_s[0]);
    state.counters["warm_ms"] = per_frame(1000.0 * cpu_s[1]);
    state.counters["cold_converted"] = per_frame(converted[0]);
    state.counters["warm_converted"] = per_frame(converted[1]);
    state.counters["rows_redrawn"] = per_frame(redrawn / 2);
    state.counters["bytes"] = per_frame(bytes / 2);
}

void BM_Pulse(benchmark::State& state) {
    render_frames(state, Part::pulse, static_cast<int>(state.range(0)),
                  static_cast<int>(state.range(1)));
}
void BM_Credits(benchmark::State& state) {
    render_frames(state, Part::credits, static_cast<int>(state.range(0)),
                  static_cast<int>(state.range(1)));
}
BENCHMARK(BM_Pulse)->Args({80, 24})->Args({200, 60})->Args({400, 120})->Unit(benchmark::kSecond);
BENCHMARK(BM_Credits)->Args({80, 24})->Args({200, 60})->Args({400, 120})->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
