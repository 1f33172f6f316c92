// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the show through the same path as
// end_program: the handler only records the signal and wakes any sleeper;
// the machine notices it at its next input pump and unwinds to main.
#pragma once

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

}  // namespace tw
