// The window front end on a real X display (run under Xvfb by
// bench/window_bench.sh): time to the first frame, the cost of presenting a
// changed frame, and the time from a key sent to the X server to the frame
// that shows its effect. Needs DISPLAY and xdotool.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "frontends/window/window_frontend.h"

namespace tw {
namespace {

using Clock = std::chrono::steady_clock;

struct KeySink : InputSink {
    void push_key(const KeyText&) override { ++keys; }
    void request_end(int) override {}
    int keys = 0;
};

FrontEndOptions window_options() {
    FrontEndOptions options;
    options.video = "window";
    options.mute = true;
    return options;
}

void draw_pattern(Display& display) {
    display.set_graphics_mode();
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            display.set_pixel(x, y, static_cast<std::uint8_t>(x / 20 + 16 * (y / 25)));
        }
    }
}

bool have_display(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs DISPLAY (run bench/window_bench.sh)");
        return false;
    }
    return true;
}

// From opening SDL video to the first frame handed to the X server.
void BM_FirstFrame(benchmark::State& state) {
    if (!have_display(state)) {
        return;
    }
    Display display;
    draw_pattern(display);
    for (auto _ : state) {
        const auto start = Clock::now();
        auto front_end = std::make_unique<WindowFrontEnd>(window_options());
        front_end->present(display);
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        if (front_end->frames_presented() != 1) {
            state.SkipWithError("the first present() showed no frame");
        }
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One palette change presented, the title's pulse in miniature: CPU time per
// frame is what the 18.2 frames a second of the title cost.
void BM_PresentPaletteChange(benchmark::State& state) {
    if (!have_display(state)) {
        return;
    }
    WindowFrontEnd front_end(window_options());
    Display display;
    draw_pattern(display);
    KeySink sink;
    int level = 0;
    for (auto _ : state) {
        display.set_palette_attribute(16, static_cast<std::int64_t>(level++ % 64) * 65536);
        const auto shown = front_end.frames_presented();
        while (front_end.frames_presented() == shown) {
            front_end.present(display);
            front_end.wait_for_input(0.001);
            front_end.pump(sink);
        }
    }
}
BENCHMARK(BM_PresentPaletteChange)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// xdotool sends a key through XTEST; the time runs until the frame showing
// the key's effect is presented. Includes starting xdotool, so it is an upper
// bound.
void BM_KeyToPresent(benchmark::State& state) {
    if (!have_display(state)) {
        return;
    }
    WindowFrontEnd front_end(window_options());
    Display display;
    draw_pattern(display);
    KeySink sink;
    front_end.present(display);
    for (int i = 0; i < 20; ++i) {  // let the window map and settle
        front_end.wait_for_input(0.01);
        front_end.pump(sink);
    }
    for (auto _ : state) {
        const int keys_before = sink.keys;
        const auto start = Clock::now();
        pid_t pid = 0;
        char arg0[] = "xdotool";
        char arg1[] = "key";
        char arg2[] = "a";
        char* argv[] = {arg0, arg1, arg2, nullptr};
        if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot run xdotool");
            return;
        }
        while (sink.keys == keys_before && Clock::now() - start < std::chrono::seconds(2)) {
            front_end.wait_for_input(0.1);
            front_end.pump(sink);
        }
        display.set_pixel(0, 0, static_cast<std::uint8_t>(sink.keys));
        const auto shown = front_end.frames_presented();
        front_end.present(display);
        while (front_end.frames_presented() == shown) {
            front_end.wait_for_input(0.05);
            front_end.present(display);
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        waitpid(pid, nullptr, 0);
        if (sink.keys == keys_before) {
            state.SkipWithError("the key never arrived");
            return;
        }
    }
}
BENCHMARK(BM_KeyToPresent)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
