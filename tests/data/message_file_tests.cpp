// The message file: the decoder, the probe arithmetic, the whole-file
// examination, and load_message on a headless machine reading small files
// written into a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <set>

#include "data/message_file.h"
#include "machine_fixture.h"
#include "system/signals.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Record text from decoded values: every character shifted as it is stored.
std::string stored(std::string_view decoded) {
    std::string bytes;
    for (const char ch : decoded) {
        // The shift is 0x40: x (0x78) is stored as 0xB8, and CR (0x0D) as 0x4D, the letter M.
        bytes.push_back(static_cast<char>(encode_text_byte(static_cast<std::uint8_t>(ch))));
    }
    return bytes;
}

// The marker goes in raw, ahead of the shifted text, because the search compares stored bytes.
// With "x\r\n\r\n" the result is 4 + 5 = 9 bytes long.
std::string marker_and(std::string_view decoded) {
    return std::string(kRecordMarker) + stored(decoded);
}

using Kind = RecordProblem::Kind;

// ---- The text shift ----

TEST(TextShift, DecodesEveryStoredByteByUndoingTheShift) {
    struct Case {
        int stored_byte;
        int code;
    };
    // Below S the difference wraps: stored + 256 - S. Equal to S gives 0.
    const Case cases[] = {{0x00, 0xC0}, {0x3F, 0xFF}, {0x40, 0x00}, {0x41, 0x01},
                          {0x4D, 0x0D}, {0x4E, 0x0E}, {0xA1, 0x61}, {0xFF, 0xBF}};
    for (const Case& c : cases) {
        EXPECT_EQ(decode_text_byte(static_cast<std::uint8_t>(c.stored_byte)), c.code)
            << "stored " << c.stored_byte;
    }
    // The table above pins the direction of the shift; this round trip shows that no two of the
    // 256 codes share a stored byte.
    for (int code = 0; code < 256; ++code) {
        ASSERT_EQ(decode_text_byte(encode_text_byte(static_cast<std::uint8_t>(code))), code);
    }
    static_assert(kTextShift != 0, "an unshifted text could spell the marker");
}

// ---- The decoder ----

struct DecodeCase {
    // Becomes the suffix of the generated test name, so it is limited to letters, digits and
    // underscores and must not repeat in the table.
    const char* name;
    std::string text;  // decoded values, shifted before decoding
    std::array<std::string, 3> lines;
    // Counts the lines read, including those dropped after the third, so it can exceed the three
    // slots of lines.
    int line_count;
    // Bytes taken up to and including the final CR. For "x\r\n\r\n" these are x, CR, LF and CR, so
    // 4.
    std::size_t length;
    bool complete;
    std::vector<Kind> problems;
};

// A case prints as its text, so that test lists show it (not its bytes).
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesTheLinesTheShowPrints) {
    const DecodeCase& c = GetParam();
    const DecodedRecord record = decode_record(stored(c.text));
    EXPECT_EQ(record.lines, c.lines);
    EXPECT_EQ(record.line_count, c.line_count);
    EXPECT_EQ(record.length, c.length);
    EXPECT_EQ(record.complete, c.complete);
    std::vector<Kind> kinds;
    for (const RecordProblem& p : record.problems) {
        kinds.push_back(p.kind);
    }
    EXPECT_EQ(kinds, c.problems);
}

const std::string k40(40, 'w');

// A CR ends a line and swallows the byte after it, whatever that is; a CR at the start of a line
// after the first ends the record. In "\r\nx\r\n\r\n" the first CR closes an empty line, x is the
// second line, and the CR at the sixth byte ends the record with length 6.
INSTANTIATE_TEST_SUITE_P(
    Records, DecodeTable,
    ::testing::Values(
        DecodeCase{"one_character", "x\r\n\r\n", {"x", "", ""}, 1, 4, true, {}},
        DecodeCase{"empty_first_line", "\r\nx\r\n\r\n", {"", "x", ""}, 2, 6, true, {}},
        DecodeCase{"only_an_empty_line", "\r\n\r\n", {"", "", ""}, 1, 3, true, {}},
        DecodeCase{
            "byte_after_cr_skipped_even_a_cr", "x\r\ry\r\n\r\n", {"x", "y", ""}, 2, 7, true, {}},
        DecodeCase{"byte_after_cr_skipped_even_a_letter",
                   "ab\rQcd\r\n\r\n",
                   {"ab", "cd", ""},
                   2,
                   9,
                   true,
                   {}},
        DecodeCase{
            "lf_inside_a_line_is_a_character", "a\nb\r\n\r\n", {"a\nb", "", ""}, 1, 6, true, {}},
        DecodeCase{"zero_is_a_character",
                   std::string("\0z\r\n\r\n", 6),
                   {std::string("\0z", 2), "", ""},
                   1,
                   5,
                   true,
                   {}},
        DecodeCase{"three_lines", "abc\r\nde\r\nf\r\n\r\n", {"abc", "de", "f"}, 3, 13, true, {}},
        DecodeCase{"forty_characters_kept_whole", k40 + "\r\n\r\n", {k40, "", ""}, 1, 43, true, {}},
        DecodeCase{"longer_line_cut_to_forty",
                   k40 + "xyz\r\nb\r\n\r\n",
                   {k40, "b", ""},
                   2,
                   49,
                   true,
                   {Kind::line_too_long}},
        DecodeCase{"fourth_and_fifth_lines_read_and_dropped",
                   "a\r\nb\r\nc\r\nd\r\ne\r\n\r\nZZ",
                   {"a", "b", "c"},
                   5,
                   16,
                   true,
                   {Kind::too_many_lines}},
        DecodeCase{"cut_short_inside_a_line",
                   "ab\r\ncd",
                   {"ab", "cd", ""},
                   2,
                   6,
                   false,
                   {Kind::cut_short}},
        DecodeCase{"cut_short_after_a_cr", "ab\r", {"ab", "", ""}, 1, 3, false, {Kind::cut_short}},
        DecodeCase{"cut_short_before_the_final_cr",
                   "ab\r\n",
                   {"ab", "", ""},
                   1,
                   4,
                   false,
                   {Kind::cut_short}},
        DecodeCase{"empty_text", "", {"", "", ""}, 0, 0, false, {Kind::cut_short}},
        // The LF after the final CR is never needed.
        DecodeCase{"final_cr_is_the_last_byte", "ab\r\n\r", {"ab", "", ""}, 1, 5, true, {}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(RecordDecoder, StopsAtTheFinalCrAndTakesNothingAfterIt) {
    RecordDecoder decoder;
    const std::string text = stored("x\r\n\r\nNEXT");
    std::size_t fed = 0;
    while (decoder.wants_more() && fed < text.size()) {
        decoder.feed(static_cast<std::uint8_t>(text[fed++]));
    }
    EXPECT_EQ(fed, 4u);
    // A byte offered after the end is refused and changes nothing: the length stays 4 and x stays
    // the first line.
    EXPECT_FALSE(decoder.feed(static_cast<std::uint8_t>(text[fed])));
    EXPECT_EQ(decoder.record().length, 4u);
    EXPECT_EQ(decoder.record().lines[0], "x");
}

TEST(RecordDecoder, ReportsWhereEachFaultShows) {
    // Offsets count from 0. The forty w take 0 to 39, so ! is at 40; b is at 43, c at 46, and d,
    // which opens a fourth line, at 49. The text then stops, and cut_short is placed at 50, one
    // past the last byte.
    const DecodedRecord record = decode_record(stored(k40 + "!\r\nb\r\nc\r\nd"));
    ASSERT_EQ(record.problems.size(), 3u);
    EXPECT_EQ(record.problems[0].kind, Kind::line_too_long);
    EXPECT_EQ(record.problems[0].offset, 40u);  // the 41st character
    EXPECT_EQ(record.problems[0].line, 0);
    EXPECT_EQ(record.problems[1].kind, Kind::too_many_lines);
    EXPECT_EQ(record.problems[1].offset, 49u);  // the d
    EXPECT_EQ(record.problems[2].kind, Kind::cut_short);
    EXPECT_EQ(record.problems[2].offset, 50u);
}

// ---- The probe arithmetic ----

TEST(ProbePosition, SpansOneToLengthMinusHundred) {
    const float below_one = std::nextafter(1.0f, 0.0f);
    struct Case {
        float r;
        std::int32_t length;
        std::int32_t position;
    };
    // The rows agree with floor(r * (length - 100)) + 1: 0.5 and 200 give 50 + 1 = 51. Below
    // length 100 the product is negative and must be rounded down, not towards zero: just under 1
    // at length 99 gives about -0.99999994, floor -1, position 0.
    const Case cases[] = {
        {0.0f, 100, 1},     {below_one, 100, 1},     {0.5f, 100, 1},
        {0.0f, 200, 1},     {below_one, 200, 100},   {0.5f, 200, 51},
        {0.25f, 1100, 251}, {0.5f, 1000000, 499951}, {0.0f, 0, 1},
        {0.5f, 0, -49},     {below_one, 99, 0},      {below_one, (1 << 24) + 100, 1 << 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(probe_position(c.r, c.length), c.position) << c.r << " " << c.length;
    }
}

TEST(ProbePosition, ReachesLengthMinusHundredAndNeverLengthMinusNinetyNine) {
    const float below_one = std::nextafter(1.0f, 0.0f);
    // At length 100 the product is 0 and the position 1, hence the max. The larger lengths would
    // expose a product rounded up to length - 100, which would put the probe one position too far.
    for (const std::int32_t length : {100, 101, 137, 6543, 1 << 20, (1 << 24) + 100}) {
        EXPECT_EQ(probe_position(below_one, length), std::max(length - 100, 1)) << length;
    }
}

TEST(MarkerInReach, IsWhereTheSearchCanLand) {
    struct Case {
        std::int64_t position;
        std::int64_t length;
        bool in_reach;
    };
    // The bounds are 1 and length - 100, except that a file of 100 bytes still allows 1. So 2 is
    // in reach in 102 bytes but not in 101, and a file under 100 bytes has no reachable position.
    const Case cases[] = {
        {1, 99, false},    {1, 100, true},  {2, 100, false},  {1, 101, true},
        {2, 101, false},   {2, 102, true},  {3, 102, false},  {100, 200, true},
        {101, 200, false}, {0, 200, false}, {-1, 200, false}, {1, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(marker_in_reach(c.position, c.length), c.in_reach)
            << "position " << c.position << " of " << c.length;
    }
    // Every reachable position is one the search itself gives.
    for (const std::int64_t length : {100, 101, 250, 1 << 20}) {
        // Ties the examiner's bound to the search's own arithmetic, so that changing one without
        // the other fails here.
        EXPECT_EQ(last_reachable_position(length),
                  probe_position(std::nextafter(1.0f, 0.0f), static_cast<std::int32_t>(length)));
    }
}

TEST(ProbeLimit, GrowsWithTheRangeUpToTheGeneratorsPeriod) {
    // The limit is 64 * (length - 100) + 1000, capped at 2^24 = 16,777,216. Length 262'100 gives
    // 16,769,000, just under the cap; 1'000'000 would give 63,994,600, so the cap applies. For the
    // largest int32 length the product no longer fits 32 bits and has to be formed in a wider
    // type.
    EXPECT_EQ(probe_limit(100), 1000);
    EXPECT_EQ(probe_limit(200), 64 * 100 + 1000);
    EXPECT_EQ(probe_limit(262'100), 64 * 262'000 + 1000);
    EXPECT_EQ(probe_limit(1'000'000), 1 << 24);
    EXPECT_EQ(probe_limit(std::numeric_limits<std::int32_t>::max()), 1 << 24);
}

// ---- Writing and examining whole files ----

TEST(AssembleMessageFile, PadsSoThatTheLastMarkerIsInReach) {
    const MessageFileImage image = assemble_message_file({{"one"}, {"", "two"}, {"a", "b", "c"}});
    // Positions count from 1. The record "one" takes 4 + 5 + 2 = 11 bytes, so the next marker is
    // at 12. An empty line still costs its CR LF: that record takes 4 + 2 + 5 + 2 = 13, which puts
    // the third marker at 25. The file is then padded to 125 bytes, the shortest length that
    // brings 25 into reach.
    ASSERT_EQ(image.record_positions, (std::vector<std::int64_t>{1, 12, 25}));
    EXPECT_EQ(static_cast<std::int64_t>(image.bytes.size()) - 100, 25);
    EXPECT_EQ(image.bytes.back(), kPaddingByte);
    const FileReport report = examine_message_file(image.bytes);
    EXPECT_TRUE(report.problems.empty());
    ASSERT_EQ(report.records.size(), 3u);
    EXPECT_EQ(report.records[1].record.lines, (std::array<std::string, 3>{"", "two", ""}));
    EXPECT_EQ(report.records[2].record.lines, (std::array<std::string, 3>{"a", "b", "c"}));
}

TEST(AssembleMessageFile, AddsNoPaddingWhenTheLastRecordIsLong) {
    const std::vector<std::string> long_record{std::string(40, 'a'), std::string(40, 'b'),
                                               std::string(40, 'c')};
    // The first record takes 9 bytes, so the last marker is at 10 and needs a file of 110. The
    // long record alone takes 4 + 126 + 2 = 132 bytes, so the 141 in all are already enough.
    const MessageFileImage image = assemble_message_file({{"x"}, long_record});
    EXPECT_EQ(image.bytes.size(), 9u + 4 + 3 * 42 + 2);
    EXPECT_TRUE(examine_message_file(image.bytes).problems.empty());
}

std::vector<std::int64_t> problem_positions(const FileReport& report) {
    std::vector<std::int64_t> positions;
    for (const FileProblem& p : report.problems) {
        positions.push_back(p.position);
    }
    return positions;
}

// The first literal is split after \x0B because a hex escape takes all the hex digits that follow
// it and would swallow the a.
TEST(ExamineMessageFile, FindsStrayMarkersOverlappingAndInsideARecord) {
    // Text that starts with the stored form of "NK" makes NKNKNK: a probe at
    // 3 would take it for a record. Control codes 0x0E 0x0B are stored as NK.
    std::string bytes = marker_and(
        "\x0E\x0B"
        "a\r\n\r\n");
    // This record starts at 12, after the 11 bytes of the first: its marker fills 12 to 15, b is
    // 16, and the doubled NK spells a full marker at 17.
    bytes += marker_and("b\x0E\x0B\x0E\x0B\r\n\r\n");
    // Brings both records into reach, so that the stray markers are the sole problems: 24 + 120 =
    // 144 bytes put the last reachable position at 44.
    bytes.append(120, kPaddingByte);
    const FileReport report = examine_message_file(bytes);
    ASSERT_EQ(report.records.size(), 2u);
    EXPECT_EQ(problem_positions(report), (std::vector<std::int64_t>{3, 17}));
    EXPECT_NE(report.problems[0].text.find("overlapping the marker at 1"), std::string::npos);
    EXPECT_NE(report.problems[1].text.find("inside the record at 12"), std::string::npos);
}

TEST(ExamineMessageFile, FindsShortFilesMissingMarkersAndMarkersOutOfReach) {
    EXPECT_EQ(problem_positions(examine_message_file("")), (std::vector<std::int64_t>{1, 1}));
    std::string bytes(150, kPaddingByte);
    // The marker at 151 lies past the last reachable position, 162 - 100 = 62. The examiner still
    // lists the record, with in_reach false, and reports one problem at its marker.
    bytes += marker_and("late\r\n\r\n");
    const FileReport report = examine_message_file(bytes);
    ASSERT_EQ(report.records.size(), 1u);
    EXPECT_FALSE(report.records[0].in_reach);
    EXPECT_EQ(problem_positions(report), (std::vector<std::int64_t>{151}));
}

// ---- load_message on a headless machine ----

// Each test runs in a scratch directory of its own, the current directory
// while it runs, so that the build directory's qelvo.dat is not found.
class LoadMessage : public ::testing::Test {
protected:
    // The process id and the test's name keep runs side by side out of each other's directory;
    // remove_all clears what an earlier run with the same id left. previous_ has to be taken
    // before the change of directory, or TearDown could not return.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch_ = fs::temp_directory_path() /
                   ("tw_messages_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
        previous_ = fs::current_path();
        fs::current_path(scratch_);
    }
    // Leaves the directory before deleting it, and first gives the owner full rights back, since a
    // directory without them could not be emptied.
    void TearDown() override {
        fs::current_path(previous_);
        fs::permissions(scratch_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(scratch_);
    }

    // Opening for output empties an existing file, so a shorter second version leaves no tail of
    // the first. The stream closes on return, before a machine opens the file.
    static void write(const fs::path& path, std::string_view bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path scratch_;
    fs::path previous_;
    // Old text on purpose: a failed load must blank all three lines, and leftovers would show
    // here.
    std::array<std::string, 3> lines_{"old 1", "old 2", "old 3"};
};

const std::array<std::string, 3> kEmpty{"", "", ""};

std::string padded_to(std::string bytes, std::size_t length) {
    bytes.resize(length, kPaddingByte);
    return bytes;
}

TEST_F(LoadMessage, MissingFileGivesEmptyLinesOneWarningAndCreatesNothing) {
    test::TestMachine t;
    for (int call = 0; call < 3; ++call) {
        const MessageLoad load = load_message_traced(t.m, lines_);
        EXPECT_EQ(load.outcome, MessageLoad::Outcome::no_file);
    }
    EXPECT_EQ(lines_, kEmpty);
    EXPECT_FALSE(t.m.message_file_open());
    EXPECT_TRUE(fs::is_empty(scratch_)) << "the open must not create the file";
    ASSERT_EQ(t.m.warnings().size(), 1u);
    // rfind from position 0 can match at the beginning alone, so this tests a prefix and leaves
    // the rest of the wording free.
    EXPECT_EQ(t.m.warnings()[0].rfind("qelvo.dat: not found", 0), 0u) << t.m.warnings()[0];
}

TEST_F(LoadMessage, FileThatCannotBeUsedGivesEmptyLinesAndAWarning) {
    struct Case {
        const char* name;
        std::string bytes;
        MessageLoad::Outcome outcome;
        const char* warning;
    };
    // The 99-byte file is one byte short although it has a marker at 1. A thousand N hold no K,
    // and 64 * 900 + 1000 = 58600 probes find nothing. The lower-case row shows that the
    // comparison respects case. In the last row the marker is at 101 of 200 bytes, one past the
    // reachable 100, and 64 * 100 + 1000 = 7400 probes miss it.
    const Case cases[] = {
        {"empty", "", MessageLoad::Outcome::too_short, "qelvo.dat: only 0 bytes"},
        {"99 bytes", padded_to(marker_and("x\r\n\r\n"), 99), MessageLoad::Outcome::too_short,
         "qelvo.dat: only 99 bytes"},
        {"no marker", std::string(1000, 'N'), MessageLoad::Outcome::no_marker,
         "qelvo.dat: no record marker found in reach after 58600 probes"},
        {"lower-case marker", padded_to("nknk" + stored("x\r\n\r\n"), 100),
         MessageLoad::Outcome::no_marker, "qelvo.dat: no record marker found in reach after 1000"},
        {"marker at L-99", padded_to(std::string(100, kPaddingByte) + marker_and("x\r\n\r\n"), 200),
         MessageLoad::Outcome::no_marker, "qelvo.dat: no record marker found in reach after 7400"},
    };
    for (const Case& c : cases) {
        write("qelvo.dat", c.bytes);
        test::TestMachine t;
        // Set again for each case, since the case before left them blank and the check for empty
        // lines would pass without the load doing anything.
        lines_ = {"old 1", "old 2", "old 3"};
        const MessageLoad load = load_message_traced(t.m, lines_);
        EXPECT_EQ(load.outcome, c.outcome) << c.name;
        EXPECT_EQ(lines_, kEmpty) << c.name;
        EXPECT_FALSE(t.m.message_file_open()) << c.name;
        ASSERT_EQ(t.m.warnings().size(), 1u) << c.name;
        EXPECT_EQ(t.m.warnings()[0].rfind(c.warning, 0), 0u) << c.name << ": " << t.m.warnings()[0];
    }
}

// A file that changes between loads must not give one warning a load: the
// figures in the text differ, the fault is the same.
TEST_F(LoadMessage, WarningWithAFigureCountsOncePerKind) {
    struct Case {
        const char* name;
        std::size_t first_bytes;
        std::size_t then_bytes;
        const char* warning;
    };
    const Case cases[] = {
        {"too short", 10, 20, "qelvo.dat: only 10 bytes"},
        {"no marker", 1000, 2000, "qelvo.dat: no record marker found in reach after 58600"},
    };
    for (const Case& c : cases) {
        test::TestMachine t;
        for (int load = 0; load < 26; ++load) {
            // The size grows with each load, 10 and then 21 to 45 bytes in the first case, so no
            // load meets the file of the one before. The single warning must carry the figures of
            // the first load: 10 bytes, or 58600 probes.
            write("qelvo.dat", std::string(load == 0 ? c.first_bytes : c.then_bytes + load, 'N'));
            load_message_traced(t.m, lines_);
        }
        ASSERT_EQ(t.m.warnings().size(), 1u) << c.name;
        EXPECT_EQ(t.m.warnings()[0].rfind(c.warning, 0), 0u) << t.m.warnings()[0];
    }
}

TEST_F(LoadMessage, SingleReachableMarkerIsPickedOnEveryCall) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string record = marker_and("Only\r\nme\r\n\r\n");
    // In the 100-byte file each draw gives position 1, so the first probe hits. In the second the
    // marker is at 400 = 500 - 100, the last position in reach. In the third one position of 2900
    // is right, against a limit of 64 * 2900 + 1000 = 186600 probes.
    const Case cases[] = {
        {"file of exactly 100 bytes", padded_to(record, 100)},
        {"marker at L-100", padded_to(std::string(399, kPaddingByte) + record, 500)},
        {"marker at 1 of 3000 bytes", padded_to(record, 3000)},
    };
    for (const Case& c : cases) {
        write("qelvo.dat", c.bytes);
        std::set<std::int64_t> probe_counts;
        for (int second = 0; second < 40; ++second) {
            // A fresh machine with another start time for each round: the search is seeded from
            // the clock, so the draws differ.
            test::TestMachine t({}, test::kNoon_s + second * 7.3);
            lines_ = {"old 1", "old 2", "old 3"};
            const MessageLoad load = load_message_traced(t.m, lines_);
            EXPECT_EQ(load.outcome, MessageLoad::Outcome::shown) << c.name << " " << second;
            EXPECT_EQ(lines_, (std::array<std::string, 3>{"Only", "me", ""})) << c.name;
            EXPECT_TRUE(t.m.warnings().empty()) << c.name;
            probe_counts.insert(load.probes);
        }
        // The 100-byte file is left out because its count is 1 each time.
        if (c.bytes.size() > 100) {
            EXPECT_GT(probe_counts.size(), 1u) << c.name << ": the probes should vary";
        }
    }
}

// Replays the search with a second machine seeded from the same clock: the
// record picked is the one at the first drawn position holding a marker,
// each probe takes one random number, and the generator stands right after
// the last probe when load_message returns.
TEST_F(LoadMessage, PicksTheRecordAtTheFirstProbeThatHitsAMarker) {
    std::string bytes;
    std::vector<std::int32_t> markers;
    for (int i = 0; i < 12; ++i) {
        // The size before appending plus one, as positions count from 1: "record 0" takes 4 + 8 +
        // 4 = 16 bytes, so the list begins 1, 17, 33.
        markers.push_back(static_cast<std::int32_t>(bytes.size()) + 1);
        bytes += marker_and("record " + std::to_string(i) + "\r\n\r\n");
    }
    // A hundred bytes more put length - 100 at the last byte of the last record, so all twelve
    // markers can be hit and the replay loop below, which has no limit, finds one.
    bytes = padded_to(bytes, bytes.size() + 100);
    write("qelvo.dat", bytes);
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::set<std::string> picked;
    for (int step = 0; step < 30; ++step) {
        const double start_s = 30000.0 + step * 5.0;
        test::TestMachine shown({}, start_s);
        const MessageLoad load = load_message_traced(shown.m, lines_);
        ASSERT_EQ(load.outcome, MessageLoad::Outcome::shown);

        test::TestMachine replay({}, start_s);
        replay.m.seed_random(replay.m.clock_seconds());
        std::int64_t probes = 0;
        int expected = -1;
        while (expected < 0) {
            // Looks the position up in the list instead of comparing bytes, so the replay does not
            // lean on the search it checks.
            const std::int32_t p = probe_position(replay.m.random_unit(), length);
            ++probes;
            const auto hit = std::find(markers.begin(), markers.end(), p);
            if (hit != markers.end()) {
                expected = static_cast<int>(hit - markers.begin());
            }
        }
        EXPECT_EQ(load.probes, probes);
        EXPECT_EQ(lines_[0], "record " + std::to_string(expected));
        EXPECT_EQ(shown.m.random_unit(), replay.m.random_unit());
        picked.insert(lines_[0]);
    }
    // Guards against a search that favours a few records: thirty starts must show at least five of
    // the twelve.
    EXPECT_GT(picked.size(), 4u);
}

TEST_F(LoadMessage, MendedRecordFaultsKeepWhatWasDecodedAndWarnOnce) {
    struct Case {
        const char* name;
        std::string bytes;
        std::array<std::string, 3> lines;
        const char* warning;
    };
    const std::string a30(30, 'a'), b30(30, 'b'), c32(32, 'c');
    // The first row fills its file exactly, 4 + 32 + 32 + 32 = 100 bytes, leaving no room for a CR
    // after the third line. The other two are padded, with the marker at 1 as the one position
    // that can hit.
    const Case cases[] = {
        // 100 bytes, the third line runs into the end of the file.
        {"cut short",
         marker_and(a30 + "\r\n" + b30 + "\r\n" + c32),
         {a30, b30, c32},
         "qelvo.dat: a record is cut short"},
        {"four lines",
         padded_to(marker_and("one\r\ntwo\r\nthree\r\nfour\r\n\r\n"), 100),
         {"one", "two", "three"},
         "qelvo.dat: a record has more than three lines"},
        {"long line",
         padded_to(marker_and(std::string(50, 'L') + "\r\nok\r\n\r\n"), 150),
         {std::string(40, 'L'), "ok", ""},
         "qelvo.dat: a message line is longer than 40"},
    };
    for (const Case& c : cases) {
        write("qelvo.dat", c.bytes);
        test::TestMachine t;
        // A record with a fault still counts as shown and its lines are used; the second load
        // checks that the warning is not repeated.
        for (int call = 0; call < 2; ++call) {
            const MessageLoad load = load_message_traced(t.m, lines_);
            EXPECT_EQ(load.outcome, MessageLoad::Outcome::shown) << c.name;
            EXPECT_EQ(lines_, c.lines) << c.name;
        }
        ASSERT_EQ(t.m.warnings().size(), 1u) << c.name;
        EXPECT_EQ(t.m.warnings()[0].rfind(c.warning, 0), 0u) << t.m.warnings()[0];
    }
}

TEST_F(LoadMessage, RecordEndingAtTheLastByteIsReadWhole) {
    // Marker at 1 = L - 100: 101 bytes, the final CR is byte 101.
    const std::string a30(30, 'a'), b30(30, 'b'), c30(30, 'c');
    const std::string bytes = marker_and(a30 + "\r\n" + b30 + "\r\n" + c30 + "\r\n\r");
    ASSERT_EQ(bytes.size(), 101u);
    write("qelvo.dat", bytes);
    test::TestMachine t;
    const MessageLoad load = load_message_traced(t.m, lines_);
    EXPECT_EQ(load.outcome, MessageLoad::Outcome::shown);
    // Complete although the closing LF is absent: the decoder is done at the final CR, so a file
    // ending there is not cut short.
    EXPECT_TRUE(load.record.complete);
    EXPECT_EQ(lines_, (std::array<std::string, 3>{a30, b30, c30}));
    EXPECT_TRUE(t.m.warnings().empty());
}

TEST_F(LoadMessage, LooksInTheCurrentDirectoryThenEachDataDirectoryInOrder) {
    const fs::path beside = scratch_ / "beside";
    const fs::path installed = scratch_ / "installed";
    fs::create_directories(beside);
    fs::create_directories(installed);
    const auto file_saying = [](const std::string& text) {
        return padded_to(marker_and(text + "\r\n\r\n"), 100);
    };
    write(installed / "qelvo.dat", file_saying("installed"));
    MachineConfig config;
    config.data_dirs = {beside, installed};

    // Builds a new machine for each call, so that nothing kept from an earlier load can hide a
    // file added since.
    const auto first_line = [&] {
        test::TestMachine t(config);
        load_message(t.m, lines_);
        return lines_[0];
    };
    EXPECT_EQ(first_line(), "installed");
    write(beside / "qelvo.dat", file_saying("beside"));
    EXPECT_EQ(first_line(), "beside");
    // A directory of that name is no file.
    fs::create_directory(scratch_ / "qelvo.dat");
    EXPECT_EQ(first_line(), "beside");
    fs::remove(scratch_ / "qelvo.dat");
    write("qelvo.dat", file_saying("here"));
    EXPECT_EQ(first_line(), "here");
}

// --messages: the image in the configuration is read as a file of the same
// bytes would be, at every clock value, and no file is looked for.
TEST_F(LoadMessage, ImageInTheConfigurationIsReadAsAFileWithTheSameBytes) {
    std::string bytes;
    for (int i = 0; i < 9; ++i) {
        bytes += marker_and("mine " + std::to_string(i) + "\r\nline two\r\n\r\n");
    }
    bytes = padded_to(bytes, bytes.size() + 100);
    MachineConfig own;
    own.message_image = bytes;
    own.message_name = "mine.txt";
    const std::string not_mine = padded_to(marker_and("not mine\r\n\r\n"), 100);
    std::set<std::string> picked;
    for (int step = 0; step < 25; ++step) {
        const double start_s = 40000.0 + step * 5.0;
        // Written afresh each round because the write below replaces it; the load from the file
        // has to finish before that.
        write("qelvo.dat", bytes);
        test::TestMachine from_file({}, start_s);
        std::array<std::string, 3> file_lines;
        const MessageLoad file_load = load_message_traced(from_file.m, file_lines);

        // This other file is valid and has its marker in reach, so reading it by mistake would
        // show "not mine".
        write("qelvo.dat", not_mine);
        test::TestMachine from_image(own, start_s);
        const MessageLoad image_load = load_message_traced(from_image.m, lines_);
        ASSERT_EQ(image_load.outcome, MessageLoad::Outcome::shown);
        EXPECT_EQ(lines_, file_lines) << "at " << start_s;
        // Both machines start at the same clock value and so draw the same sequence. Equal counts
        // and an equal next draw show that the image takes the generator through the same steps as
        // the file.
        EXPECT_EQ(image_load.probes, file_load.probes);
        EXPECT_EQ(from_image.m.random_unit(), from_file.m.random_unit());
        EXPECT_FALSE(from_image.m.message_file_open()) << "closed again, as a file is";
        picked.insert(lines_[0]);
    }
    EXPECT_GT(picked.size(), 4u);
    EXPECT_EQ(picked.count("not mine"), 0u) << "qelvo.dat must not be read";
}

TEST_F(LoadMessage, WarningsAboutAnImageNameItsFile) {
    MachineConfig own;
    own.message_image = std::string(50, kPaddingByte);
    own.message_name = "mine.dat";
    test::TestMachine t(own);
    EXPECT_EQ(load_message_traced(t.m, lines_).outcome, MessageLoad::Outcome::too_short);
    ASSERT_EQ(t.m.warnings().size(), 1u);
    EXPECT_EQ(t.m.warnings()[0].rfind("mine.dat: only 50 bytes", 0), 0u) << t.m.warnings()[0];
}

TEST_F(LoadMessage, ReadOnlyFileIsReadAndLeftUnchanged) {
    const std::string bytes = padded_to(marker_and("read me\r\n\r\n"), 120);
    write("qelvo.dat", bytes);
    fs::permissions("qelvo.dat", fs::perms::owner_read | fs::perms::group_read);
    // Taken before the load, to be compared after it. Time and contents are both checked, so a
    // write would be noticed even in a process that the file's permissions do not bind.
    const auto written = fs::last_write_time("qelvo.dat");
    test::TestMachine t;
    load_message(t.m, lines_);
    EXPECT_EQ(lines_[0], "read me");
    EXPECT_EQ(fs::last_write_time("qelvo.dat"), written);
    std::ifstream in("qelvo.dat", std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(after, bytes);
}

// Run by unreadable_file_test.sh, which takes root's reach over every file
// away from the test binary first.
TEST_F(LoadMessage, UnreadableFileCountsAsMissing) {
    write("qelvo.dat", padded_to(marker_and("secret\r\n\r\n"), 100));
    fs::permissions("qelvo.dat", fs::perms::none);
    // Asks the system directly whether the permissions bind this process; if the open succeeds
    // they do not, and the test could prove nothing.
    if (const int fd = ::open("qelvo.dat", O_RDONLY); fd >= 0) {
        ::close(fd);
        GTEST_SKIP() << "this process reads files whatever their permissions (root's "
                        "CAP_DAC_OVERRIDE)";
    }
    test::TestMachine t;
    EXPECT_EQ(load_message_traced(t.m, lines_).outcome, MessageLoad::Outcome::no_file);
    EXPECT_EQ(lines_, kEmpty);
}

// The generator after `loads` loads of a file of `length` bytes without a
// marker, each seeded from the clock at the start as load_message does.
float generator_after_fruitless_loads(double start_s, std::int32_t length, int loads) {
    test::TestMachine replay({}, start_s);
    for (int i = 0; i < loads; ++i) {
        // Repeats the seeding and the full run of draws for each load, so the result holds whether
        // or not a new seed wipes out the earlier state.
        replay.m.seed_random(replay.m.clock_seconds());
        for (std::int64_t p = 0; p < probe_limit(length); ++p) {
            replay.m.random_unit();
        }
    }
    return replay.m.random_unit();
}

TEST_F(LoadMessage, MarkerlessFileIsSearchedOncePerRunUntilItChanges) {
    write("qelvo.dat", std::string(1000, 'N'));
    test::TestMachine t;
    std::vector<bool> remembered;
    for (int call = 0; call < 3; ++call) {
        const MessageLoad load = load_message_traced(t.m, lines_);
        EXPECT_EQ(load.outcome, MessageLoad::Outcome::no_marker);
        EXPECT_EQ(load.probes, 58600);
        EXPECT_EQ(lines_, kEmpty);
        remembered.push_back(load.remembered);
    }
    // The first load searches; the next two answer from memory, yet report the 58600 probes of a
    // full search. They must also move the generator on by as many draws, so that later random
    // numbers do not depend on the shortcut.
    EXPECT_EQ(remembered, (std::vector<bool>{false, true, true}));
    // The generator stands where three full searches would have left it.
    EXPECT_EQ(t.m.random_unit(), generator_after_fruitless_loads(test::kNoon_s, 1000, 3));
    ASSERT_EQ(t.m.warnings().size(), 1u);

    // The same size but a new modification time: searched anew, and found.
    write("qelvo.dat", padded_to(marker_and("now\r\n\r\n"), 1000));
    // The rewrite may fall within one tick of the file system's clock, so the time is moved on by
    // hand; the size, still 1000, would not show the change.
    fs::last_write_time("qelvo.dat", fs::last_write_time("qelvo.dat") + std::chrono::seconds(5));
    const MessageLoad found = load_message_traced(t.m, lines_);
    EXPECT_EQ(found.outcome, MessageLoad::Outcome::shown);
    EXPECT_EQ(lines_[0], "now");
}

TEST_F(LoadMessage, FifoOfThatNameIsSkippedWithoutBlocking) {
    const fs::path installed = scratch_ / "installed";
    fs::create_directories(installed);
    write(installed / "qelvo.dat", padded_to(marker_and("installed\r\n\r\n"), 100));
    // Opening a FIFO for reading normally blocks until a writer comes; the load must get past it
    // to the installed file.
    ASSERT_EQ(::mkfifo("qelvo.dat", 0600), 0);
    MachineConfig config;
    config.data_dirs = {installed};
    test::TestMachine t(config);
    // Runs on another thread so that a blocked open can be noticed. The lambda uses t and lines_
    // by reference, so the test must not look at them before the load has finished.
    auto load = std::async(std::launch::async, [&] { return load_message_traced(t.m, lines_); });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Unblock the open so that the test can end.
        const int fd = ::open("qelvo.dat", O_WRONLY | O_NONBLOCK);
        // With a writer present the stuck open returns and the load can finish. Otherwise the
        // future's destructor, which waits for the async task, would hang the test.
        load.wait();
        ::close(fd);
        FAIL() << "opening a FIFO named qelvo.dat blocked";
    }
    EXPECT_EQ(load.get().outcome, MessageLoad::Outcome::shown);
    EXPECT_EQ(lines_[0], "installed");
    ASSERT_EQ(t.m.warnings().size(), 1u);
    EXPECT_EQ(t.m.warnings()[0], "qelvo.dat: not a regular file; skipped");
}

TEST_F(LoadMessage, FileLargerThanTheLimitIsRefusedWithItsSize) {
    { std::ofstream out("qelvo.dat", std::ios::binary); }
    // Sets the length without writing the data out. One byte over the limit, 16 * 1024 * 1024 + 1
    // = 16777217, is the smallest size to be refused.
    fs::resize_file("qelvo.dat", static_cast<std::uintmax_t>(kFileSizeLimit) + 1);
    test::TestMachine t;
    const MessageLoad load = load_message_traced(t.m, lines_);
    EXPECT_EQ(load.outcome, MessageLoad::Outcome::too_large);
    EXPECT_EQ(load.probes, 0);
    EXPECT_EQ(lines_, kEmpty);
    ASSERT_EQ(t.m.warnings().size(), 1u);
    EXPECT_EQ(t.m.warnings()[0],
              "qelvo.dat: 16777217 bytes long, larger than the 16 MiB a message file may hold; "
              "the message area stays empty");
}

// The longest search there is: 2^24 probes of a file without a marker. A
// signal that came before it ends the show at the first look (after the
// read, or after 2^16 probes), not after the search.
TEST_F(LoadMessage, SignalEndsTheShowInTheMiddleOfASearch) {
    { std::ofstream out("qelvo.dat", std::ios::binary); }
    // 2^20 zero bytes, so no marker. 64 * (2^20 - 100) + 1000 is above 2^24, so the cap sets the
    // length of the search.
    fs::resize_file("qelvo.dat", 1 << 20);
    struct sigaction saved {};
    // Reads the present action before it is replaced: handlers belong to the whole process and
    // would outlast this test.
    sigaction(SIGTERM, nullptr, &saved);
    install_signal_handlers();
    test::TestMachine t;
    ::raise(SIGTERM);
    int exit_code = -1;
    try {
        // The signal is already recorded, so the load must leave by throwing ProgramEnd; exit_code
        // stays -1 if it returns normally.
        load_message_traced(t.m, lines_);
    } catch (const ProgramEnd& end) {
        exit_code = end.exit_code;
    }
    sigaction(SIGTERM, &saved, nullptr);
    EXPECT_EQ(exit_code, 128 + SIGTERM);
    EXPECT_FALSE(t.m.message_file_open());
    // Ended long before the search's 2^24 draws.
    test::TestMachine replay;
    replay.m.seed_random(replay.m.clock_seconds());
    std::set<float> early;
    // After n draws the next value is number n + 1, so a search ended within 2^16 probes leaves
    // t's next value among the first 2^16 + 1; hence the <=.
    for (int i = 0; i <= 1 << 16; ++i) {
        early.insert(replay.m.random_unit());
    }
    EXPECT_TRUE(early.contains(t.m.random_unit()));
}

// ---- The file operations ----

TEST_F(LoadMessage, SeekAndReadFollowTheFileNumberOneRules) {
    write("qelvo.dat", "abcdef");
    test::TestMachine t;
    t.m.open_message_file("qelvo.dat");
    ASSERT_TRUE(t.m.message_file_open());
    EXPECT_EQ(t.m.file_length(), 6);
    // Positions count from 1, and a read moves on by what it returned: after abcd the next one
    // starts at 5 and finds ef.
    t.m.seek_file(1);
    EXPECT_EQ(t.m.read_bytes(4), "abcd");
    EXPECT_EQ(t.m.read_bytes(4), "ef");  // shorter at the end, no error
    EXPECT_EQ(t.m.read_bytes(1), "");
    t.m.seek_file(6);
    EXPECT_EQ(t.m.read_bytes(1), "f");
    t.m.seek_file(1000);  // past the end is accepted
    EXPECT_EQ(t.m.read_bytes(4), "");
    EXPECT_EQ(t.m.file_length(), 6);
    t.m.seek_file(2);
    EXPECT_EQ(t.m.read_bytes(2), "bc");
    // The lowest int32 is included because turning a position into an offset from 0 subtracts 1,
    // which would overflow there if done in 32 bits before the check.
    for (const std::int32_t bad : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        try {
            t.m.seek_file(bad);
            // Reached when the seek returned. The failure is not fatal, so the remaining values
            // are still tried.
            ADD_FAILURE() << "seek to " << bad << " must stop the program";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.code(), ErrorCode::bad_record_number);
            EXPECT_EQ(error.site(), ErrorSite::seek_file);
        }
    }
    t.m.close_files();
    EXPECT_FALSE(t.m.message_file_open());
}

}  // namespace
}  // namespace tw
