#include "system/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tw {
namespace {

// A signal handler can reach nothing but objects of static storage; these
// and the watchdog's are touched only here. The other mutable globals of the
// program have the same reason: the terminal's restore bytes, which the
// watchdog writes from its handler, and the window's saved X error handler.
volatile std::sig_atomic_t g_pending_signal = 0;
int g_wake_pipe[2] = {-1, -1};

// The watchdog, all within handlers (no thread, for the terminal's sake):
// the first end signal sets an alarm, whose handler removes the temporary
// files still noted and ends the process. The files sit in fixed slots that
// a handler reads without a lock; only the main thread writes them.
constexpr std::size_t kMaxTemporaryFiles = 16;
constexpr std::size_t kMaxPathBytes = 4096;
struct TemporaryFile {
    std::atomic<bool> used{false};
    std::array<char, kMaxPathBytes> path{};
};
std::array<TemporaryFile, kMaxTemporaryFiles> g_temporary_files;
volatile std::sig_atomic_t g_watchdog_grace_s = 0;  // 0: no watchdog
std::atomic<void (*)()> g_watchdog_restore{nullptr};
volatile std::sig_atomic_t g_watched_signal = 0;
// The line it writes, made beforehand: a handler cannot format.
// SIGPIPE among them: a reader that went away ends the run like any end
// signal, through main, so that the outputs take their temporary files with
// them; the exit status is still the signal's.
constexpr std::array kEndSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
std::array<std::array<char, 128>, kEndSignals.size()> g_watchdog_lines{};

const char* signal_name(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGPIPE:
            return "SIGPIPE";
        default:
            return "SIGQUIT";
    }
}

void on_alarm(int) {
    // The terminal first, so that the line below lands where it can be read.
    if (void (*restore)() = g_watchdog_restore.load()) {
        restore();
    }
    for (const TemporaryFile& file : g_temporary_files) {
        if (file.used.load()) {
            ::unlink(file.path.data());
        }
    }
    const int sig = g_watched_signal;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        if (kEndSignals[i] == sig) {
            const char* line = g_watchdog_lines[i].data();
            [[maybe_unused]] auto n = ::write(STDERR_FILENO, line, std::strlen(line));
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    ::_exit(128 + sig);
}

void on_signal(int sig) {
    if (g_watchdog_grace_s > 0 && g_watched_signal == 0) {
        g_watched_signal = sig;
        ::alarm(static_cast<unsigned>(g_watchdog_grace_s));
    }
    g_pending_signal = sig;
    if (g_wake_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] auto n = write(g_wake_pipe[1], &byte, 1);
    }
}

}  // namespace

void install_signal_handlers() {
    if (g_wake_pipe[0] < 0 && pipe(g_wake_pipe) == 0) {
        for (int fd : g_wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    // No SA_RESTART: a write blocked on a full pipe returns with EINTR, so
    // that the show can end instead of waiting on a reader that never comes.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : kEndSignals) {
        // What was ignored at start stays ignored: nohup's SIGHUP, the SIGINT
        // and SIGQUIT of a job a shell script puts in the background.
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(sig, &action, nullptr);
    }
}

bool signal_pending() {
    return g_pending_signal != 0;
}

void open_missing_standard_streams() {
    // open gives the lowest free descriptor: going up from 0, each closed
    // one is the lowest free one when its turn comes.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            [[maybe_unused]] const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        }
    }
}

int take_pending_signal() {
    const int sig = g_pending_signal;
    if (sig != 0) {
        g_pending_signal = 0;
        char buf[16];
        while (g_wake_pipe[0] >= 0 && read(g_wake_pipe[0], buf, sizeof buf) > 0) {
        }
    }
    return sig;
}

int signal_wake_fd() {
    return g_wake_pipe[0];
}

void start_end_watchdog(std::chrono::seconds grace) {
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        std::snprintf(g_watchdog_lines[i].data(), g_watchdog_lines[i].size(),
                      "thornwhistle: the program did not end within %lld s of %s; ended\n",
                      static_cast<long long>(grace.count()), signal_name(kEndSignals[i]));
    }
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    g_watchdog_grace_s = static_cast<std::sig_atomic_t>(grace.count());
}

void set_watchdog_restore(void (*restore)()) {
    g_watchdog_restore.store(restore);
}

void note_temporary_file(const std::string& path) {
    if (path.size() >= kMaxPathBytes) {
        return;
    }
    for (TemporaryFile& file : g_temporary_files) {
        if (!file.used.load()) {
            std::memcpy(file.path.data(), path.c_str(), path.size() + 1);
            file.used.store(true);
            return;
        }
    }
}

void forget_temporary_file(const std::string& path) {
    for (TemporaryFile& file : g_temporary_files) {
        if (file.used.load() && path == file.path.data()) {
            file.used.store(false);
            return;
        }
    }
}

void sleep_until_signal(double timeout_s) {
    // ppoll, not poll: its timeout is not rounded to milliseconds.
    pollfd fd{signal_wake_fd(), POLLIN, 0};
    // Held to a day, which any caller wakes up from to look again: beyond
    // time_t's range the conversion below would be undefined.
    constexpr double kLongestSleep_s = 86400;
    timeout_s = timeout_s > 0 ? std::min(timeout_s, kLongestSleep_s) : 0.0;
    const double whole_s = std::floor(timeout_s);
    const timespec timeout{static_cast<time_t>(whole_s),
                           static_cast<long>((timeout_s - whole_s) * 1e9)};
    ppoll(&fd, fd.fd >= 0 ? 1 : 0, &timeout, nullptr);
}

}  // namespace tw
