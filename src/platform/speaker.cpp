// The PC speaker: on the PC, timer channel 2 (port 0x42, mode 3) divides
// 1193182 Hz into a square wave and bit 1 of port 0x61 gates it onto the
// cone. Here the same square wave is rendered at 48 kHz. Its edges are
// band-limited steps (a Kaiser-windowed sinc, integrated), so even octave 6
// folds no harmonics back below the Nyquist limit; a raised-cosine ramp opens
// and closes every sounding stretch so that note edges do not click, and a
// gentle high-pass keeps the output free of DC.
#include "platform/speaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tw {
namespace {

constexpr double kSampleRate = kSampleRate_hz;
// Each band-limited step reaches this many samples either side of the edge.
constexpr int kStepHalfWidth = 32;
// Table points per sample; linear interpolation between them errs by far
// less than one 16-bit step.
constexpr int kStepResolution = 512;
// Cut-off of the step's low-pass in cycles per sample: with 64 taps and
// beta 8 the transition band ends close to 0.5, so aliases stay 80 dB down.
constexpr double kStepCutoff = 0.46;
constexpr double kKaiserBeta = 8.0;
constexpr double kRamp_s = 0.0025;
constexpr double kDcCutoff_hz = 10.0;
// At volume 100 the square's amplitude is half of full scale, which leaves
// room for the band-limited overshoot (about 9 %) and the high-pass droop.
constexpr double kFullVolumeAmplitude = 0.5 * 32767.0;

// The wave before its level and high-pass. Single precision errs by a few
// hundredths of a 16-bit step at most, even where a high note's steps
// overlap twenty deep, and the taps' loops take twice as many at once.
using Level = float;

double bessel_i0(double x) {
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 50 && term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The band-limited unit step: 0 long before the edge, 1 long after it.
class StepTable {
public:
    // An edge's taps: the step minus the sharp one that the plain square
    // already holds, at the kStepTaps samples from kStepHalfWidth before the
    // first sample on the new level. An edge d samples before that sample
    // (0 <= d < 1) lies between rows p and p + 1 for p <= d * kStepResolution.
    static constexpr int kStepTaps = 2 * kStepHalfWidth;

    StepTable() {
        const int points = 2 * kStepHalfWidth * kStepResolution + 1;
        step_.resize(points);
        const double dx = 1.0 / kStepResolution;
        double sum = 0;
        double last = kernel(-kStepHalfWidth);
        step_[0] = 0;
        for (int i = 1; i < points; ++i) {
            const double value = kernel(-kStepHalfWidth + i * dx);
            sum += 0.5 * (last + value) * dx;  // trapezoid rule
            step_[i] = sum;
            last = value;
        }
        for (double& s : step_) {
            s /= sum;  // the step ends at exactly 1
        }
        // Tap m of row p is the step at m - kStepHalfWidth + p / kStepResolution
        // samples after the edge: a point of the step above, so interpolating
        // two rows is the same as interpolating the step at every tap. The
        // last row is the first moved on by a sample.
        rows_.resize(static_cast<std::size_t>(kStepResolution + 1) * kStepTaps);
        for (int p = 0; p <= kStepResolution; ++p) {
            for (int m = 0; m < kStepTaps; ++m) {
                const double sharp = m >= kStepHalfWidth ? 1 : 0;
                rows_[static_cast<std::size_t>(p) * kStepTaps + m] = static_cast<Level>(
                    step_[static_cast<std::size_t>(m * kStepResolution + p)] - sharp);
            }
        }
    }

    // The step at x samples after the edge.
    double at(double x) const {
        if (x <= -kStepHalfWidth) {
            return 0;
        }
        if (x >= kStepHalfWidth) {
            return 1;
        }
        const double position = (x + kStepHalfWidth) * kStepResolution;
        // Just below the top, position can round up to the last point; the
        // pair interpolated between must still lie inside the table.
        const auto i = std::min(static_cast<std::size_t>(position), step_.size() - 2);
        const double frac = position - static_cast<double>(i);
        return step_[i] + frac * (step_[i + 1] - step_[i]);
    }

    const Level* row(int p) const { return rows_.data() + static_cast<std::size_t>(p) * kStepTaps; }

private:
    static double kernel(double x) {
        const double arg = 2 * kStepCutoff * x;
        const double sinc =
            x == 0 ? 1 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
        const double r = x / kStepHalfWidth;
        const double window =
            bessel_i0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / bessel_i0(kKaiserBeta);
        return 2 * kStepCutoff * sinc * window;
    }

    std::vector<double> step_;
    std::vector<Level> rows_;
};

const StepTable& step_table() {
    static const StepTable table;
    return table;
}

// One tone's sounding part on the sample grid.
struct Sounding {
    std::size_t begin = 0;
    std::size_t end = 0;
    double freq_hz = 0;
};

// Tone edges fall on the sample nearest to their exact time from the start
// of the call, so rounding never accumulates over a long tune.
std::size_t sample_at(double time_s) {
    return static_cast<std::size_t>(std::llround(time_s * kSampleRate));
}

// Adds the band-limited part of square-wave edges into one stretch of the
// wave. Taps that would fall outside the stretch are left out (its ramps
// silence them anyway) by narrowing the loop, not by testing each tap: the
// loops over the taps have no branch and vectorise, and an edge well inside
// the stretch, nearly every one, takes the loop of fixed length.
class EdgeAdder {
public:
    EdgeAdder(std::span<Level> wave, std::size_t begin, std::size_t end)
        : wave_(wave.data()),
          begin_(static_cast<std::ptrdiff_t>(begin)),
          end_(static_cast<std::ptrdiff_t>(end)) {}

    // An edge of the given jump, late samples (0 <= late <= 1) before sample
    // k, the first to hold the new level.
    void add(std::size_t k, double late, double jump) const {
        constexpr int kTaps = StepTable::kStepTaps;
        const double position = late * kStepResolution;
        const int p = std::min(static_cast<int>(position), kStepResolution - 1);
        const double t = position - p;
        const auto wa = static_cast<Level>(jump * (1 - t));
        const auto wb = static_cast<Level>(jump * t);
        const Level* a = table_.row(p);
        const Level* b = table_.row(p + 1);
        // Tap m lands on sample base + m.
        const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(k) - kStepHalfWidth;
        if (base >= begin_ && base + kTaps <= end_) {
            add_taps<kTaps>(wave_ + base, a, b, wa, wb);
            return;
        }
        const std::ptrdiff_t lo = std::max<std::ptrdiff_t>(0, begin_ - base);
        const std::ptrdiff_t hi = std::min<std::ptrdiff_t>(kTaps, end_ - base);
        add_taps<0>(wave_ + (base + lo), a + lo, b + lo, wa, wb, hi - lo);
    }

private:
    // The wave and the table never overlap; saying so lets the compiler
    // take several taps at once. kCount 0 leaves the count to the caller.
    template <std::ptrdiff_t kCount>
    static void add_taps(Level* __restrict out, const Level* __restrict a,
                         const Level* __restrict b, Level wa, Level wb,
                         std::ptrdiff_t count = kCount) {
        for (std::ptrdiff_t m = 0; m < (kCount > 0 ? kCount : count); ++m) {
            out[m] += wa * a[m] + wb * b[m];
        }
    }

    const StepTable& table_ = step_table();
    Level* wave_;
    std::ptrdiff_t begin_;
    std::ptrdiff_t end_;
};

// A square wave whose edges are band-limited steps, added into wave within
// [begin, end); phase is in cycles and runs on across tones and calls.
void add_square(std::span<const Sounding> tones, std::span<Level> wave, double& phase) {
    const EdgeAdder edges(wave, tones.front().begin, tones.back().end);
    for (const Sounding& tone : tones) {
        const double step = tone.freq_hz / kSampleRate;  // below 0.5
        for (std::size_t k = tone.begin; k < tone.end; ++k) {
            const double before = phase;
            phase += step;
            // The edge lies between samples k - 1 and k: how late sample k
            // comes after it, in samples, picks the step's phase.
            if (before < 0.5 && phase >= 0.5) {
                edges.add(k, std::min((phase - 0.5) / step, 1.0), -2);
            }
            if (phase >= 1) {
                phase -= 1;
                edges.add(k, std::min(phase / step, 1.0), 2);
            }
            wave[k] += phase < 0.5 ? 1 : -1;
        }
    }
}

// Rounds half away from zero as lround does, but inline: a call per sample
// was a third of a low note's cost.
std::int16_t to_sample(double x) {
    const double clamped = std::clamp(x, -32768.0, 32767.0);
    const auto whole = static_cast<int>(clamped);  // toward zero
    const double rest = clamped - whole;
    return static_cast<std::int16_t>(whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0));
}

// Raised-cosine fade in and out over the stretch [begin, end).
void apply_ramps(std::span<Level> wave, std::size_t begin, std::size_t end) {
    const std::size_t length = end - begin;
    const std::size_t ramp =
        std::min(static_cast<std::size_t>(std::lround(kRamp_s * kSampleRate)), length / 2);
    for (std::size_t i = 0; i < ramp; ++i) {
        const auto gain = static_cast<Level>(
            0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(i) + 0.5) / ramp));
        wave[begin + i] *= gain;
        wave[end - 1 - i] *= gain;
    }
}

}  // namespace

double band_limited_step(double x) {
    return step_table().at(x);
}

SpeakerSynth::SpeakerSynth(int volume_percent)
    : volume_(std::clamp(volume_percent, 0, 100) / 100.0) {}

std::vector<std::int16_t> SpeakerSynth::render(std::span<const Tone> tones) {
    std::vector<Sounding> soundings;
    double time_s = 0;
    for (const Tone& tone : tones) {
        const std::size_t begin = sample_at(time_s);
        time_s += std::max(tone.sound_s, 0.0);
        const std::size_t end = sample_at(time_s);
        time_s += std::max(tone.silence_s, 0.0);
        // A pitch at or above the Nyquist limit cannot be rendered; it stays silent.
        if (end > begin && tone.freq_hz > 0 && tone.freq_hz < kSampleRate / 2) {
            soundings.push_back({begin, end, tone.freq_hz});
        }
    }
    std::vector<Level> wave(sample_at(time_s), 0);

    // Tones that follow each other without a gap (legato) form one stretch:
    // the pitch changes with the phase running on, and only the stretch's
    // two ends are faded.
    for (std::size_t first = 0; first < soundings.size();) {
        std::size_t last = first;
        while (last + 1 < soundings.size() && soundings[last + 1].begin == soundings[last].end) {
            ++last;
        }
        const std::span<const Sounding> stretch(soundings.data() + first, last - first + 1);
        add_square(stretch, wave, phase_);
        apply_ramps(wave, stretch.front().begin, stretch.back().end);
        first = last + 1;
    }

    // Loudness follows the square of the volume, closer to how the ear hears it.
    const double amplitude = kFullVolumeAmplitude * volume_ * volume_;
    const double pole = 1 - 2 * std::numbers::pi * kDcCutoff_hz / kSampleRate;
    std::vector<std::int16_t> samples(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const double in = amplitude * wave[i];
        dc_last_out_ = in - dc_last_in_ + pole * dc_last_out_;
        dc_last_in_ = in;
        samples[i] = to_sample(dc_last_out_);
    }
    return samples;
}

}  // namespace tw
