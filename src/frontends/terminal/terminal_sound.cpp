#include "frontends/terminal/terminal_sound.h"

#include <fcntl.h>
#include <unistd.h>

#include "frontends/terminal/terminal_restore.h"

namespace tw {

void TerminalSound::open() {
    // With each sound after a silence (sdl_audio.h). SDL starts its audio threads here; with these
    // signals blocked they inherit the block, so every handler runs on the main thread.
    const sigset_t main_only = signal_set(kMainThreadSignals);
    const SignalBlock block(main_only);
    // ALSA reports a missing sound card on stderr, line after line, into
    // the user's terminal; the missing device shows in end_note instead.
    const int saved_stderr = dup(STDERR_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_stderr >= 0 && null_fd >= 0) {
        dup2(null_fd, STDERR_FILENO);
    }
    audio_.open();
    if (saved_stderr >= 0 && null_fd >= 0) {
        dup2(saved_stderr, STDERR_FILENO);
    }
    for (int fd : {saved_stderr, null_fd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void TerminalSound::play(std::span<const std::int16_t> samples) {
    if (!audio_.has_device() && !audio_.failed() && !samples.empty()) {
        open();
    }
    if (audio_.has_device()) {
        audio_.queue(samples);
    } else if (!samples.empty()) {
        lost_ = true;
    }
}

std::string TerminalSound::end_note() const {
    if (audio_.lost()) {
        return "thornwhistle: the sound device went away during the show: from then on the music "
               "was silent and beeps rang the terminal bell";
    }
    if (!lost_ || mute_ || volume_percent_ <= 0) {
        return {};
    }
    return "thornwhistle: no audio device: the music was silent and beeps rang the terminal bell";
}

}  // namespace tw
