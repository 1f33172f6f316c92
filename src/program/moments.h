// The times and moments of the command line: seconds from the start (--keys,
// --shot, --record-from), the time of day (--start-time) and wall-clock
// moments (--began-at, --ends-at, --shot=@EPOCH). Each says whether the text
// is one; the options turn a refusal into a usage error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tw {

// A wall-clock moment (--began-at, --ends-at): seconds since the epoch, and
// the offset from UTC of the zone it was written in, which sets the show's
// time of day: the local zone's offset at that moment for a local time, 0
// for "Z" and for seconds since the epoch. So a moment written with an
// offset, or as epoch seconds, gives the same show in every time zone.
struct Moment {
    double epoch_s = 0;
    std::int32_t utc_offset_s = 0;
    std::string text;     // as given, for messages
    std::string warning;  // a local time the zone's clocks skip or show twice: which was taken
};

// Moments are taken from 1970-01-01T00:00:00Z up to the end of the year
// 9999, as 4-digit years go; the show's arithmetic has room for all of them.
inline constexpr double kFirstMoment_s = 0;
inline constexpr double kEndOfMoments_s = 253402300800;  // 10000-01-01T00:00:00Z
bool moment_in_range(double epoch_s);

// Key and shot times past this many seconds (about 31 years) are refused:
// the show never gets there, and the count of ticks must not overflow.
inline constexpr double kLatestScriptTime_s = 1e9;

// A plain decimal number: digits, an optional fraction and exponent, a
// leading minus at most; finite.
std::optional<double> parse_number(const std::string& text);
// Seconds from the start, from 0 to kLatestScriptTime_s.
std::optional<double> parse_script_time(const std::string& text);
// Seconds since the epoch: digits, optionally a point and more digits.
std::optional<double> parse_epoch(const std::string& text);
// HH:MM:SS or HH:MM:SS.CC as seconds since midnight.
std::optional<double> parse_time_of_day(const std::string& text);
// ISO 8601 date and time (YYYY-MM-DDTHH:MM[:SS[.FFF]], a blank allowed for
// the T), local unless followed by Z or an offset (+HH:MM, +HHMM, +HH), or
// seconds since the epoch.
std::optional<Moment> parse_moment(const std::string& text);

// A moment as ISO 8601 local time with its offset: to the minute
// ("2027-03-28T03:30+02:00", for the warnings) or to the millisecond
// ("2026-12-31T23:00:00.250+01:00", the page's --began-at of now).
enum class MomentPrecision { minute, millisecond };
std::string local_moment_text(double epoch_s, MomentPrecision precision);

}  // namespace tw
