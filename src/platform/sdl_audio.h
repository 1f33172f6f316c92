// Speaker samples out through SDL audio: 48 kHz mono, queued as they come.
// Used by the window and the terminal front ends alike; host types stay in
// the .cpp.
#pragma once

#include <cstdint>
#include <span>

namespace tw {

class SdlAudio {
public:
    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the default output device, unless muted or at volume 0 (the
    // samples come with the volume already applied, so 0 would only play
    // silence). Returns whether a device is open.
    bool open(int volume_percent, bool mute);
    // Plays the samples after those already queued. Nothing without a device.
    void queue(std::span<const std::int16_t> samples);
    // Drops whatever has not been played yet.
    void stop();
    bool has_device() const { return device_ != 0; }
    // A device was wanted and none could be opened.
    bool failed() const { return failed_; }

private:
    std::uint32_t device_ = 0;  // SDL_AudioDeviceID
    bool subsystem_ = false;
    bool failed_ = false;
};

}  // namespace tw
