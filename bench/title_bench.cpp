// The whole title on the virtual clock: drawing, the 248-pass pulse and the
// 64-step fade, as a fast run does it. Target: under 50 ms of CPU.
#include <benchmark/benchmark.h>

#include "frontends/frontends.h"
#include "show/title.h"

namespace {

void BM_Title(benchmark::State& state) {
    for (auto _ : state) {
        auto front_end = tw::make_headless_front_end();
        tw::Machine machine(*front_end, tw::make_virtual_time(12 * 3600.0), {});
        tw::ShowState show;
        tw::run_title(machine, show);
        benchmark::DoNotOptimize(machine.display().pixels().data());
    }
}
BENCHMARK(BM_Title)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
