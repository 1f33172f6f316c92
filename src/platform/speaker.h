// The PC speaker model: a square wave switched on at a frequency and off
// again, rendered as 48 kHz samples for the front ends and the outputs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/music.h"

namespace tw {

inline constexpr int kSampleRate_hz = 48000;

// The band-limited unit step the square wave's edges are made of, x samples
// after the edge: 0 long before it, 1 long after it.
double band_limited_step(double x);

class SpeakerSynth {
public:
    explicit SpeakerSynth(int volume_percent = 50);
    // Samples for the tones, one after another: band-limited, phase kept from
    // one call to the next, no clicks at the note edges, no DC.
    std::vector<std::int16_t> render(std::span<const Tone> tones);

private:
    double volume_ = 0.5;
    double phase_ = 0;  // of the square wave, kept across calls
    // The DC-blocking high-pass runs on from one call to the next, so a
    // decaying tail is never cut off.
    double dc_last_in_ = 0;
    double dc_last_out_ = 0;
};

}  // namespace tw
