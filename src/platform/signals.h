// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the show through the same path as
// end_program: the handler only records the signal and wakes any sleeper;
// the machine notices it at its next input pump and unwinds to main.
#pragma once

namespace tw {

void install_signal_handlers();
// The signal received since the last call, or 0.
int take_pending_signal();
// Becomes readable when a signal arrives; front ends poll it while sleeping.
int signal_wake_fd();

}  // namespace tw
