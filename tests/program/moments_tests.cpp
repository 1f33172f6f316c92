// Wall-clock moments (--began-at, --ends-at, --shot=@EPOCH): ISO local
// times, offsets and epoch seconds read, the local clocks' skipped and
// repeated hours, the years taken, and the options that carry them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "program/command_line.h"
#include "program/moments.h"
#include "program/together.h"

namespace tw {
namespace {

// Sets TZ for one test and puts it back.
class TimeZone {
public:
    // The old value is copied into a string because the pointer from getenv may not survive the
    // setenv below. tzset then makes the C library read the new zone. TZ belongs to the whole
    // process, so tests using this class must not run at the same time in one process.
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
            had_ = true;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        // had_ tells a variable that was unset from one that was set but empty, so that each is
        // put back as it was.
        had_ ? setenv("TZ", saved_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

TEST(Moment, IsoLocalWithOffsetOrZAndEpochSeconds) {
    // A POSIX rule, so no zone files are needed: one hour ahead of UTC in winter and two in
    // summer, from the last Sunday of March at 02:00 to the last Sunday of October at 03:00. The
    // object must live to the end of the test, as parsing a local time depends on it.
    const TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        const char* text;
        double epoch_s;
        std::int32_t offset_s;
    };
    // The offset kept is the one written, or that of the local clocks if none is. Z and epoch
    // seconds give 0. For +0430, 03:30 less 4:30 is 23:00 UTC on the day before, and the offset is
    // 4 * 3600 + 30 * 60 = 16200.
    const Case cases[] = {
        {"2026-12-31T23:00:00", 1798754400, 3600},  // local, winter
        {"2026-07-01T12:00:00", 1782900000, 7200},  // local, summer
        {"2026-12-31 23:00", 1798754400, 3600},
        {"2026-12-31T22:00:00Z", 1798754400, 0},
        {"2026-12-31T23:00:00+01:00", 1798754400, 3600},
        {"2027-01-01T03:30:00+0430", 1798758000, 16200},
        {"2026-12-31T17:00:00-05", 1798754400, -18000},
        {"2026-12-31T22:00:00.25Z", 1798754400.25, 0},
        {"2024-02-29T00:00:00Z", 1709164800, 0},
        {"1798754400", 1798754400, 0},
        {"1798754400.5", 1798754400.5, 0},
    };
    for (const Case& c : cases) {
        const auto m = parse_moment(c.text);
        ASSERT_TRUE(m) << c.text;
        EXPECT_DOUBLE_EQ(m->epoch_s, c.epoch_s) << c.text;
        EXPECT_EQ(m->utc_offset_s, c.offset_s) << c.text;
    }
    // Unreadable text gives an empty result, not an exception. 29 February fails for 2026 but
    // passes above for 2024, a leap year.
    for (const char* bad :
         {"", "tomorrow", "2026-12-31", "2026-13-01T00:00:00", "2026-02-29T00:00:00",
          "2026-12-31T24:00:00", "2026-12-31T23:60:00", "2026-12-31T23:00:61",
          "2026-12-31T23:00:00+25:00", "2026-12-31T23:00:00 CET", "2026-12-31T23:00:00.", "-5",
          "1e9", "2026-12-31X23:00:00"}) {
        EXPECT_FALSE(parse_moment(bad)) << bad;
    }
}

// Where the local clocks skip a time or show it twice, one moment is taken
// and a warning says which; any other local time warns of nothing.
TEST(Moment, ALocalTimeSkippedOrShownTwiceSaysWhichMomentWasTaken) {
    const TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        const char* text;
        double epoch_s;
        std::int32_t offset_s;
        const char* warning;
    };
    // On 28 March 2027 the clocks jump from 02:00 to 03:00. The skipped 02:30 is read with the
    // winter offset, which makes it 01:30 UTC, shown as 03:30+02:00. On 31 October 02:30 comes
    // first at +02:00 and again at +01:00, and the first is taken. The last two rows lie just
    // outside the two changes and must not warn.
    const Case cases[] = {
        {"2027-03-28T02:30", 1806197400, 7200,
         "2027-03-28T02:30 is skipped by the local clocks; taken as 2027-03-28T03:30+02:00"},
        {"2027-10-31T02:30", 1824942600, 7200,
         "2027-10-31T02:30 comes twice on the local clocks; taken as the first, "
         "2027-10-31T02:30+02:00"},
        {"2027-10-31T03:30", 1824949800, 3600, ""},
        {"2027-03-28T01:59", 1806195540, 3600, ""},
    };
    for (const Case& c : cases) {
        const auto m = parse_moment(c.text);
        ASSERT_TRUE(m) << c.text;
        EXPECT_DOUBLE_EQ(m->epoch_s, c.epoch_s) << c.text;
        EXPECT_EQ(m->utc_offset_s, c.offset_s) << c.text;
        EXPECT_EQ(m->warning, c.warning);
    }
}

// Samoa skipped the whole of 2011-12-30 (from UTC-10 to UTC+14): a time of
// that day is the same clock time in the offset before, the next day, as
// for an hour skipped in spring; not the day before.
TEST(Moment, ADaySkippedByTheLocalClocksIsTakenAfterTheChange) {
    // This change needs the real zone data, so the test is skipped where that is not installed.
    if (!std::filesystem::exists("/usr/share/zoneinfo/Pacific/Apia")) {
        GTEST_SKIP() << "no time zone data (tzdata)";
    }
    const TimeZone zone("Pacific/Apia");
    const auto m = parse_moment("2011-12-30T12:00");
    ASSERT_TRUE(m);
    // 12:00 at the old offset of -10 hours is 22:00 UTC on the 30th, which the new offset of +14
    // hours shows as 12:00 on the 31st.
    EXPECT_DOUBLE_EQ(m->epoch_s, 1325282400);  // 2011-12-30T22:00Z
    EXPECT_EQ(m->utc_offset_s, 14 * 3600);
    EXPECT_EQ(m->warning,
              "2011-12-30T12:00 is skipped by the local clocks; taken as 2011-12-31T12:00+14:00");
    // One minute before the skipped day the old offset still holds, and there is nothing to warn
    // about.
    const auto before = parse_moment("2011-12-29T23:59");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->utc_offset_s, -10 * 3600);
    EXPECT_EQ(before->warning, "");
}

// Epoch seconds and dates alike: from 1970 to the end of 9999, else a
// usage error that says so.
TEST(Moment, OutsideTheYears1970To9999IsAUsageError) {
    const auto parse = [](std::vector<std::string> args) { return parse_command_line(args); };
    // Both ends of the range: second 0, and half a second before the year 10000 begins at
    // 253402300800.
    for (const char* taken : {"--began-at=0", "--began-at=253402300799.5",
                              "--ends-at=9999-12-31T23:59:59Z", "--began-at=1970-01-01T00:00Z"}) {
        EXPECT_NO_THROW(parse({taken})) << taken;
    }
    // The limit applies to the moment in UTC, not to the year as written: 1970-01-01T00:30+01:00
    // is still 1969 in UTC, and 9999-12-31T23:00-05:00 is already 10000.
    for (const char* refused :
         {"--began-at=99999999999999999999", "--began-at=253402300800",
          "--began-at=1969-12-31T23:59:59Z", "--began-at=1970-01-01T00:30+01:00",
          "--ends-at=0000-01-01T00:00Z", "--ends-at=9999-12-31T23:00-05:00",
          "--shot=@253402300800:a.png", "--shot=@99999999999999999999:a.png"}) {
        try {
            parse({refused});
            ADD_FAILURE() << refused << " was accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("outside the years 1970 to 9999"),
                      std::string::npos)
                << refused << ": " << e.what();
        }
    }
}

TEST(Moment, OnTheCommandLineAndWhatItCannotBeCombinedWith) {
    const auto parse = [](std::vector<std::string> args) { return parse_command_line(args); };
    // The @ marks a wall-clock time, so this shot goes into wall_shots and keeps its epoch
    // seconds.
    const CommandLine cl = parse({"--began-at=1798754400", "--shot=@1798754410.5:a.png"});
    ASSERT_TRUE(cl.began_at);
    EXPECT_DOUBLE_EQ(cl.began_at->epoch_s, 1798754400);
    ASSERT_EQ(cl.wall_shots.size(), 1u);
    EXPECT_DOUBLE_EQ(cl.wall_shots[0].epoch_s, 1798754410.5);
    EXPECT_EQ(cl.wall_shots[0].path, "a.png");
    EXPECT_TRUE(parse({"--ends-at=2027-01-01T00:00:00"}).ends_at);
    // The second string must appear in the message. Where two options clash it shows which one is
    // blamed, and the longer texts also name the other option.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--began-at=soon"}, "--began-at"},
        {{"--ends-at"}, "--ends-at"},
        {{"--began-at=1", "--ends-at=2"}, "--began-at"},
        {{"--began-at=1", "--fast"}, "--began-at: cannot be combined with --fast"},
        {{"--ends-at=1", "--speed=2"}, "--ends-at: cannot be combined with --speed"},
        {{"--began-at=1", "--start-time=12:00:00"}, "--start-time"},
        {{"--shot=@soon:a.png"}, "--shot"},
        {{"--shot=@5"}, "--shot"},
    };
    for (const auto& [args, text] : refused) {
        try {
            parse(args);
            ADD_FAILURE() << args[0] << " was accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
    // The second argument is the epoch second at which the show began. A shot at 99.5 would fall
    // before a start at 100 and is refused, while 112.5 becomes 12.5 seconds into the show.
    EXPECT_THROW(wall_shots_in_show_time({{99.5, "a.png"}}, 100), UsageError);
    const std::vector<Shot> shots = wall_shots_in_show_time({{112.5, "a.png"}}, 100);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_DOUBLE_EQ(shots[0].at_s, 12.5);
}

}  // namespace
}  // namespace tw
