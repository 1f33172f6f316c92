#include "system/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace tw {
namespace {

// A signal handler can reach nothing but objects of static storage; these two
// are the only such state of the program and are touched only here.
volatile std::sig_atomic_t g_pending_signal = 0;
int g_wake_pipe[2] = {-1, -1};

void on_signal(int sig) {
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
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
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

}  // namespace tw
