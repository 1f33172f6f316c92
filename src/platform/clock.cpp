/*
 * Counts time in ticks from one of three sources: a steady clock scaled by a speed, a number that
 * moves only when asked to sleep, or a show joined late, which moves the second way until it meets
 * the wall clock and follows that from then on. The make functions hand them out as TimeSource,
 * and the free functions convert between ticks and seconds. A sleep may return before its tick has
 * come, so the count has to be read again after it.
 */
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
        // The time left is in show seconds and the wait in wall seconds: at speed 2, one second of
        // show is a wait of half a second.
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

    // Must be above 0, since sleep_toward divides by it.
    double speed_;
    double start_s_;
    // Steady, so setting the system clock during the run moves nothing; the time of day is read at
    // most once, for start_s_.
    SteadyClock::time_point steady_start_ = SteadyClock::now();
};

class VirtualTime final : public TimeSource {
public:
    explicit VirtualTime(double start_s) : tick_(tick_at_or_after(start_s)) {}

    std::int64_t now_ticks() override { return tick_; }
    // A tick already passed leaves the count alone, so time never runs backwards.
    void sleep_toward(std::int64_t tick, FrontEnd&) override { tick_ = std::max(tick_, tick); }
    bool is_virtual() const override { return true; }

private:
    std::int64_t tick_;
};

class JoinedTime final : public TimeSource {
public:
    JoinedTime(double start_s, double begin_epoch_s, EpochClock now)
        : start_tick_(tick_at_or_after(start_s)),
          begin_epoch_s_(begin_epoch_s),
          now_(std::move(now)),
          tick_(start_tick_) {}

    std::int64_t now_ticks() override {
        if (!catching_up_) {
            // Never backwards, should the system clock be set back.
            tick_ = std::max(tick_, real_tick());
        }
        return tick_;
    }

    void sleep_toward(std::int64_t tick, FrontEnd& front_end) override {
        // While catching up nothing waits: the count jumps to each tick asked for, as long as the
        // wall clock has already reached it.
        if (catching_up_) {
            const std::int64_t real = real_tick();
            if (tick <= real) {
                tick_ = std::max(tick_, tick);
                return;
            }
            // Caught up: the real clock takes over on the tick it has
            // reached, and the machine presents that tick before it sleeps.
            tick_ = std::max(tick_, real);
            catching_up_ = false;
            return;
        }
        // Measured from the begin and not from the last tick, so late wakings do not add up.
        // Before the begin the subtracted part is negative, which lengthens the wait by the time
        // still to go.
        const double left_s =
            static_cast<double>(tick - start_tick_) * kTickSeconds - (now_() - begin_epoch_s_);
        if (left_s > 0) {
            front_end.wait_for_input(left_s + 0.0005);
        }
    }

    bool is_virtual() const override { return false; }
    bool catching_up() const override { return catching_up_; }
    // After the handover this goes through now_ticks, which keeps the count from falling back.
    std::int64_t caught_up_tick() override { return catching_up_ ? real_tick() : now_ticks(); }
    double seconds_until_start() override { return begin_epoch_s_ - now_(); }

private:
    std::int64_t real_tick() const {
        const double since_begin_s = now_() - begin_epoch_s_;
        if (since_begin_s <= 0) {
            return start_tick_;
        }
        return start_tick_ + static_cast<std::int64_t>(std::floor(since_begin_s / kTickSeconds));
    }

    std::int64_t start_tick_;
    double begin_epoch_s_;
    EpochClock now_;
    // Declared after start_tick_, from which the constructor sets it.
    std::int64_t tick_;
    bool catching_up_ = true;
};

}  // namespace

float seconds_for_tick(std::int64_t tick) {
    // DOS derives the time of day from the tick count and keeps hundredths.
    const std::int64_t hundredths = tick * 6553600 / 1193182;
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

std::int64_t tick_at_or_after(double seconds) {
    // The small subtraction keeps a product that rounding left just above a whole tick from going
    // up to the next one. For 1.0 s, 18.2065 gives tick 19.
    auto tick = static_cast<std::int64_t>(std::ceil(seconds * 1193182.0 / 65536.0 - 1e-9));
    while (tick > 0 && static_cast<double>(seconds_for_tick(tick - 1)) >= seconds) {
        --tick;
    }
    return std::max<std::int64_t>(tick, 0);
}

std::int64_t ticks_lasting(double seconds) {
    // Half a second is 9.10 ticks and so takes 10; zero seconds take none.
    return static_cast<std::int64_t>(std::ceil(seconds / kTickSeconds - 1e-9));
}

double local_time_of_day_s() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Taken from the same t as the calendar fields, so the fraction belongs to the second they
    // show.
    const auto since_second = now - std::chrono::system_clock::from_time_t(t);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           std::chrono::duration<double>(since_second).count();
}

std::unique_ptr<TimeSource> make_real_time(double speed, double start_s) {
    return std::make_unique<RealTime>(speed, start_s);
}

std::unique_ptr<TimeSource> make_joined_time(double start_s, double begin_epoch_s, EpochClock now) {
    return std::make_unique<JoinedTime>(start_s, begin_epoch_s, std::move(now));
}

double system_epoch_s() {
    const std::chrono::duration<double> since = std::chrono::system_clock::now().time_since_epoch();
    return since.count();
}

std::unique_ptr<TimeSource> make_virtual_time(double start_s) {
    return std::make_unique<VirtualTime>(start_s);
}

}  // namespace tw
