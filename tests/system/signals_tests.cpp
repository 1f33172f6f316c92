// The process's start: ignored signals, closed standard streams; the
// watchdog of a run stuck after a signal. Each case
// runs in a child process of its own (a death test), since it changes what
// the whole process does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "system/signals.h"

namespace tw {
namespace {

bool ignored(int sig) {
    struct sigaction now {};
    return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

bool default_action(int sig) {
    struct sigaction now {};
    return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL;
}

// As nohup leaves SIGHUP, and a shell script's background job SIGINT and
// SIGQUIT: those stay ignored, the rest are caught.
void check_ignored_stay_ignored() {
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    install_signal_handlers();
    const bool ok = ignored(SIGHUP) && ignored(SIGINT) && !ignored(SIGTERM) &&
                    !default_action(SIGTERM) && !ignored(SIGQUIT) && !default_action(SIGQUIT);
    std::_Exit(ok ? 0 : 1);
}

TEST(SignalsDeathTest, IgnoredAtStartStayIgnored) {
    EXPECT_EXIT(check_ignored_stay_ignored(), testing::ExitedWithCode(0), "");
}

// A write to a pipe whose reader has gone is an end signal like the others:
// the write fails, the signal is pending, the process goes on to end in
// order. Asked to sleep for longer than time_t holds, or for NaN, the sleep
// still ends with the signal.
void write_to_a_pipe_without_reader() {
    std::signal(SIGPIPE, SIG_DFL);
    install_signal_handlers();
    int ends[2];
    if (::pipe(ends) != 0) {
        std::_Exit(2);
    }
    ::close(ends[0]);
    const bool failed = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
    const bool pending = signal_pending();
    sleep_until_signal(1e300);
    sleep_until_signal(std::nan(""));
    std::_Exit(failed && pending && take_pending_signal() == SIGPIPE ? 0 : 1);
}

TEST(SignalsDeathTest, AReaderThatWentAwayIsAnEndSignal) {
    EXPECT_EXIT(write_to_a_pipe_without_reader(), testing::ExitedWithCode(0), "");
}

// A main thread that a signal does not bring back (as in a wait on a stopped
// X server): the watchdog removes the temporary files and ends the process
// by the signal.
void stuck_after_sigterm(const std::string& temporary) {
    install_signal_handlers();
    start_end_watchdog(std::chrono::seconds(1));
    std::fclose(std::fopen(temporary.c_str(), "w"));
    note_temporary_file(temporary);
    std::raise(SIGTERM);
    for (;;) {
        pause();
    }
}

TEST(SignalsDeathTest, TheWatchdogEndsAStuckRunAndRemovesItsFiles) {
    const std::string temporary =
        testing::TempDir() + "watchdog_" + std::to_string(getpid()) + ".part";
    EXPECT_EXIT(stuck_after_sigterm(temporary), testing::KilledBySignal(SIGTERM),
                "did not end within 1 s of SIGTERM");
    EXPECT_NE(access(temporary.c_str(), F_OK), 0) << temporary << " was left";
    std::remove(temporary.c_str());
}

// What the watchdog puts back comes before its line and its end.
void restore_for_test() {
    static constexpr char kLine[] = "restored\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kLine, sizeof kLine - 1);
}

void stuck_with_a_terminal_to_restore() {
    set_watchdog_restore(restore_for_test);
    stuck_after_sigterm(testing::TempDir() + "watchdog_restore_" + std::to_string(getpid()));
}

TEST(SignalsDeathTest, TheWatchdogPutsBackWhatItWasGivenFirst) {
    EXPECT_EXIT(stuck_with_a_terminal_to_restore(), testing::KilledBySignal(SIGTERM),
                "restored\nthornwhistle: the program did not end within 1 s of SIGTERM");
}

bool is_dev_null(int fd) {
    struct stat info {};
    struct stat null {};
    return fstat(fd, &info) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(info.st_mode) &&
           info.st_rdev == null.st_rdev;
}

// With stdin and stdout closed, the signal wake pipe would otherwise take
// descriptors 0 and 1, and whatever the show writes to stdout would go into
// it.
void check_closed_streams_are_filled() {
    close(0);
    close(1);
    open_missing_standard_streams();
    install_signal_handlers();
    const bool ok = is_dev_null(0) && is_dev_null(1) && signal_wake_fd() > 2 &&
                    (fcntl(0, F_GETFL) & O_ACCMODE) == O_RDONLY &&
                    (fcntl(1, F_GETFL) & O_ACCMODE) == O_WRONLY;
    std::_Exit(ok ? 0 : 1);
}

TEST(SignalsDeathTest, ClosedStandardStreamsAreOpenedOnDevNull) {
    EXPECT_EXIT(check_closed_streams_are_filled(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tw
