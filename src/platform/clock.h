// The time of day as DOS keeps it: the 8253 timer ticks 1193182/65536 times a
// second (about 18.2 Hz) and the clock moves only with a tick. Time is
// counted in ticks since the midnight before the program started and does not
// fall back at midnight, so a wait or the hour runs straight across it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace tw {

class FrontEnd;

inline constexpr double kTickSeconds = 65536.0 / 1193182.0;
inline constexpr std::int64_t kTicksPerDay = 0x1800B0;

// clock_seconds for a tick count: hours * 3600 + minutes * 60 + seconds +
// hundredths / 100, as a single.
float seconds_for_tick(std::int64_t tick);
// The first tick at or after a number of seconds since midnight.
std::int64_t tick_at_or_after(double seconds);
// How many ticks pass before `seconds` of show time have gone by: the
// whole ticks that cover them, a span a hair short of a tick counted as the
// tick (the show's times are written in decimal seconds).
std::int64_t ticks_lasting(double seconds);

class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual std::int64_t now_ticks() = 0;
    // Lets time pass until now_ticks() >= tick, or until the front end says
    // input may be waiting. A virtual source jumps there at once.
    virtual void sleep_toward(std::int64_t tick, FrontEnd& front_end) = 0;
    virtual bool is_virtual() const = 0;
    // A joined clock (--began-at) catching up: time runs as on the virtual
    // clock, and the machine neither presents, sounds nor reads keys.
    virtual bool catching_up() const { return false; }
    // While catching up, the tick the real clock has reached.
    virtual std::int64_t caught_up_tick() { return now_ticks(); }
    // Wall seconds until the show begins; above 0 only before a joined
    // clock's start.
    virtual double seconds_until_start() { return 0; }
};

// The real time of day, tick-quantised, optionally running `speed` times as
// fast as the wall clock and starting from start_s seconds since midnight
// instead of the time of day (a negative start_s means the time of day).
std::unique_ptr<TimeSource> make_real_time(double speed = 1.0, double start_s = -1);
// A virtual clock that starts at start_s seconds since midnight and only moves
// when the show lets time pass: deterministic.
std::unique_ptr<TimeSource> make_virtual_time(double start_s);

// The system's wall clock, in seconds since the epoch.
double system_epoch_s();
using EpochClock = std::function<double()>;

// The clock of a show that began at begin_epoch_s with the clock at start_s
// seconds since midnight. Until it has caught up with the wall clock it runs
// as a virtual clock (catching_up()); on the tick the wall clock has reached
// it hands over and runs in real time, its ticks counted from the begin:
// start tick + floor((now - begin) / tick). Before the begin, the clock
// stands at its start tick. `now` is the wall clock (the system's, or a
// test's).
std::unique_ptr<TimeSource> make_joined_time(double start_s, double begin_epoch_s,
                                             EpochClock now = system_epoch_s);

// Seconds since the last local midnight, from the system clock.
double local_time_of_day_s();

}  // namespace tw
