// The PC speaker model: a square wave switched on at a frequency and off
// again, rendered as 48 kHz samples for the front ends and the WAV file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/music.h"
#include "system/output_file.h"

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

// Writes 16-bit mono 48 kHz WAV: sounds are placed at their time on the
// show's clock, with silence between them. A regular file gets its final
// name only once finish() has written its sizes; a pipe gets the sizes of a
// stream of unknown length, as a header cannot be rewritten there.
class WavWriter {
public:
    explicit WavWriter(std::string path);
    ~WavWriter();  // finishes the file
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    void write_at(double show_time_s, std::span<const std::int16_t> samples);
    void finish(double end_time_s);
    bool ok() const;
    // Cut short by a signal: the run is ending; not a fault to report.
    bool interrupted() const { return file_.interrupted(); }
    // "cannot write PATH: reason" once something failed, else empty.
    std::string error() const;

private:
    void put_samples(std::span<const std::int16_t> samples);
    void put_silence(std::uint64_t count);
    bool write_header(bool final_sizes);

    OutputFile file_;
    std::uint64_t samples_written_ = 0;
    bool finished_ = false;
};

}  // namespace tw
