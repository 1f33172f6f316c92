// A music string, parsed and, when it is short enough to hear, rendered: a
// malformed string is the run time's error and changes no state; every tone
// has a length within the longest note and renders to as many samples.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "platform/errors.h"
#include "platform/music.h"
#include "platform/speaker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tw::MusicState state;
    tw::SpeakerSynth synth(50);
    // Two strings in a row, as the show plays them: state carries over.
    for (const std::string& text : tw::fuzz::parts_of(tw::fuzz::text_of(data, size))) {
        const tw::MusicState before = state;
        std::vector<tw::Tone> tones;
        try {
            tones = tw::parse_music(text, state);
        } catch (const tw::RunTimeError&) {
            if (state.octave != before.octave || state.tempo != before.tempo ||
                state.length != before.length || state.style != before.style ||
                state.background != before.background) {
                __builtin_trap();  // a malformed string changed the state
            }
            continue;
        }
        double total_s = 0;
        for (const tw::Tone& tone : tones) {
            if (!(tone.sound_s >= 0 && tone.silence_s >= 0 &&
                  tone.sound_s + tone.silence_s <= 30.0 && tone.freq_hz >= 0 &&
                  tone.freq_hz < 8000)) {
                __builtin_trap();
            }
            total_s += tone.sound_s + tone.silence_s;
        }
        // Rendering takes memory and time in proportion to the length: half
        // a second of notes reaches every way of rendering (a minute made
        // the target a hundred times slower and found nothing more).
        if (total_s <= 0.5) {
            const std::vector<std::int16_t> samples = synth.render(tones);
            if (std::fabs(static_cast<double>(samples.size()) - total_s * tw::kSampleRate_hz) >
                tones.size() + 1.0) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
