// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE end the show through the same path as
// end_program: the handler only records the signal and wakes any sleeper;
// the machine notices it at its next input pump and unwinds to main.
#pragma once

#include <chrono>
#include <string>

namespace tw {

// Signals that were ignored when the program started are left ignored.
void install_signal_handlers();
// Whether a signal has arrived that take_pending_signal has not yet taken;
// a long write checks it to stop early.
bool signal_pending();
// Opens /dev/null on whichever of stdin, stdout and stderr is closed, so that
// no file the program opens later lands on one of them. main calls it first.
void open_missing_standard_streams();
// The signal received since the last call, or 0.
int take_pending_signal();
// Becomes readable when a signal arrives; front ends poll it while sleeping.
int signal_wake_fd();
// Sleeps timeout_s, or less when a signal arrives: the sleep of a front end
// that no input can reach. Finer than a millisecond, for a fast --speed.
void sleep_until_signal(double timeout_s);

// The way out when the orderly end is stuck (in a peer that never answers,
// such as a stopped X server): once an end signal has come, an alarm of
// `grace` removes the temporary files noted below, says so on stderr and
// ends the process by that signal. A run that ends in time never sees it.
void start_end_watchdog(std::chrono::seconds grace);
// What the watchdog puts back before it ends the process (the terminal's
// modes), or nullptr for nothing. It runs in a signal handler: it must be
// async-signal-safe and must not block.
void set_watchdog_restore(void (*restore)());
// The temporary files of the outputs, for the watchdog to remove.
void note_temporary_file(const std::string& path);
void forget_temporary_file(const std::string& path);

}  // namespace tw
