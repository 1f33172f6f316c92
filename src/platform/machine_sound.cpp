// The machine's speaker: music and the beep, played by the front end and
// handed to the outputs on the show's clock.
#include <algorithm>

#include "platform/machine.h"

namespace tw {
namespace {

// The console's warning tone.
constexpr double kBeepFrequency_hz = 800.0;
constexpr double kBeepLength_s = 0.25;

}  // namespace

void Machine::start_sound(std::span<const Tone> tones) {
    double length_s = 0;
    for (const Tone& t : tones) {
        length_s += t.sound_s + t.silence_s;
    }
    const double start_s = std::max(show_time_s(), sound_end_s_);
    const std::vector<std::int16_t> samples = synth_.render(tones);
    if (!time_->catching_up()) {
        front_end_.play_samples(samples);
    }
    to_outputs([&](MachineOutput& output) { output.samples(start_s, samples); });
    sound_end_s_ = start_s + length_s;
}

void Machine::play_music(std::string_view text) {
    const std::vector<Tone> tones = parse_music(text, music_state_);
    start_sound(tones);
    if (!music_state_.background) {
        wait_until_show_time(sound_end_s_);
    }
}

void Machine::beep() {
    wait_until_show_time(sound_end_s_);
    const Tone tone{kBeepFrequency_hz, kBeepLength_s, 0};
    start_sound(std::span<const Tone>(&tone, 1));
    // Asked after the sound, which opens the device if there is one.
    if (!front_end_.has_audio() && !time_->catching_up()) {
        front_end_.ring_bell();
    }
    wait_until_show_time(sound_end_s_);
}

}  // namespace tw
