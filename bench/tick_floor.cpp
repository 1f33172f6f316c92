// The headless floor for bench/lean_bench.sh: a loop that does nothing but
// sleep until each tick of the 18.2 Hz clock, until it is killed.
#include <time.h>

#include <cstdint>

int main() {
    // 65536 periods of the PC's 1,193,182 Hz timer, in nanoseconds.
    constexpr std::int64_t tick_ns = 65536LL * 1'000'000'000LL / 1'193'182LL;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        next.tv_nsec += tick_ns;
        while (next.tv_nsec >= 1'000'000'000L) {
            next.tv_nsec -= 1'000'000'000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
