// What it costs to open the sound device again for a sound after a silence:
// SDL's audio subsystem started, the device opened, both closed. On SDL's
// dummy driver, and on whatever driver SDL_AUDIODRIVER names when it is set
// before the run (e.g. alsa with a null default device). Target: a few
// milliseconds, small beside a note.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frontends/sdl_audio.h"

namespace {

void BM_OpenAndCloseTheDevice(benchmark::State& state) {
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    for (auto _ : state) {
        tw::SdlAudio audio(50, false);
        if (!audio.open()) {
            state.SkipWithError("no audio device opened");
            break;
        }
    }
    state.SetLabel(std::getenv("SDL_AUDIODRIVER"));
}
BENCHMARK(BM_OpenAndCloseTheDevice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
