// Moments, epoch seconds, times of day and script times read from any text,
// in a zone with summer time: what is read is a number, a time of day lies
// within its day, and an offset within a day of UTC.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "fuzz_input.h"
#include "program/moments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool zone_set = [] {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        return true;
    }();
    (void)zone_set;
    const std::string text(tw::fuzz::text_of(data, size));
    if (const auto moment = tw::parse_moment(text)) {
        // The years are the command line's to hold to; a moment read is
        // at least a number and an offset of a real zone.
        if (!std::isfinite(moment->epoch_s) || std::abs(moment->utc_offset_s) > 26 * 3600) {
            __builtin_trap();
        }
    }
    if (const auto epoch = tw::parse_epoch(text); epoch && !std::isfinite(*epoch)) {
        __builtin_trap();
    }
    if (const auto day = tw::parse_time_of_day(text); day && !(*day >= 0 && *day < 86400)) {
        __builtin_trap();
    }
    for (const auto& parsed : {tw::parse_number(text), tw::parse_script_time(text)}) {
        if (parsed && std::isnan(*parsed)) {
            __builtin_trap();
        }
    }
    return 0;
}
