// The headless front end: no picture, no sound, no keyboard. The reference
// front end for tests and CI; --shot and --wav still record what the show
// does, since they are outputs of the machine, not of the front end.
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
        sleep_until_signal(timeout_s);
    }
};

}  // namespace

std::unique_ptr<FrontEnd> make_headless_front_end() {
    return std::make_unique<HeadlessFrontEnd>();
}

}  // namespace tw
