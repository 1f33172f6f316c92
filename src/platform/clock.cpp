#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/frontend.h"

namespace tw {
namespace {

using SteadyClock = std::chrono::steady_clock;

class RealTime final : public TimeSource {
public:
    RealTime(double speed, double start_s)
        : speed_(speed), start_s_(start_s >= 0 ? start_s : local_time_of_day_s()) {}

    std::int64_t now_ticks() override {
        return static_cast<std::int64_t>(std::floor(now_s() / kTickSeconds));
    }

    void sleep_toward(std::int64_t tick, FrontEnd& front_end) override {
        const double left_s = (static_cast<double>(tick) * kTickSeconds - now_s()) / speed_;
        if (left_s > 0) {
            // A hair more than needed, so that waking lands inside the tick.
            front_end.wait_for_input(left_s + 0.0005 / speed_);
        }
    }

    bool is_virtual() const override { return false; }

private:
    double now_s() const {
        const std::chrono::duration<double> run = SteadyClock::now() - steady_start_;
        return start_s_ + run.count() * speed_;
    }

    double speed_;
    double start_s_;
    SteadyClock::time_point steady_start_ = SteadyClock::now();
};

class VirtualTime final : public TimeSource {
public:
    explicit VirtualTime(double start_s) : tick_(tick_at_or_after(start_s)) {}

    std::int64_t now_ticks() override { return tick_; }
    void sleep_toward(std::int64_t tick, FrontEnd&) override { tick_ = std::max(tick_, tick); }
    bool is_virtual() const override { return true; }

private:
    std::int64_t tick_;
};

}  // namespace

float seconds_for_tick(std::int64_t tick) {
    // DOS derives the time of day from the tick count and keeps hundredths.
    const std::int64_t hundredths = tick * 6553600 / 1193182;
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

std::int64_t tick_at_or_after(double seconds) {
    auto tick = static_cast<std::int64_t>(std::ceil(seconds * 1193182.0 / 65536.0 - 1e-9));
    while (tick > 0 && static_cast<double>(seconds_for_tick(tick - 1)) >= seconds) {
        --tick;
    }
    return std::max<std::int64_t>(tick, 0);
}

double local_time_of_day_s() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto since_second = now - std::chrono::system_clock::from_time_t(t);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           std::chrono::duration<double>(since_second).count();
}

std::unique_ptr<TimeSource> make_real_time(double speed, double start_s) {
    return std::make_unique<RealTime>(speed, start_s);
}

std::unique_ptr<TimeSource> make_virtual_time(double start_s) {
    return std::make_unique<VirtualTime>(start_s);
}

}  // namespace tw
