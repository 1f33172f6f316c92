// The sound device's life: open with a sound, closed a grace after its queue
// has drained, open again for the next; and the choice of SDL's driver that
// leaves nothing behind when no sound server runs. On SDL's dummy driver,
// which plays nothing but takes the samples in real time.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontends/sdl_audio.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Clock = SdlAudio::Clock;

// Sets an environment variable for the length of a test, or unsets it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

const std::vector<std::int16_t> kTenthOfASecond(4800, 1000);

// Waits until the device has taken every queued sample (the dummy driver
// takes them in real time); bounded, so that a queue that never drains
// fails the test instead of hanging it.
bool drains(const SdlAudio& audio) {
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (audio.queued_bytes() != 0) {
        if (Clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The grace is told on the times handed to tend(), from this one on.
const Clock::time_point kT0 = Clock::time_point{} + std::chrono::hours(1);

TEST(SdlAudio, DeviceClosesAGraceAfterTheSoundAndOpensAgainForTheNext) {
    const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    SdlAudio audio(50, false);
    EXPECT_FALSE(audio.has_device()) << "no device before the first sound";
    for (int sound = 1; sound <= 2; ++sound) {
        ASSERT_TRUE(audio.open()) << SDL_GetError();
        EXPECT_EQ(audio.times_opened(), sound);
        audio.queue(kTenthOfASecond);
        audio.tend(kT0);
        audio.tend(kT0 + 10 * SdlAudio::kCloseGrace);
        EXPECT_TRUE(audio.has_device()) << "closed while its sound was queued";
        ASSERT_TRUE(drains(audio));
        const Clock::time_point drained = kT0 + std::chrono::hours(sound);
        audio.tend(drained);
        audio.tend(drained + SdlAudio::kCloseGrace - std::chrono::milliseconds(1));
        EXPECT_TRUE(audio.has_device()) << "closed before the grace was over";
        audio.tend(drained + SdlAudio::kCloseGrace);
        EXPECT_FALSE(audio.has_device());
        audio.wait_closed();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio left running";
    }
}

// A device that goes away while it plays (SDL's disk driver stops the
// device when it cannot write, as on a full disk; a killed sound server
// does the same): closed, said once, and no other opened for the show.
TEST(SdlAudio, ADeviceThatGoesAwayIsClosedAndNotOpenedAgain) {
    const ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    const ScopedEnv file("SDL_DISKAUDIOFILE", "/dev/full");
    const ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
    SdlAudio audio(50, false);
    ASSERT_TRUE(audio.open()) << SDL_GetError();
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (!audio.lost() && Clock::now() < give_up) {
        audio.queue(kTenthOfASecond);
        audio.tend(kT0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(audio.lost()) << "the device stopped, and it was not told";
    EXPECT_FALSE(audio.has_device());
    EXPECT_TRUE(audio.failed());
    audio.queue(kTenthOfASecond);
    EXPECT_FALSE(audio.open()) << "opened again after it went away";
    EXPECT_EQ(audio.times_opened(), 1);
    audio.wait_closed();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio left running";
}

TEST(SdlAudio, SoundWithinTheGraceFindsTheDeviceOpen) {
    const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    SdlAudio audio(50, false);
    ASSERT_TRUE(audio.open()) << SDL_GetError();
    audio.queue(kTenthOfASecond);
    ASSERT_TRUE(drains(audio));
    audio.tend(kT0);
    audio.tend(kT0 + SdlAudio::kCloseGrace / 2);
    ASSERT_TRUE(audio.has_device());
    audio.queue(kTenthOfASecond);
    // The grace starts again from the second sound's end.
    ASSERT_TRUE(drains(audio));
    audio.tend(kT0 + SdlAudio::kCloseGrace);
    audio.tend(kT0 + SdlAudio::kCloseGrace * 3 / 2);
    EXPECT_TRUE(audio.has_device());
    audio.tend(kT0 + SdlAudio::kCloseGrace * 2);
    EXPECT_FALSE(audio.has_device());
    EXPECT_EQ(audio.times_opened(), 1);
    audio.wait_closed();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(SdlAudio, MutedOrSilentNeverOpens) {
    const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    for (const auto& [volume, mute] : {std::pair{50, true}, std::pair{0, false}}) {
        SdlAudio audio(volume, mute);
        EXPECT_FALSE(audio.open());
        EXPECT_FALSE(audio.failed());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
}

class SdlAudioScratch : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch_ = fs::temp_directory_path() /
                   ("tw_audio_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
    }
    void TearDown() override { fs::remove_all(scratch_); }
    fs::path scratch_;
};

// SDL's disk driver writes what the device plays to a file, in real time:
// every sample of each sound is there, in order, when the device closes
// after the grace, so closing cuts nothing off.
TEST_F(SdlAudioScratch, ClosingAfterTheGraceCutsNothingOff) {
    const ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    std::vector<std::int16_t> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>(1000 + i % 100);
    }
    SdlAudio audio(50, false);
    for (int sound = 0; sound < 2; ++sound) {
        const fs::path played = scratch_ / ("played" + std::to_string(sound) + ".raw");
        const ScopedEnv file("SDL_DISKAUDIOFILE", played.c_str());
        ASSERT_TRUE(audio.open()) << SDL_GetError();
        audio.queue(tone);
        ASSERT_TRUE(drains(audio));
        audio.tend(kT0);
        audio.tend(kT0 + SdlAudio::kCloseGrace);
        ASSERT_FALSE(audio.has_device());
        audio.wait_closed();

        std::ifstream in(played, std::ios::binary);
        std::vector<std::int16_t> samples;
        std::int16_t sample = 0;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
            samples.push_back(sample);
        }
        const auto first =
            std::find_if(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; });
        ASSERT_GE(samples.end() - first, static_cast<std::ptrdiff_t>(tone.size()))
            << "sound " << sound << ": the tone was cut off";
        EXPECT_TRUE(std::equal(tone.begin(), tone.end(), first)) << "sound " << sound;
        EXPECT_TRUE(std::all_of(first + static_cast<std::ptrdiff_t>(tone.size()), samples.end(),
                                [](std::int16_t v) { return v == 0; }))
            << "sound " << sound << ": silence after the tone";
    }
}

// A default device that cannot be opened (a card that is not there): the
// failure is kept, and SDL's audio goes with it, device search and all.
TEST_F(SdlAudioScratch, FailedOpenLeavesNoAudioSubsystemAndIsNotRetried) {
    const fs::path config = scratch_ / "asound.conf";
    std::ofstream(config) << "pcm.!default { type hw card 97 }\n";
    const ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
    const ScopedEnv alsa("ALSA_CONFIG_PATH", config.c_str());
    SdlAudio audio(50, false);
    EXPECT_FALSE(audio.open());
    EXPECT_TRUE(audio.failed());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio left running";
    EXPECT_FALSE(audio.open());
    EXPECT_EQ(audio.times_opened(), 0);
}

// With no sound server, the PulseAudio client would create ~/.config/pulse
// and a pulse-* folder in the temporary directory just by looking for one.
TEST_F(SdlAudioScratch, NothingIsWrittenToHomeOrTheTempDirWithoutASoundServer) {
    const fs::path home = scratch_ / "home";
    const fs::path tmp = scratch_ / "tmp";
    fs::create_directories(home);
    fs::create_directories(tmp);
    const ScopedEnv env[] = {{"HOME", home.c_str()},         {"TMPDIR", tmp.c_str()},
                             {"XDG_RUNTIME_DIR", nullptr},   {"XDG_CONFIG_HOME", nullptr},
                             {"PULSE_SERVER", nullptr},      {"SDL_AUDIODRIVER", nullptr},
                             {"PULSE_RUNTIME_PATH", nullptr}};
    if (sound_server_running()) {
        GTEST_SKIP() << "a system-wide sound server runs on this machine";
    }
    {
        SdlAudio audio(50, false);
        audio.open();  // a sound card or none: either way nothing is left
    }
    EXPECT_TRUE(fs::is_empty(home)) << fs::directory_iterator(home)->path();
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
}

}  // namespace
}  // namespace tw
