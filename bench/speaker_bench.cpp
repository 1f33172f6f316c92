#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/music.h"
#include "platform/speaker.h"

namespace {

// The effect tune: 1.5 s of sound must render in a small part of that.
void BM_RenderTune(benchmark::State& bench) {
    tw::MusicState music;
    const auto tones = tw::parse_music("c4d4e4", music);
    tw::SpeakerSynth synth;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(synth.render(tones));
    }
    bench.SetItemsProcessed(bench.iterations() * 72000);
}
BENCHMARK(BM_RenderTune);

// Octave 6 has the most edges a second, the band-limited steps' worst case.
void BM_RenderHighNotes(benchmark::State& bench) {
    tw::MusicState music;
    const auto tones = tw::parse_music("o6 l16 cdefgab cdefgab", music);
    tw::SpeakerSynth synth;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(synth.render(tones));
    }
}
BENCHMARK(BM_RenderHighNotes);

// One second of a single held note, lowest and highest of the keyboard:
// the time per iteration is the render's cost per second of audio.
void BM_RenderOneSecond(benchmark::State& bench) {
    const std::vector<tw::Tone> tones{{static_cast<double>(bench.range(0)), 1.0, 0.0}};
    tw::SpeakerSynth synth;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(synth.render(tones));
    }
    bench.SetItemsProcessed(bench.iterations() * tw::kSampleRate_hz);
}
BENCHMARK(BM_RenderOneSecond)->Arg(65)->Arg(7902)->Unit(benchmark::kMicrosecond);

void BM_ParseMusic(benchmark::State& bench) {
    const std::string text = "t180 l8 o3 c d e f g a b > c4. < b a g f e d c2 mn p4 n37 n38 n39";
    for (auto _ : bench) {
        tw::MusicState music;
        benchmark::DoNotOptimize(tw::parse_music(text, music));
    }
}
BENCHMARK(BM_ParseMusic);

}  // namespace

BENCHMARK_MAIN();
