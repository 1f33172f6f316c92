#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "platform/music.h"
#include "platform/speaker.h"
#include "sound_fixture.h"

namespace tw {
namespace {

using Samples = std::vector<std::int16_t>;

int peak_of(const Samples& s) {
    int peak = 0;
    for (const std::int16_t v : s) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    return peak;
}

// Level of one frequency in a Hann-windowed stretch (Goertzel).
double level_at(const Samples& s, std::size_t begin, std::size_t count, double freq_hz) {
    const double w = 2 * std::numbers::pi * freq_hz / kSampleRate_hz;
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (count - 1));
        const double s0 = hann * s[begin + i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2);
}

// The effect tune: three quarter notes of 24000 samples, 21000 sounding.
class RenderedTune : public testing::Test {
protected:
    void SetUp() override {
        MusicState state;
        tones_ = parse_music("c4d4e4", state);
        samples_ = SpeakerSynth().render(tones_);
        peak_ = peak_of(samples_);
    }
    static constexpr std::size_t kNote = 24000;
    static constexpr std::size_t kSound = 21000;
    std::vector<Tone> tones_;
    Samples samples_;
    int peak_ = 0;
};

TEST_F(RenderedTune, SampleCount) {
    EXPECT_EQ(samples_.size(), 3 * kNote);
}

TEST_F(RenderedTune, PitchOfEachNote) {
    const double expected_hz[] = {1046.502, 1174.659, 1318.510};
    for (std::size_t n = 0; n < 3; ++n) {
        const double f = test::pitch_hz(samples_, n * kNote + 500, n * kNote + kSound - 500);
        EXPECT_NEAR(f, expected_hz[n], expected_hz[n] * 0.01) << "note " << n;
    }
}

TEST_F(RenderedTune, SoundsThenFallsSilent) {
    const int loud = peak_ / 10;
    for (std::size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE("note " + std::to_string(n));
        const std::size_t start = n * kNote;
        std::size_t first = start + kNote;
        std::size_t last = start;
        for (std::size_t i = start; i < start + kNote; ++i) {
            if (std::abs(samples_[i]) > loud) {
                first = std::min(first, i);
                last = i;
            }
        }
        // Within the 2.5 ms ramps of the edges.
        EXPECT_LE(first, start + 120);
        EXPECT_GE(last, start + kSound - 120);
        EXPECT_LT(last, start + kSound);
        int quiet_peak = 0;
        for (std::size_t i = start + kSound + 48; i < start + kNote; ++i) {
            quiet_peak = std::max(quiet_peak, std::abs(static_cast<int>(samples_[i])));
        }
        EXPECT_LT(quiet_peak, peak_ / 100);
    }
}

TEST_F(RenderedTune, NoClicksAtNoteEdges) {
    for (std::size_t n = 0; n < 3; ++n) {
        for (const std::size_t edge : {n * kNote, n * kNote + kSound}) {
            int jump = 0;
            for (std::size_t i = std::max<std::size_t>(edge, 8) - 8; i < edge + 8; ++i) {
                jump = std::max(jump, std::abs(samples_[i + 1] - samples_[i]));
            }
            EXPECT_LT(jump, peak_ / 20) << "edge at sample " << edge;
        }
    }
}

TEST_F(RenderedTune, NoDc) {
    double sum = 0;
    for (const std::int16_t v : samples_) {
        sum += v;
    }
    EXPECT_LT(std::abs(sum / samples_.size()), 0.005 * peak_);
}

TEST_F(RenderedTune, ModerateLevelAtDefaultVolume) {
    EXPECT_GT(peak_, 32767 / 20);
    EXPECT_LT(peak_, 32767 / 4);
}

TEST(SpeakerSynth, VolumeRange) {
    const std::vector<Tone> tones{{1046.502, 0.1, 0.01}};
    const Samples quiet = SpeakerSynth(0).render(tones);
    EXPECT_EQ(peak_of(quiet), 0);
    const int half = peak_of(SpeakerSynth(50).render(tones));
    const int full = peak_of(SpeakerSynth(100).render(tones));
    EXPECT_GT(full, 2 * half);
    EXPECT_LT(full, 32767 * 3 / 4);  // room left: nothing clips
    EXPECT_EQ(peak_of(SpeakerSynth(150).render(tones)), full);
}

TEST(SpeakerSynth, PhaseRunsOnAcrossCalls) {
    // 0.4375 s of C4 is 457.8 cycles, so the second tone starts mid-cycle.
    const Tone first{1046.502, 0.4375, 0.0625};
    const Tone second{1174.659, 0.4375, 0.0625};
    SpeakerSynth split;
    Samples pieces = split.render(std::vector{first});
    const Samples rest = split.render(std::vector{second});
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    EXPECT_EQ(pieces, SpeakerSynth().render(std::vector{first, second}));
}

TEST(SpeakerSynth, TimingCarriesFractionsOfSamples) {
    // 484.8 + 17.76 samples per tone: rounding each part alone would gain
    // 0.44 of a sample per tone, 220 samples over the tune.
    const std::vector<Tone> tones(500, Tone{440.0, 0.0101, 0.00037});
    EXPECT_EQ(SpeakerSynth().render(tones).size(), 251280u);
}

TEST(SpeakerSynth, LegatoNotesJoinWithoutDip) {
    MusicState state;
    const Samples s = SpeakerSynth().render(parse_music("mlcd", state));
    ASSERT_EQ(s.size(), 48000u);
    const auto rms = [&](std::size_t begin, std::size_t end) {
        double sum = 0;
        for (std::size_t i = begin; i < end; ++i) {
            sum += static_cast<double>(s[i]) * s[i];
        }
        return std::sqrt(sum / (end - begin));
    };
    EXPECT_GT(rms(24000 - 60, 24000 + 60), 0.8 * rms(10000, 14000));
}

TEST(SpeakerSynth, PartialCycleLeavesNoDc) {
    // A quarter cycle of the lowest note is a pulse of one sign only.
    const Samples s = SpeakerSynth().render(std::vector<Tone>{{65.406, 0.004, 1.0}});
    double sum = 0;
    double magnitude = 0;
    for (const std::int16_t v : s) {
        sum += v;
        magnitude += std::abs(v);
    }
    EXPECT_LT(std::abs(sum), 0.05 * magnitude);
    EXPECT_EQ(s.back(), 0);
}

struct AliasCase {
    double freq_hz;
    double alias_hz[2];  // where a naive square would fold harmonics to
};

void PrintTo(const AliasCase& c, std::ostream* os) {
    *os << c.freq_hz << " Hz";
}

class BandLimited : public testing::TestWithParam<AliasCase> {};

TEST_P(BandLimited, FoldsNoHarmonics) {
    const AliasCase& c = GetParam();
    const Samples s = SpeakerSynth().render(std::vector<Tone>{{c.freq_hz, 0.5, 0}});
    const double fundamental = level_at(s, 8000, 8192, c.freq_hz);
    for (const double alias_hz : c.alias_hz) {
        EXPECT_LT(level_at(s, 8000, 8192, alias_hz), fundamental * 1e-3) << alias_hz << " Hz";
    }
}

// B of octave 6: its 5th and 7th harmonics would fold to 8488 and 7314 Hz,
// at a fifth and a seventh of the fundamental; C of octave 6: its 7th and
// 9th to 18698 and 10326 Hz.
INSTANTIATE_TEST_SUITE_P(Table, BandLimited,
                         testing::Values(AliasCase{7902.133, {8488.7, 7313.1}},
                                         AliasCase{4186.009, {18697.9, 10325.9}}));

// Right at its ends the step is exactly 0 and 1; just inside them it must
// stay within the table it interpolates (32 samples either side).
TEST(BandLimitedStep, EndsAndJustInsideThem) {
    const double below_top = std::nextafter(32.0, 0.0);
    const double above_bottom = std::nextafter(-32.0, 0.0);
    EXPECT_EQ(band_limited_step(-32), 0);
    EXPECT_EQ(band_limited_step(32), 1);
    EXPECT_NEAR(band_limited_step(below_top), 1, 1e-6);
    EXPECT_NEAR(band_limited_step(31.99999), 1, 1e-6);
    EXPECT_NEAR(band_limited_step(above_bottom), 0, 1e-6);
    EXPECT_NEAR(band_limited_step(0), 0.5, 1e-3);
}

// The render done the plain way, every tap of every edge looked up in the
// step on its own: the naive square, each edge's step less the sharp one the
// square holds, then the same ramps (2.5 ms), high-pass (10 Hz) and level.
Samples plain_render(std::span<const Tone> tones, int volume_percent) {
    const double rate = kSampleRate_hz;
    struct Part {
        std::size_t begin, end;
        double freq_hz;
    };
    std::vector<Part> parts;
    double time_s = 0;
    const auto at = [&](double t) { return static_cast<std::size_t>(std::llround(t * rate)); };
    for (const Tone& tone : tones) {
        const std::size_t begin = at(time_s);
        time_s += tone.sound_s;
        const std::size_t end = at(time_s);
        time_s += tone.silence_s;
        if (end > begin && tone.freq_hz > 0 && tone.freq_hz < rate / 2) {
            parts.push_back({begin, end, tone.freq_hz});
        }
    }
    std::vector<double> wave(at(time_s), 0.0);
    double phase = 0;
    for (std::size_t first = 0; first < parts.size();) {
        std::size_t last = first;
        while (last + 1 < parts.size() && parts[last + 1].begin == parts[last].end) {
            ++last;
        }
        const std::size_t begin = parts[first].begin;
        const std::size_t end = parts[last].end;
        const auto edge = [&](double where, double jump) {
            for (std::size_t j = begin; j < end; ++j) {
                const double x = static_cast<double>(j) - where;
                if (std::abs(x) <= 32) {
                    wave[j] += jump * (band_limited_step(x) - (x >= 0 ? 1 : 0));
                }
            }
        };
        for (std::size_t n = first; n <= last; ++n) {
            const double step = parts[n].freq_hz / rate;
            for (std::size_t k = parts[n].begin; k < parts[n].end; ++k) {
                const double before = phase;
                phase += step;
                if (before < 0.5 && phase >= 0.5) {
                    edge(static_cast<double>(k) - 1 + (0.5 - before) / step, -2);
                }
                if (phase >= 1) {
                    edge(static_cast<double>(k) - 1 + (1 - before) / step, 2);
                    phase -= 1;
                }
                wave[k] += phase < 0.5 ? 1 : -1;
            }
        }
        const std::size_t ramp = std::min<std::size_t>(120, (end - begin) / 2);
        for (std::size_t i = 0; i < ramp; ++i) {
            const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * (i + 0.5) / ramp);
            wave[begin + i] *= gain;
            wave[end - 1 - i] *= gain;
        }
        first = last + 1;
    }
    const double volume = volume_percent / 100.0;
    const double amplitude = 0.5 * 32767.0 * volume * volume;
    const double pole = 1 - 2 * std::numbers::pi * 10.0 / rate;
    double last_in = 0;
    double last_out = 0;
    Samples samples(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const double in = amplitude * wave[i];
        last_out = in - last_in + pole * last_out;
        last_in = in;
        samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(last_out), -32768L, 32767L));
    }
    return samples;
}

struct PlainCase {
    const char* name;
    std::vector<Tone> tones;
};

void PrintTo(const PlainCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundsAsThePlainRender : public testing::TestWithParam<PlainCase> {};

// At full volume one 16-bit step is 1/16384 of the square's height; the
// fast render may differ from the plain one by rounding alone, one step.
TEST_P(SoundsAsThePlainRender, WithinAStep) {
    const std::vector<Tone>& tones = GetParam().tones;
    const Samples fast = SpeakerSynth(100).render(tones);
    const Samples plain = plain_render(tones, 100);
    ASSERT_EQ(fast.size(), plain.size());
    int worst = 0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        const int diff = std::abs(fast[i] - plain[i]);
        if (diff > worst) {
            worst = diff;
            where = i;
        }
    }
    EXPECT_LE(worst, 1) << "at sample " << where;
    EXPECT_GT(peak_of(plain), 1000);  // the case sounds at all
}

constexpr double kSample_s = 1.0 / kSampleRate_hz;

INSTANTIATE_TEST_SUITE_P(
    Table, SoundsAsThePlainRender,
    testing::Values(
        PlainCase{"lowest note", {{65.406, 0.3, 0.01}}},
        PlainCase{"highest note", {{7902.133, 0.05, 0.01}}},
        PlainCase{"just below Nyquist", {{21900.0, 0.02, 0.001}}},
        // Edges exactly on samples: the step's first phase, on its own.
        PlainCase{"edges on samples", {{6000.0, 0.02, 0}, {12000.0, 0.02, 0.001}}},
        PlainCase{
            "legato changes",
            {{440.0, 0.01, 0}, {7902.133, 0.013, 0}, {65.406, 0.02, 0}, {3001.7, 0.005, 0.001}}},
        // Shorter than the step's reach: taps cut off at both ends.
        PlainCase{"very short notes",
                  {{11987.0, 3 * kSample_s, 2 * kSample_s},
                   {5003.0, 17 * kSample_s, kSample_s},
                   {1234.5, 70 * kSample_s, 0},
                   {20011.0, kSample_s, 0.002}}}),
    [](const testing::TestParamInfo<PlainCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(SpeakerSynth, RestIsSilence) {
    const Samples s = SpeakerSynth().render(std::vector<Tone>{{0, 0, 0.25}});
    ASSERT_EQ(s.size(), 12000u);
    EXPECT_EQ(peak_of(s), 0);
}

}  // namespace
}  // namespace tw
