// The headless front end: no picture, no sound, no keyboard. The reference
// front end for tests and CI; --shot and --wav still record what the show
// does, since the machine takes those itself.
#include <poll.h>
#include <time.h>

#include <cmath>

#include "frontends/frontends.h"
#include "system/signals.h"

namespace tw {
namespace {

class HeadlessFrontEnd final : public FrontEnd {
public:
    void present(const Display&) override {}
    void pump(InputSink&) override {}
    void wait_for_input(double timeout_s) override {
        // Nothing can arrive but a signal, which wakes the sleep early.
        // ppoll, not poll: a fast --speed needs sleeps finer than a millisecond.
        pollfd fd{signal_wake_fd(), POLLIN, 0};
        const double whole_s = std::floor(timeout_s);
        const timespec timeout{static_cast<time_t>(whole_s),
                               static_cast<long>((timeout_s - whole_s) * 1e9)};
        ppoll(&fd, fd.fd >= 0 ? 1 : 0, &timeout, nullptr);
    }
};

}  // namespace

std::unique_ptr<FrontEnd> make_headless_front_end() {
    return std::make_unique<HeadlessFrontEnd>();
}

}  // namespace tw
