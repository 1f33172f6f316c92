#include "platform/sdl_audio.h"

#include <SDL.h>

#include "platform/speaker.h"

namespace tw {

SdlAudio::~SdlAudio() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool SdlAudio::open(int volume_percent, bool mute) {
    if (device_ != 0 || mute || volume_percent <= 0) {
        return device_ != 0;
    }
    // SIGINT and SIGTERM end the show through the machine, not through SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!subsystem_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failed_ = true;
            return false;
        }
        subsystem_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate_hz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    // About 21 ms per buffer: short enough that a note starts with its
    // picture, long enough not to underrun on a busy desktop.
    want.samples = 1024;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        failed_ = true;
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudio::queue(std::span<const std::int16_t> samples) {
    if (device_ == 0 || samples.empty()) {
        return;
    }
    SDL_QueueAudio(device_, samples.data(),
                   static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
}

void SdlAudio::stop() {
    if (device_ != 0) {
        SDL_ClearQueuedAudio(device_);
    }
}

}  // namespace tw
