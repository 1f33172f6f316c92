// The --wav recording of the speaker, end to end through the machine: the
// effect tune played on the show's clock, read back from the file and
// measured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "record/wav_output.h"
#include "show/key_effects.h"
#include "sound_fixture.h"

namespace tw {
namespace {

// Records key effect 1 from a headless machine to a WAV file, parses the file back into samples
// and measures them. The fixture records, parses and finds the peak before each test, so each test
// has a recording of its own. The tone, silence and click checks set their limits as fractions of
// that peak, and turn seconds into sample indices with the rate read from the file's header.
struct Wav {
    int rate_hz = 0;
    int channels = 0;
    int bits = 0;
    int format = 0;
    std::vector<std::int16_t> samples;
};

// Builds the value from the highest byte down, so the bytes 80 BB 00 00 give 0xBB80, which is
// 48000. The cast to an unsigned byte keeps a char of 0x80 or more from spreading its sign over
// the higher bits.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    }
    return v;
}

// Walks the RIFF chunks rather than trusting a fixed header layout.
Wav read_wav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << "not a RIFF WAVE file";
        return wav;
    }
    // The RIFF size field leaves out the first eight bytes, the tag and the field itself.
    EXPECT_EQ(le(b, 4, 4), b.size() - 8);
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::uint32_t size = le(b, at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "fmt ") {
            wav.format = static_cast<int>(le(b, body, 2));
            wav.channels = static_cast<int>(le(b, body + 2, 2));
            wav.rate_hz = static_cast<int>(le(b, body + 4, 4));
            wav.bits = static_cast<int>(le(b, body + 14, 2));
        } else if (id == "data") {
            EXPECT_LE(body + size, b.size());
            // Bounded by the file's end as well as by the chunk's size, so a size that is too
            // large fails the expectation above without a read past the string.
            for (std::size_t i = 0; i + 1 < size && body + i + 1 < b.size(); i += 2) {
                wav.samples.push_back(static_cast<std::int16_t>(le(b, body + i, 2)));
            }
        }
        // Chunks start at even offsets, and the pad byte is not counted in the size: a body of 5
        // bytes moves on by 6.
        at = body + size + (size % 2);
    }
    return wav;
}

// A stretch of sound: from the first to the last sample above the threshold,
// with no quiet gap longer than 5 ms inside.
struct Stretch {
    std::size_t first = 0;
    std::size_t last = 0;
};

// Each sample above the threshold extends the last stretch or, if it lies more than max_gap after
// it, opens a new one. With a max_gap of 240, a loud sample 240 after the last one still joins it
// and one 241 after does not.
std::vector<Stretch> sounding_stretches(const std::vector<std::int16_t>& s, int threshold,
                                        std::size_t max_gap) {
    std::vector<Stretch> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(static_cast<int>(s[i])) <= threshold) {
            continue;
        }
        if (out.empty() || i - out.back().last > max_gap) {
            out.push_back({i, i});
        } else {
            out.back().last = i;
        }
    }
    return out;
}

// Compares only pairs that lie wholly within [begin, end), so end may be at most the number of
// samples.
int max_step(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t end) {
    int step = 0;
    for (std::size_t i = begin; i + 1 < end; ++i) {
        step = std::max(step, std::abs(s[i + 1] - s[i]));
    }
    return step;
}

class WavRecording : public testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::path(testing::TempDir()) /
                ("thornwhistle_tune_" + std::to_string(::getpid()) + ".wav");
        {
            // The inner block destroys the machine first and then the output it points to, both
            // before the file is read back.
            WavOutput wav(path_.string());
            test::TestMachine t({}, test::kNoon_s, make_headless_front_end(), {&wav});
            play_key_effect(t.m, 1);
            end_s_ = t.m.show_time_s();
            t.m.finish_run();
        }
        wav_ = read_wav(path_);
        for (const std::int16_t v : wav_.samples) {
            peak_ = std::max(peak_, std::abs(static_cast<int>(v)));
        }
    }
    void TearDown() override { std::filesystem::remove(path_); }

    double seconds(std::size_t samples) const {
        return static_cast<double>(samples) / wav_.rate_hz;
    }
    // Rounds to the nearest sample, so a product that falls just short of a whole number does not
    // lose one: 0.4375 s at 48 kHz is sample 21000.
    std::size_t sample(double time_s) const {
        return static_cast<std::size_t>(std::llround(time_s * wav_.rate_hz));
    }

    std::filesystem::path path_;
    Wav wav_;
    double end_s_ = 0;
    int peak_ = 0;
};

TEST_F(WavRecording, IsSixteenBitMonoAndRunsToTheEndOfTheShow) {
    EXPECT_EQ(wav_.format, 1);
    EXPECT_EQ(wav_.channels, 1);
    EXPECT_EQ(wav_.bits, 16);
    EXPECT_EQ(wav_.rate_hz, 48000);
    EXPECT_NEAR(seconds(wav_.samples.size()), end_s_, 1.0 / 48000);
    // A silent recording fails here, where the limit is a fixed level and not a share of the peak.
    EXPECT_GT(peak_, 32767 / 20);
}

TEST_F(WavRecording, TuneIsThreeTonesOfSevenEighthsOfHalfASecond) {
    ASSERT_GT(wav_.rate_hz, 0);
    // The 5 ms gap is longer than the square wave's passages through zero and far shorter than the
    // 62.5 ms between notes, so a note stays whole and two notes do not merge.
    const std::vector<Stretch> tones = sounding_stretches(wav_.samples, peak_ / 4, sample(0.005));
    ASSERT_EQ(tones.size(), 3u);
    const double expected_hz[] = {1046.50, 1174.66, 1318.51};
    // The raised-cosine ramps (2.5 ms) take a little off either end of what
    // stands above a quarter of the peak.
    const double ramp_s = 0.0025;
    for (std::size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE("note " + std::to_string(n + 1));
        const double start_s = seconds(tones[n].first);
        const double sound_s = seconds(tones[n].last - tones[n].first + 1);
        EXPECT_NEAR(start_s, 0.5 * n, ramp_s);
        EXPECT_NEAR(sound_s, 0.4375, 2 * ramp_s);
        // One-sided, because the ramps can only shorten what stands above the threshold, and so
        // only lengthen the silence.
        EXPECT_LE(sound_s, 0.4375);
        if (n + 1 < 3) {
            const double silence_s = seconds(tones[n + 1].first - tones[n].last - 1);
            EXPECT_NEAR(silence_s, 0.0625, 2 * ramp_s);
            EXPECT_GE(silence_s, 0.0625);
        }
        // Leaves out 10 ms at either end, which keeps the ramps out of the pitch measurement.
        const double f = test::pitch_hz(wav_.samples, tones[n].first + sample(0.01),
                                        tones[n].last - sample(0.01), wav_.rate_hz);
        EXPECT_NEAR(f, expected_hz[n], expected_hz[n] * 0.002);
    }
}

TEST_F(WavRecording, SilenceBetweenAndAfterTheTones) {
    for (std::size_t n = 0; n < 3; ++n) {
        // From 1 ms after a note's sound ends to the next note (or the file's end).
        const std::size_t from = sample(0.5 * n + 0.4375 + 0.001);
        const std::size_t to = std::min(sample(0.5 * (n + 1)), wav_.samples.size());
        // An empty range would leave loudest at 0 and pass without checking a sample.
        ASSERT_LT(from, to);
        int loudest = 0;
        for (std::size_t i = from; i < to; ++i) {
            loudest = std::max(loudest, std::abs(static_cast<int>(wav_.samples[i])));
        }
        EXPECT_LT(loudest, peak_ / 100) << "after note " << n + 1;
    }
    int tail = 0;
    for (std::size_t i = sample(1.5); i < wav_.samples.size(); ++i) {
        tail = std::max(tail, std::abs(static_cast<int>(wav_.samples[i])));
    }
    EXPECT_LT(tail, peak_ / 100);
}

// A hard switch of the square wave moves by about the whole swing in one
// sample; at the note edges the samples move by a small part of it.
TEST_F(WavRecording, NoClicksAtTheNoteEdges) {
    const std::size_t window = 16;
    // Ten milliseconds inside the first note hold about ten periods, so this must find a hard
    // switch. It shows that max_step sees one, which gives the small steps at the edges their
    // meaning.
    const int inside = max_step(wav_.samples, sample(0.1), sample(0.1) + 480);
    EXPECT_GT(inside, peak_ / 2);
    for (std::size_t n = 0; n < 3; ++n) {
        for (const double edge_s : {0.5 * n, 0.5 * n + 0.4375}) {
            const std::size_t edge = sample(edge_s);
            const int step =
                max_step(wav_.samples, edge >= window ? edge - window : 0, edge + window);
            EXPECT_LT(step, peak_ / 20) << "edge at " << edge_s << " s";
        }
    }
}

}  // namespace
}  // namespace tw
