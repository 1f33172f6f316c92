#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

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
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaction(sig, &action, nullptr);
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
