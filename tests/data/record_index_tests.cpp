// The index that decodes records behind many markers at once, held against
// the byte-by-byte decoder at every start of random files, and the whole-file
// examination held against the plain walk that decodes each marker on its
// own, on random files dense with markers, line ends and long lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>

#include "data/message_file.h"
#include "data/record_index.h"

namespace tw {
namespace {

void expect_same(const DecodedRecord& got, const DecodedRecord& want, const std::string& where) {
    EXPECT_EQ(got.lines, want.lines) << where;
    EXPECT_EQ(got.line_count, want.line_count) << where;
    EXPECT_EQ(got.length, want.length) << where;
    EXPECT_EQ(got.complete, want.complete) << where;
    ASSERT_EQ(got.problems.size(), want.problems.size()) << where;
    for (std::size_t i = 0; i < got.problems.size(); ++i) {
        EXPECT_EQ(got.problems[i].kind, want.problems[i].kind) << where << " problem " << i;
        EXPECT_EQ(got.problems[i].offset, want.problems[i].offset) << where << " problem " << i;
        EXPECT_EQ(got.problems[i].line, want.problems[i].line) << where << " problem " << i;
    }
}

// Stored bytes from a small alphabet so that markers, line ends (stored
// 'M'), lines over 40 characters and records of many lines all come often.
// `weights` picks how often each comes.
std::string random_file(std::mt19937& random, std::size_t size, int cr_per_hundred) {
    const char stored_cr = static_cast<char>(encode_text_byte(kCarriageReturn));
    std::uniform_int_distribution<int> percent(0, 99);
    std::string bytes;
    while (bytes.size() < size) {
        const int roll = percent(random);
        if (roll < cr_per_hundred) {
            bytes.push_back(stored_cr);
        } else if (roll < cr_per_hundred + 20) {
            bytes += kRecordMarker;
        } else if (roll < cr_per_hundred + 30) {
            bytes += "NK";
        } else {
            bytes.push_back(static_cast<char>(
                encode_text_byte(static_cast<std::uint8_t>('a' + percent(random) % 26))));
        }
    }
    bytes.resize(size);
    return bytes;
}

TEST(RecordIndex, DecodesLikeTheShowAtEveryStartOfRandomFiles) {
    std::mt19937 random(20270101);
    for (int round = 0; round < 400; ++round) {
        const std::size_t size = static_cast<std::size_t>(round % 37) * 9 + round / 37;
        const std::string bytes = random_file(random, size, round % 60);
        const RecordIndex index(bytes);
        for (std::size_t start = 0; start <= size; ++start) {
            expect_same(index.decode_at(start),
                        decode_record(std::string_view(bytes).substr(start)),
                        "round " + std::to_string(round) + " start " + std::to_string(start));
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

TEST(RecordIndex, DecodesTheEdgesOfARecordLikeTheShow) {
    const auto stored = [](std::string_view decoded) {
        std::string bytes;
        for (const char ch : decoded) {
            bytes.push_back(static_cast<char>(encode_text_byte(static_cast<std::uint8_t>(ch))));
        }
        return bytes;
    };
    const std::string l41(41, 'a');
    const char* const texts[] = {"",
                                 "\r",
                                 "\r\n",
                                 "\r\n\r",
                                 "x\r\n\r\n",
                                 "\r\nx\r\n\r",
                                 "x\r\ry\r\n\r",
                                 "a\r\nb\r\nc\r\nd\r\n\r",
                                 "a\r\nb\r\nc\r\nd\r\ne",
                                 "a\r\nb\r\nc\r\nd\r\ne\r\n"};
    for (const char* text : texts) {
        for (const std::string& decoded :
             {std::string(text), l41 + text, std::string(text) + l41}) {
            const std::string bytes = stored(decoded);
            expect_same(RecordIndex(bytes).decode_at(0), decode_record(bytes),
                        ::testing::PrintToString(decoded));
        }
    }
}

// Files built to sit on the index's own seams: line ends just before, on and
// after a 64-byte boundary, long stretches without any, a file that is all
// line ends or ends in the middle of a line, and the raw byte 13, which is
// stored text for another code and no line end at all. Every start of each
// is decoded both ways.
TEST(RecordIndex, DecodesLikeTheShowAtEveryStartOfFilesOnTheIndexSeams) {
    const char cr = static_cast<char>(encode_text_byte(kCarriageReturn));
    const char x = static_cast<char>(encode_text_byte('x'));
    const auto repeated = [](std::string_view unit, std::size_t size) {
        std::string bytes;
        while (bytes.size() < size) {
            bytes += unit;
        }
        bytes.resize(size);
        return bytes;
    };
    // Text of `size` bytes with line ends at the given indices.
    const auto with_line_ends = [&](std::size_t size, std::initializer_list<std::size_t> at) {
        std::string bytes(size, x);
        for (const std::size_t i : at) {
            bytes[i] = cr;
        }
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"line ends at 62, 63, 64, 65", with_line_ends(140, {62, 63, 64, 65})},
        {"line ends at 63 and 65", with_line_ends(140, {63, 65})},
        {"line end at 64 alone", with_line_ends(140, {64})},
        {"line ends at 127, 128, 191, 192", with_line_ends(260, {127, 128, 191, 192})},
        {"records of many lines over boundaries",
         with_line_ends(300, {10, 30, 61, 63, 66, 68, 100, 126, 129, 131, 190, 192, 194, 255})},
        {"many lines, ended on the boundary", with_line_ends(140, {50, 54, 58, 62, 64})},
        {"many lines, ended after it", with_line_ends(140, {52, 56, 60, 63, 65})},
        {"line end as the last byte", with_line_ends(128, {127})},
        {"line end one before the last", with_line_ends(129, {127})},
        {"ends mid-line after lines", with_line_ends(200, {20, 40, 60, 80})},
        {"no line end in 200 markers", repeated(kRecordMarker, 200)},
        {"line end after 190 marker bytes", repeated(kRecordMarker, 190) + cr + "NKNK" + cr},
        {"all line ends, 64", std::string(64, cr)},
        {"all line ends, 65", std::string(65, cr)},
        {"all line ends, 200", std::string(200, cr)},
        {"character and line end", repeated(std::string{x, cr}, 200)},
        {"two line ends, two characters", repeated(std::string{cr, cr, x, x}, 260)},
        {"line end, character, character", repeated(std::string{cr, x, x}, 200)},
        {"raw 13 bytes among line ends", repeated(std::string{'\r', cr, '\r', '\n', x}, 210)},
        {"one byte", std::string(1, x)},
        {"one line end", std::string(1, cr)},
    };
    for (const auto& file : files) {
        const RecordIndex index(file.bytes);
        for (std::size_t start = 0; start <= file.bytes.size() + 1; ++start) {
            const std::size_t in_file = std::min(start, file.bytes.size());
            expect_same(index.decode_at(start),
                        decode_record(std::string_view(file.bytes).substr(in_file)),
                        std::string(file.name) + " start " + std::to_string(start));
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// The index beside a 16 MiB file of strays must stay a few times smaller than
// a word a byte: a fraction of a byte a byte without lines that follow a line
// end, at most 4 3/8 where half the bytes start one.
TEST(RecordIndex, HoldsAFewBitsAByteAndTwoWordsALineAfterALineEnd) {
    const auto stored = [](std::string_view unit, std::size_t size) {
        std::string bytes;
        while (bytes.size() < size) {
            for (const char ch : unit) {
                bytes.push_back(static_cast<char>(encode_text_byte(static_cast<std::uint8_t>(ch))));
            }
        }
        bytes.resize(size);
        return bytes;
    };
    constexpr std::size_t size = 1 << 16;
    std::string markers;
    while (markers.size() < size) {
        markers += kRecordMarker;
    }
    const struct {
        const char* name;
        std::string bytes;
        double most_per_byte;
    } files[] = {
        {"markers only", markers, 0.375},
        {"character and line end", stored("x\r", size), 0.375},
        {"line ends only", stored("\r", size), 0.375},
        {"two line ends, two characters", stored("\r\rxx", size), 4.375},
        {"line end, two characters", stored("\rxx", size), 0.375 + 8.0 / 3},
    };
    for (const auto& file : files) {
        const double per_byte =
            static_cast<double>(RecordIndex(file.bytes).held_bytes()) / static_cast<double>(size);
        EXPECT_LE(per_byte, file.most_per_byte + 0.01) << file.name;
    }
}

// The walk as it was before the index: every marker decoded on its own.
FileReport examined_marker_by_marker(std::string_view bytes) {
    FileReport report;
    report.length = static_cast<std::int64_t>(bytes.size());
    std::int64_t covered_end = 0;
    for (std::size_t i = bytes.find(kRecordMarker); i != std::string_view::npos;
         i = bytes.find(kRecordMarker, i + 1)) {
        const auto index = static_cast<std::int64_t>(i);
        FileRecord entry{index + 1, marker_in_reach(index + 1, report.length),
                         decode_record(bytes.substr(i + kRecordMarker.size()))};
        if (index < covered_end) {
            report.strays.push_back(std::move(entry));
            continue;
        }
        covered_end = index + static_cast<std::int64_t>(kRecordMarker.size() + entry.record.length);
        report.records.push_back(std::move(entry));
    }
    return report;
}

TEST(ExamineMessageFile, FindsTheRecordsAndStraysOfTheMarkerByMarkerWalk) {
    std::mt19937 random(35);
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = 100 + static_cast<std::size_t>(round) * 7;
        const std::string bytes = random_file(random, size, round % 25);
        const FileReport got = examine_message_file(bytes);
        const FileReport want = examined_marker_by_marker(bytes);
        for (const auto& [got_list, want_list] :
             {std::pair{&got.records, &want.records}, std::pair{&got.strays, &want.strays}}) {
            ASSERT_EQ(got_list->size(), want_list->size()) << "round " << round;
            for (std::size_t i = 0; i < got_list->size(); ++i) {
                const std::string where =
                    "round " + std::to_string(round) + " marker " + std::to_string(i);
                EXPECT_EQ((*got_list)[i].position, (*want_list)[i].position) << where;
                EXPECT_EQ((*got_list)[i].in_reach, (*want_list)[i].in_reach) << where;
                expect_same((*got_list)[i].record, (*want_list)[i].record, where);
            }
        }
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace tw
