// The machine's speaker: music and the beep, played by the front end and
// handed to the outputs on the show's clock.
#include <algorithm>
#include <functional>
#include <string>

#include "platform/machine.h"

namespace tw {
namespace {

// The console's warning tone.
constexpr double kBeepFrequency_hz = 800.0;
constexpr double kBeepLength_s = 0.25;

// What is heard, in words: a beep, or a tune by the way its notes go.
std::string sound_words(std::span<const Tone> tones) {
    std::vector<double> notes;
    for (const Tone& t : tones) {
        if (t.freq_hz > 0 && t.sound_s > 0) {
            notes.push_back(t.freq_hz);
        }
    }
    if (notes.empty()) {
        return {};
    }
    if (notes.size() == 1) {
        return notes[0] == kBeepFrequency_hz ? "a beep" : "a note sounds";
    }
    const auto every_step = [&notes](auto goes) {
        return std::adjacent_find(notes.begin(), notes.end(), [&goes](double a, double b) {
                   return !goes(a, b);
               }) == notes.end();
    };
    if (every_step(std::less<>())) {
        return "a rising tune plays";
    }
    if (every_step(std::greater<>())) {
        return "a falling tune plays";
    }
    return "a tune plays";
}

}  // namespace

void Machine::describe(std::string words) {
    if (follows_words_ && !words.empty()) {
        display_.describe(std::move(words));
    }
}

void Machine::start_sound(std::span<const Tone> tones) {
    describe(sound_words(tones));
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
