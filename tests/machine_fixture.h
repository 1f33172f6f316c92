// A fresh headless machine on the virtual clock, for tests of the platform
// and of the acts.
#pragma once

#include <functional>
#include <memory>

#include "platform/frontends.h"
#include "platform/run_time.h"

namespace tw::test {

inline constexpr double kNoon_s = 12 * 3600.0;

// A headless front end that hands every frame it is shown to a callback:
// the screen and DAC as they stand whenever the show lets time pass.
class RecordingFrontEnd final : public FrontEnd {
public:
    using Callback = std::function<void(const Display&)>;
    explicit RecordingFrontEnd(Callback on_present) : on_present_(std::move(on_present)) {}
    void present(const Display& display) override { on_present_(display); }
    void pump(InputSink&) override {}
    void wait_for_input(double) override {}

private:
    Callback on_present_;
};

struct TestMachine {
    explicit TestMachine(MachineConfig config = {}, double start_s = kNoon_s,
                         std::unique_ptr<FrontEnd> fe = make_headless_front_end())
        : front_end(std::move(fe)), m(*front_end, make_virtual_time(start_s), std::move(config)) {}

    std::unique_ptr<FrontEnd> front_end;
    Machine m;
};

inline MachineConfig with_keys(std::vector<ScriptedKey> keys) {
    MachineConfig config;
    config.keys = std::move(keys);
    return config;
}

// Runs f and returns how the program ended; fails the test if it did not.
template <typename F>
ProgramEnd expect_end(F&& f) {
    try {
        f();
    } catch (ProgramEnd& end) {
        return end;
    }
    ADD_FAILURE() << "the program did not end";
    return {};
}

}  // namespace tw::test
