// A fresh headless machine on the virtual clock, for tests of the platform
// and of the acts.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "frontends/frontends.h"
#include "platform/machine.h"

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
                         std::unique_ptr<FrontEnd> fe = make_headless_front_end(),
                         std::vector<MachineOutput*> outputs = {})
        : front_end(std::move(fe)),
          m(*front_end, make_virtual_time(start_s), std::move(config), std::move(outputs)) {}

    std::unique_ptr<FrontEnd> front_end;
    Machine m;
};

// The screen and DAC as they stood when the show let a tick pass.
struct Frame {
    std::int64_t tick;
    Pixels pixels;
    DacTable dac;
};

// A fresh machine whose front end keeps the last frame shown at each tick,
// for tests that follow an act through time.
struct FramedMachine {
    explicit FramedMachine(MachineConfig config = {}) {
        auto fe = std::make_unique<RecordingFrontEnd>([this](const Display& d) { keep(d); });
        t = std::make_unique<TestMachine>(std::move(config), kNoon_s, std::move(fe));
        start_tick = t->m.ticks();
    }
    void keep(const Display& d) {
        if (!t) {
            return;  // the machine is still being built
        }
        const std::int64_t tick = t->m.ticks();
        if (frames.empty() || frames.back().tick != tick) {
            frames.push_back({tick, d.pixels(), d.dac()});
        } else {
            frames.back() = {tick, d.pixels(), d.dac()};
        }
    }

    std::vector<Frame> frames;
    std::unique_ptr<TestMachine> t;
    std::int64_t start_tick = 0;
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
