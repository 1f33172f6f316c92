// Joining a show late (--began-at): the catch-up on the virtual clock up to
// the first present, for points late in the hour, in the credits and at the
// finale's prompt; and --ends-at's working out of the start. Target: the
// first frame in well under a second of wall time at any point.
#include <benchmark/benchmark.h>

#include "program/together.h"
#include "show/show.h"

namespace {

// A viewer at the keyboard; the run ends at the first frame it is shown.
class FirstFrame final : public tw::FrontEnd {
public:
    void present(const tw::Display&) override { shown = true; }
    void pump(tw::InputSink& sink) override {
        if (shown) {
            sink.request_end(0);
        }
    }
    void wait_for_input(double) override {}
    bool has_keyboard() const override { return true; }
    bool shown = false;
};

void BM_CatchUp(benchmark::State& state) {
    const double begin_epoch_s = 1798754400;
    const double late_s = static_cast<double>(state.range(0));
    for (auto _ : state) {
        FirstFrame viewer;
        tw::Machine machine(viewer,
                            tw::make_joined_time(22 * 3600.0, begin_epoch_s,
                                                 [&] { return begin_epoch_s + late_s; }),
                            {});
        tw::ShowState show;
        tw::run_program(machine, show);
        benchmark::DoNotOptimize(machine.display().pixels().data());
    }
    state.SetLabel(std::to_string(state.range(0)) + " s late");
}
// Late in the hour, in the credits, at the prompt, and a day late.
BENCHMARK(BM_CatchUp)->Arg(3590)->Arg(3630)->Arg(3700)->Arg(86400)->Unit(benchmark::kMillisecond);

void BM_EndsAtStart(benchmark::State& state) {
    const auto end = tw::parse_moment("2027-01-01T00:00:00Z");
    for (auto _ : state) {
        benchmark::DoNotOptimize(tw::start_for_ends_at(*end));
    }
}
BENCHMARK(BM_EndsAtStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
