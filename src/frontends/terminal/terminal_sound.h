// The terminal front end's sound: SDL audio, opened with the first sound,
// with its threads kept off the terminal's signals and ALSA's complaints
// kept off the terminal. Without a device the beeps ring the terminal bell
// and the end note says the music was silent.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "frontends/sdl_audio.h"

namespace tw {

class TerminalSound {
public:
    TerminalSound(int volume_percent, bool mute)
        : volume_percent_(volume_percent), mute_(mute), audio_(volume_percent, mute) {}

    void play(std::span<const std::int16_t> samples);
    bool has_device() const { return audio_.has_device(); }
    void tend(std::chrono::steady_clock::time_point now) { audio_.tend(now); }
    std::string end_note() const;

private:
    void open();

    int volume_percent_;
    bool mute_;
    SdlAudio audio_;
    bool lost_ = false;  // music came with no device to play it
};

}  // namespace tw
