// What the page's C library (emscripten 3.1.6) lacks and the shared code
// calls. ppoll: the sleep of the front ends no input reaches
// (sleep_until_signal). In the page the headless front end
// only runs the title on the virtual clock (for --ends-at), which never
// sleeps; should it, this is poll to the millisecond above, without the
// signal mask, as the page has no signals.
#include <poll.h>
#include <signal.h>

#include <cmath>
#include <ctime>

extern "C" int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
                     const sigset_t* /*sigmask*/) {
    const int timeout_ms =
        timeout == nullptr
            ? -1
            : static_cast<int>(std::ceil(static_cast<double>(timeout->tv_sec) * 1000.0 +
                                         static_cast<double>(timeout->tv_nsec) / 1e6));
    return poll(fds, count, timeout_ms);
}
