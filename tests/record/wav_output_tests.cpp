// The WAV writer: its header, sounds at their show time, the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "record/wav_output.h"

namespace tw {
namespace {

using Samples = std::vector<std::int16_t>;

// A WAV file in the test's own temporary directory, read back whole.
class WavFile : public testing::Test {
protected:
    // Each test writes a file named after itself, so tests sharing the temporary directory do not
    // touch each other's output. TearDown removes it, and std::filesystem::remove merely returns
    // false when a test made none.
    void SetUp() override {
        path_ =
            std::filesystem::temp_directory_path() /
            ("wav_output_tests_" +
             std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav");
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::vector<unsigned char> bytes() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Joins four bytes, lowest first. The top byte is made unsigned before its shift, because 128
    // or more shifted left by 24 does not fit an int. Each call reads the whole file again, so use
    // it once the writer is gone and with at + 4 inside the file.
    std::uint32_t u32(std::size_t at) const {
        const auto b = bytes();
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
               static_cast<std::uint32_t>(b[at + 3]) << 24;
    }
    std::uint16_t u16(std::size_t at) const {
        const auto b = bytes();
        return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
    }
    std::string tag(std::size_t at) const {
        const auto b = bytes();
        return std::string(b.begin() + at, b.begin() + at + 4);
    }
    // Sample i of the data chunk.
    std::int16_t sample(std::size_t i) const { return static_cast<std::int16_t>(u16(44 + 2 * i)); }

    std::filesystem::path path_;
};

TEST_F(WavFile, HeaderFields) {
    {
        // The inner block destroys the writer before the file is read back.
        WavWriter wav(path_.string());
        ASSERT_TRUE(wav.ok());
        wav.write_at(0, Samples(480, 1000));
        wav.finish(0);
        EXPECT_TRUE(wav.ok());
    }
    // 480 samples of two bytes make 960 data bytes behind a 44-byte header. The RIFF size leaves
    // out its own first 8 bytes, hence 36 + 960 below.
    EXPECT_EQ(bytes().size(), 44u + 960u);
    EXPECT_EQ(tag(0), "RIFF");
    EXPECT_EQ(u32(4), 36u + 960u);
    EXPECT_EQ(tag(8), "WAVE");
    EXPECT_EQ(tag(12), "fmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);  // PCM
    EXPECT_EQ(u16(22), 1u);  // mono
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(28), 96000u);
    EXPECT_EQ(u16(32), 2u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(tag(36), "data");
    EXPECT_EQ(u32(40), 960u);
}

TEST_F(WavFile, SoundsAtTheirShowTime) {
    {
        WavWriter wav(path_.string());
        // 0.5 s is sample 24000 at 48000 per second, so the 24000 samples before it must be
        // silence.
        wav.write_at(0.5, Samples{100, -200, 300});
        // Before the end of what is written: follows straight on.
        wav.write_at(0.1, Samples{-7});
        // 10.4 samples in from 1 s rounds to sample 48010.
        wav.write_at(1.0 + 10.4 / 48000, Samples{32767});
        wav.finish(2.0);
    }
    EXPECT_EQ(u32(40), 2u * 96000u);
    EXPECT_EQ(bytes().size(), 44u + 2u * 96000u);
    const auto b = bytes();
    for (std::size_t i = 0; i < 24000; ++i) {
        ASSERT_EQ(b[44 + 2 * i] | b[45 + 2 * i], 0) << "sample " << i;
    }
    EXPECT_EQ(sample(24000), 100);
    EXPECT_EQ(sample(24001), -200);
    EXPECT_EQ(sample(24002), 300);
    EXPECT_EQ(sample(24003), -7);
    EXPECT_EQ(sample(24004), 0);
    EXPECT_EQ(sample(48009), 0);
    EXPECT_EQ(sample(48010), 32767);
    EXPECT_EQ(sample(95999), 0);
}

TEST_F(WavFile, FinishNeverCutsSound) {
    {
        WavWriter wav(path_.string());
        wav.write_at(0, Samples(4800, 5));
        // 0.05 s is 2400 samples, fewer than the 4800 already written, so the data keeps all 9600
        // bytes.
        wav.finish(0.05);
        wav.write_at(1.0, Samples{9});  // after finish: ignored
    }
    EXPECT_EQ(u32(40), 9600u);
    EXPECT_EQ(bytes().size(), 44u + 9600u);
}

TEST_F(WavFile, DestructorFinishes) {
    {
        WavWriter wav(path_.string());
        // 0.25 s is sample 12000 and two samples follow, which gives 12002. As finish is not
        // called, the sizes must be right from the destructor alone.
        wav.write_at(0.25, Samples{1, 2});
    }
    EXPECT_EQ(u32(4), 36u + 2u * 12002u);
    EXPECT_EQ(u32(40), 2u * 12002u);
    EXPECT_EQ(sample(12001), 2);
}

TEST_F(WavFile, NotOkWhenFileCannotBeMade) {
    WavWriter wav((path_.parent_path() / "no_such_directory_here" / "x.wav").string());
    EXPECT_FALSE(wav.ok());
    wav.write_at(0, Samples{1});
    wav.finish(1);
    EXPECT_FALSE(wav.ok());
}

}  // namespace
}  // namespace tw
