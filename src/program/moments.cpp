#include "program/moments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <sstream>

namespace tw {
namespace {

std::int64_t days_from_civil(std::int64_t y, int m, int d);

// The moment a local date and time (seconds 0) stands for. Where the zone's
// clocks skip it (the hour of a change to summer time, a day of a zone
// moving across the date line) the same clock time in the offset before the
// change is taken; where
// they show it twice, the first. Either way `warning` says which.
std::optional<std::time_t> local_moment(const std::tm& asked, const std::string& text,
                                        std::string& warning) {
    // The moment with the offset that isdst asks for, if it shows as asked.
    const auto as = [&asked](int isdst) -> std::optional<std::time_t> {
        std::tm tm = asked;
        tm.tm_isdst = isdst;
        const std::time_t t = std::mktime(&tm);
        std::tm back{};
        if (t == static_cast<std::time_t>(-1) || localtime_r(&t, &back) == nullptr ||
            back.tm_year != asked.tm_year || back.tm_mon != asked.tm_mon ||
            back.tm_mday != asked.tm_mday || back.tm_hour != asked.tm_hour ||
            back.tm_min != asked.tm_min) {
            return std::nullopt;
        }
        return t;
    };
    const auto standard = as(0);
    const auto summer = as(1);
    if (standard && summer && *standard != *summer) {
        const std::time_t first = std::min(*standard, *summer);
        warning = text + " comes twice on the local clocks; taken as the first, " +
                  local_moment_text(static_cast<double>(first), MomentPrecision::minute);
        return first;
    }
    if (standard || summer) {
        return standard ? standard : summer;
    }
    // Skipped: mktime's own answer depends on the zone (in a gap of a day,
    // as Samoa's of 2011-12-30, glibc gives the day before), so the change
    // is found here: the first moment whose local clock has passed the time
    // asked, within a day and more either side of it.
    const auto offset_at = [](std::time_t t) -> std::optional<long> {
        std::tm local{};
        if (localtime_r(&t, &local) == nullptr) {
            return std::nullopt;
        }
        return local.tm_gmtoff;
    };
    const std::int64_t asked_as_utc =
        days_from_civil(asked.tm_year + 1900, asked.tm_mon + 1, asked.tm_mday) * 86400 +
        asked.tm_hour * 3600 + asked.tm_min * 60;
    constexpr std::int64_t kReach_s = 2 * 86400;
    std::int64_t before = asked_as_utc - kReach_s, after = asked_as_utc + kReach_s;
    while (after - before > 1) {
        const std::int64_t middle = before + (after - before) / 2;
        const auto offset = offset_at(static_cast<std::time_t>(middle));
        if (!offset) {
            return std::nullopt;
        }
        (middle + *offset > asked_as_utc ? after : before) = middle;
    }
    const auto offset_before = offset_at(static_cast<std::time_t>(before));
    if (!offset_before) {
        return std::nullopt;
    }
    const auto t = static_cast<std::time_t>(asked_as_utc - *offset_before);
    warning = text + " is skipped by the local clocks; taken as " +
              local_moment_text(static_cast<double>(t), MomentPrecision::minute);
    return t;
}

// Empty text is refused too, which is how parse_epoch turns down "5." and ".5".
bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    // The year is counted from March, so that the leap day falls at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years, so yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The day within the March year, from 0: 1 March gives 2 / 5 + 1 - 1 = 0, and 1 January, as
    // month 10, gives 1532 / 5 = 306.
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the era is 4, yoe
    // 369 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month must be 1 to 12, as it indexes the table.
int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// "Z", "+HH:MM", "+HHMM" or "+HH" (or "-"): the offset in seconds.
std::optional<std::int32_t> parse_offset(const std::string& text) {
    if (text == "Z") {
        return 0;
    }
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) {
        return std::nullopt;
    }
    std::string digits = text.substr(1);
    // Only a colon behind two characters is dropped: "+05:30" becomes "0530", while "+5:30" keeps
    // its colon and fails the digit test.
    if (digits.size() == 5 && digits[2] == ':') {
        digits.erase(2, 1);
    }
    if (!all_digits(digits) || (digits.size() != 2 && digits.size() != 4)) {
        return std::nullopt;
    }
    const int hours = std::stoi(digits.substr(0, 2));
    const int minutes = digits.size() == 4 ? std::stoi(digits.substr(2)) : 0;
    if (hours > 23 || minutes > 59) {
        return std::nullopt;
    }
    // The sign applies to the whole sum, so "-05:30" is -(18000 + 1800) = -19800.
    const std::int32_t offset = hours * 3600 + minutes * 60;
    return text[0] == '-' ? -offset : offset;
}

}  // namespace

// A plain decimal number: digits, an optional fraction and exponent, a
// leading minus at most; no blanks, no plus sign, no hexadecimal. Checked by
// hand and read in the classic locale, since the page's C++ library has no
// std::from_chars for double.
std::optional<double> parse_number(const std::string& text) {
    const auto digit = [&text](std::size_t at) {
        return at < text.size() && text[at] >= '0' && text[at] <= '9';
    };
    std::size_t at = text.starts_with('-') ? 1 : 0;
    std::size_t digits = 0;
    for (; digit(at); ++at) {
        ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        for (++at; digit(at); ++at) {
            ++digits;
        }
    }
    // An exponent needs a digit before it and one after it, so "e5", "1e" and "1e+" are all
    // refused.
    if (digits > 0 && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (!digit(at)) {
            return std::nullopt;
        }
        while (digit(at)) {
            ++at;
        }
    }
    // One digit on either side of the point is enough, so ".5" and "5." pass; leftover characters,
    // as in "12s", do not.
    if (digits == 0 || at != text.size()) {
        return std::nullopt;
    }
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // The form can be right and the value still too large for a double, as with "1e999".
    if (in.fail() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// A time in seconds from the start for --keys and --shot.
std::optional<double> parse_script_time(const std::string& text) {
    const auto t = parse_number(text);
    if (!t || *t < 0 || *t > kLatestScriptTime_s) {
        return std::nullopt;
    }
    return t;
}

// Seconds since the epoch: digits, optionally a point and more digits.
std::optional<double> parse_epoch(const std::string& text) {
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    // Stricter than parse_number, which would take a sign or an exponent: "-5" and "1e9" are no
    // epoch.
    if (!all_digits(whole) || (point != std::string::npos && !all_digits(text.substr(point + 1)))) {
        return std::nullopt;
    }
    return parse_number(text);
}

std::optional<Moment> parse_moment(const std::string& text) {
    Moment moment;
    moment.text = text;
    // A date cannot be taken for an epoch, because '-' is no digit. The offset stays 0 on this
    // path.
    if (const auto epoch = parse_epoch(text)) {
        moment.epoch_s = *epoch;
        return moment;
    }
    // YYYY-MM-DDTHH:MM, digit for digit.
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd";
    if (text.size() < shape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        const bool fits = shape[i] == 'd'   ? c >= '0' && c <= '9'
                          : shape[i] == 'T' ? c == 'T' || c == ' '
                                            : c == shape[i];
        if (!fits) {
            return std::nullopt;
        }
    }
    // The loop above has proved these places to be digits, so std::stoi has a number to read.
    const auto field = [&](std::size_t at, std::size_t length) {
        return std::stoi(text.substr(at, length));
    };
    const int y = field(0, 4), mo = field(5, 2), d = field(8, 2), h = field(11, 2),
              mi = field(14, 2);
    std::string rest = text.substr(16);
    double seconds = 0;
    // A ':' with fewer than two characters after it stays in `rest`, where parse_offset refuses
    // it.
    if (rest.size() >= 3 && rest[0] == ':') {
        std::size_t end = 3;
        if (!all_digits(rest.substr(1, 2))) {
            return std::nullopt;
        }
        if (rest.size() > 3 && rest[3] == '.') {
            // The fraction's digits begin at index 4, so an end of 4 means a point with none. For
            // ":05.25Z" the end is 6: "05.25" is read and "Z" is left for the offset.
            end = rest.find_first_not_of("0123456789", 4);
            end = end == std::string::npos ? rest.size() : end;
            if (end == 4) {
                return std::nullopt;
            }
        }
        seconds = std::strtod(rest.substr(1, end - 1).c_str(), nullptr);
        rest = rest.substr(end);
    }
    // The month is tested before days_in_month uses it, and || stops there if it is wrong. A leap
    // second, written 60, is refused.
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 ||
        seconds >= 60) {
        return std::nullopt;
    }
    if (rest.empty()) {
        // Local time: the C library knows the zone's rules.
        std::tm local{};
        local.tm_year = y - 1900;
        local.tm_mon = mo - 1;
        local.tm_mday = d;
        local.tm_hour = h;
        local.tm_min = mi;
        local.tm_sec = 0;
        const auto t = local_moment(local, text, moment.warning);
        if (!t) {
            return std::nullopt;
        }
        std::tm taken{};
        localtime_r(&*t, &taken);
        // The seconds are added only now, because local_moment works with whole minutes and time_t
        // would lose the fraction.
        moment.epoch_s = static_cast<double>(*t) + seconds;
        moment.utc_offset_s = static_cast<std::int32_t>(taken.tm_gmtoff);
        return moment;
    }
    const auto offset = parse_offset(rest);
    if (!offset) {
        return std::nullopt;
    }
    moment.utc_offset_s = *offset;
    // Clock time less its offset is UTC: 1970-01-01T01:00+01:00 gives 3600 - 3600 = 0.
    moment.epoch_s = static_cast<double>(days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60) +
                     seconds - *offset;
    return moment;
}

bool moment_in_range(double epoch_s) {
    return epoch_s >= kFirstMoment_s && epoch_s < kEndOfMoments_s;
}

// Exactly HH:MM:SS or HH:MM:SS.CC, two digits each: no signs, no blanks.
std::optional<double> parse_time_of_day(const std::string& text) {
    // These two lengths make the fixed indexes below valid, including 9 and 10 for the hundredths.
    if (text.size() != 8 && text.size() != 11) {
        return std::nullopt;
    }
    const auto two_digits = [&text](std::size_t at) -> int {
        const char a = text[at];
        const char b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') {
            return -1;
        }
        return (a - '0') * 10 + (b - '0');
    };
    const int h = two_digits(0);
    const int m = two_digits(3);
    const int s = two_digits(6);
    const int cc = text.size() == 11 ? two_digits(9) : 0;
    const bool separators =
        text[2] == ':' && text[5] == ':' && (text.size() == 8 || text[8] == '.');
    if (!separators || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || cc < 0) {
        return std::nullopt;
    }
    return h * 3600.0 + m * 60.0 + s + cc / 100.0;
}

std::string local_moment_text(double epoch_s, MomentPrecision precision) {
    // Rounding down to whole milliseconds first keeps seconds and milliseconds consistent, also
    // before the epoch: -0.25 gives -250 ms, so second -1 and 750 ms.
    const double ms = std::floor(epoch_s * 1000.0);
    const auto t = static_cast<std::time_t>(std::floor(ms / 1000.0));
    std::tm local{};
    localtime_r(&t, &local);
    char text[48];
    const int length =
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    std::string out(text, static_cast<std::size_t>(length));
    if (precision == MomentPrecision::millisecond) {
        std::snprintf(text, sizeof text, ":%02d.%03d", local.tm_sec,
                      static_cast<int>(ms - std::floor(ms / 1000.0) * 1000));
        out += text;
    }
    // The sign is printed apart from the size, so -330 minutes becomes '-', 05 and 30.
    const int offset_min = static_cast<int>(local.tm_gmtoff / 60);
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset_min < 0 ? '-' : '+',
                  std::abs(offset_min) / 60 % 100, std::abs(offset_min) % 60);
    return out + text;
}

}  // namespace tw
