// Keeps what host libraries print on stderr while they start (SDL's video
// drivers, libwayland's "XDG_RUNTIME_DIR is invalid", Mesa, ALSA) out of the
// user's terminal: the program says what went wrong in one line of its own.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace tw {

// While one lives, stderr goes to /dev/null.
class StderrMuted {
public:
    StderrMuted() {
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd < 0) {
            return;
        }
        saved_fd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_fd_ >= 0) {
            dup2(null_fd, STDERR_FILENO);
        }
        close(null_fd);
    }
    ~StderrMuted() {
        if (saved_fd_ >= 0) {
            dup2(saved_fd_, STDERR_FILENO);
            close(saved_fd_);
        }
    }
    StderrMuted(const StderrMuted&) = delete;
    StderrMuted& operator=(const StderrMuted&) = delete;

private:
    int saved_fd_ = -1;
};

}  // namespace tw
