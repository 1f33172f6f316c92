#include "frontends/terminal/terminal_restore.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/signals.h"

namespace tw {

namespace {

struct TerminalRestore {
    volatile std::sig_atomic_t open = 0;       // a front end is open
    volatile std::sig_atomic_t raw = 0;        // termios changed: `saved` goes back
    volatile std::sig_atomic_t alternate = 0;  // on the alternate screen
    volatile std::sig_atomic_t resized = 0;    // SIGWINCH came
    volatile std::sig_atomic_t resumed = 0;    // SIGCONT came
    termios saved{};
    int wake_write_fd = -1;  // wakes wait_for_input
    int out_fd = -1;         // the terminal, without blocking
};
TerminalRestore g_terminal;

}  // namespace

void drop_unread_output(int out_fd) {
    tcflush(out_fd, TCOFLUSH);
}

bool terminal_claimed() {
    return g_terminal.open != 0;
}

bool on_alternate_screen() {
    return g_terminal.alternate != 0;
}

void set_alternate_screen(bool on) {
    g_terminal.alternate = on ? 1 : 0;
}

bool take_resumed() {
    const bool came = g_terminal.resumed != 0;
    g_terminal.resumed = 0;
    return came;
}

bool take_resized() {
    const bool came = g_terminal.resized != 0;
    g_terminal.resized = 0;
    return came;
}

namespace {

// Async-signal-safe: write() and tcsetattr() only. Writes to standard output
// (a blocking descriptor), not to the front end's non-blocking one, so that
// a full terminal queue delays the bytes rather than losing them.
void restore_terminal_from_handler() {
    if (g_terminal.alternate != 0) {
        std::size_t done = 0;
        while (done < kLeaveScreen.size()) {
            const ssize_t n =
                write(STDOUT_FILENO, kLeaveScreen.data() + done, kLeaveScreen.size() - done);
            if (n <= 0 && errno != EINTR) {
                break;
            }
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        g_terminal.alternate = 0;
    }
    if (g_terminal.raw != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.saved);
        g_terminal.raw = 0;
    }
}

// For the watchdog, when the orderly way out is stuck: the same as above,
// but the screen's bytes go once to the descriptor that never blocks, as the
// terminal may be what holds the program (a reader that stopped reading).
void restore_terminal_for_watchdog() {
    if (g_terminal.raw != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.saved);
        g_terminal.raw = 0;
    }
    if (g_terminal.alternate != 0 && g_terminal.out_fd >= 0) {
        // What holds the program may be a terminal that stopped reading:
        // its queue is dropped so that these bytes go first.
        drop_unread_output(g_terminal.out_fd);
        [[maybe_unused]] const ssize_t n =
            write(g_terminal.out_fd, kLeaveScreen.data(), kLeaveScreen.size());
        g_terminal.alternate = 0;
    }
}

void wake_front_end() {
    if (g_terminal.wake_write_fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(g_terminal.wake_write_fd, &byte, 1);
    }
}

void on_suspend(int) {
    const int saved_errno = errno;
    restore_terminal_from_handler();
    // SIGSTOP rather than SIGTSTP's default action: the kernel drops a
    // default SIGTSTP in an orphaned process group, which is what a program
    // started as the command of a tmux pane or an ssh session is in.
    raise(SIGSTOP);
    g_terminal.resumed = 1;
    wake_front_end();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    g_terminal.resumed = 1;
    wake_front_end();
    errno = saved_errno;
}

void on_resize(int) {
    const int saved_errno = errno;
    g_terminal.resized = 1;
    wake_front_end();
    errno = saved_errno;
}

// Installed with SA_RESETHAND: the signal raised again here is delivered
// with its default action (core dump) once the handler returns.
void on_crash(int sig) {
    restore_terminal_from_handler();
    raise(sig);
}

constexpr std::array<int, 5> kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

sigset_t signal_set(std::span<const int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : signals) {
        sigaddset(&set, sig);
    }
    return set;
}

bool claim_terminal(int out_fd, int wake_write_fd, std::string& error) {
    if (tcgetattr(STDIN_FILENO, &g_terminal.saved) != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    g_terminal.wake_write_fd = wake_write_fd;
    g_terminal.out_fd = out_fd;
    g_terminal.open = 1;
    set_watchdog_restore(restore_terminal_for_watchdog);
    return true;
}

void release_terminal(TerminalHandlers& handlers) {
    if (g_terminal.raw != 0) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &g_terminal.saved);
        g_terminal.raw = 0;
    }
    handlers.uninstall();
    set_watchdog_restore(nullptr);
    g_terminal.wake_write_fd = -1;
    g_terminal.out_fd = -1;
    g_terminal.resized = 0;
    g_terminal.resumed = 0;
    g_terminal.open = 0;
}

void enter_raw_mode() {
    termios raw = g_terminal.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 0;  // read() never waits; poll() does the waiting
    raw.c_cc[VTIME] = 0;
    const sigset_t main_only = signal_set(kMainThreadSignals);
    const SignalBlock block(main_only);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        g_terminal.raw = 1;
    }
}

void TerminalHandlers::install() {
    static_assert(kCrashSignals.size() == kCrashCount);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_suspend;
    sigaction(SIGTSTP, &action, &old_tstp_);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, &old_cont_);
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, &old_winch_);
    action.sa_flags = SA_RESETHAND;
    action.sa_handler = on_crash;
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
        sigaction(kCrashSignals[i], &action, &old_crash_[i]);
    }
    installed_ = true;
}

void TerminalHandlers::uninstall() {
    if (!installed_) {
        return;
    }
    sigaction(SIGTSTP, &old_tstp_, nullptr);
    sigaction(SIGCONT, &old_cont_, nullptr);
    sigaction(SIGWINCH, &old_winch_, nullptr);
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
        sigaction(kCrashSignals[i], &old_crash_[i], nullptr);
    }
    installed_ = false;
}

}  // namespace tw
