#include "frontends/sdl_audio.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/speaker.h"

namespace tw {
namespace {

bool is_socket(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Starts SDL's audio subsystem. SDL tries the sound servers' clients first,
// and with no server running the PulseAudio client creates ~/.config/pulse
// and a pulse-* folder in the temporary directory just by trying. So unless
// the user names a driver or a server runs, only the drivers that talk to
// the device itself are tried (sndio's client also writes a cookie to HOME;
// disk writes a file and dummy plays nothing). ALSA itself, as Debian's
// pulseaudio package sets it up, asks the PulseAudio client whether a server
// runs, to make it the default device, and that client looks for one the
// same way (or starts one). An empty server address tells it at once that
// there is none; a server the user names is left alone.
bool start_audio_subsystem() {
    const char* named = std::getenv("SDL_AUDIODRIVER");
    if ((named != nullptr && *named != '\0') || sound_server_running()) {
        return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    ::setenv("PULSE_SERVER", "", 0);
    for (const char* driver : {"alsa", "dsp"}) {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool sound_server_running() {
    const char* server = std::getenv("PULSE_SERVER");
    if (server != nullptr && *server != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        const std::string dir(runtime);
        if (is_socket(dir + "/pulse/native") || is_socket(dir + "/pipewire-0")) {
            return true;
        }
    }
    // A system-wide PulseAudio.
    return is_socket("/run/pulse/native") || is_socket("/var/run/pulse/native");
}

SdlAudio::~SdlAudio() {
    wait_closed();
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudio::wait_closed() {
    if (closer_.joinable()) {
        closer_.join();
    }
}

bool SdlAudio::open() {
    if (device_ != 0 || failed_ || mute_ || volume_percent_ <= 0) {
        return device_ != 0;
    }
    wait_closed();
    // SIGINT and SIGTERM end the show through the machine, not through SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!start_audio_subsystem()) {
        failed_ = true;
        return false;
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
        // Without a device the subsystem would only keep its thread that
        // looks for one.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        failed_ = true;
        return false;
    }
    ++times_opened_;
    drained_ = false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudio::close() {
    if (device_ == 0) {
        return;
    }
    // The thread takes no signal: every handler runs on the main thread.
    sigset_t all{};
    sigset_t previous{};
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    closer_ = std::thread([device = device_] {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    device_ = 0;
    drained_ = false;
}

bool SdlAudio::went_away() {
    // SDL stops a device whose server or card has gone (a killed PulseAudio,
    // an unplugged headset) and takes no more from its queue, which would
    // then grow for the rest of the show. Gone once is gone for the show.
    if (device_ == 0 || SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) {
        return false;
    }
    close();
    failed_ = true;
    lost_ = true;
    return true;
}

void SdlAudio::queue(std::span<const std::int16_t> samples) {
    if (device_ == 0 || samples.empty() || went_away()) {
        return;
    }
    SDL_QueueAudio(device_, samples.data(),
                   static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
    drained_ = false;
}

void SdlAudio::tend(Clock::time_point now) {
    if (device_ == 0 || went_away()) {
        return;
    }
    if (queued_bytes() != 0) {
        drained_ = false;
        return;
    }
    if (!drained_) {
        drained_ = true;
        drained_since_ = now;
    } else if (now - drained_since_ >= kCloseGrace) {
        close();
    }
}

std::uint32_t SdlAudio::queued_bytes() const {
    return device_ != 0 ? SDL_GetQueuedAudioSize(device_) : 0;
}

void SdlAudio::stop() {
    if (device_ != 0) {
        SDL_ClearQueuedAudio(device_);
    }
}

}  // namespace tw
