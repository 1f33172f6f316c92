// The recording's pure parts: the format by extension, the options on the
// command line, the progress line, and the shared scaler's two filters.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "frontends/sharp_scaler.h"
#include "record/record_progress.h"
#include "record/recorder.h"

namespace tw {
namespace {

TEST(RecordFormat, PickedByTheExtensionInAnyCase) {
    struct Case {
        const char* path;
        const char* extension;  // nullptr: none
    };
    const Case cases[] = {
        {"a.mp4", ".mp4"}, {"dir.x/a.WebM", ".webm"}, {"a.mkv", ".mkv"},
        {"a.gif", ".gif"}, {"a.flac", ".flac"},       {"a.opus", ".opus"},
        {"a.ogg", ".ogg"}, {"a.wav", ".wav"},         {"a.avi", nullptr},
        {"mp4", nullptr},  {"a.mp4.part", nullptr},   {"dir.mp4/a", nullptr},
    };
    for (const Case& c : cases) {
        const RecordFormat* format = record_format_for(c.path);
        if (c.extension == nullptr) {
            EXPECT_EQ(format, nullptr) << c.path;
        } else {
            ASSERT_NE(format, nullptr) << c.path;
            EXPECT_STREQ(format->extension, c.extension) << c.path;
        }
    }
    EXPECT_FALSE(record_format_for("a.gif")->has_sound());
    EXPECT_FALSE(record_format_for("a.flac")->has_picture());
    EXPECT_TRUE(record_format_for("a.mkv")->has_picture() &&
                record_format_for("a.mkv")->has_sound());
    EXPECT_EQ(record_extensions_text(), ".mp4, .webm, .mkv, .gif, .flac, .opus, .ogg or .wav");
}

// Each row is whole: a picture has its encoder and clock, sound its
// encoder, and subtitles go only beside a picture.
TEST(RecordFormat, EveryRowIsComplete) {
    std::set<std::string> extensions;
    for (const RecordFormat& f : record_formats()) {
        EXPECT_TRUE(extensions.insert(f.extension).second) << f.extension;
        EXPECT_EQ(f.extension[0], '.') << f.extension;
        EXPECT_NE(f.muxer, nullptr) << f.extension;
        EXPECT_NE(f.usage_note, nullptr) << f.extension;
        EXPECT_TRUE(f.has_picture() || f.has_sound()) << f.extension;
        EXPECT_EQ(f.has_picture(), f.video_encoder != nullptr) << f.extension;
        if (f.has_picture()) {
            EXPECT_GT(f.video_ticks_per_s, 0) << f.extension;
        } else {
            EXPECT_EQ(f.subtitles, SubtitleKind::none) << f.extension;
        }
    }
}

std::string file_text(const std::string& relative) {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/" + relative);
    EXPECT_TRUE(in) << relative;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The extensions that match pattern (its first group) in text from the
// first `from` on, up to the first `to` after it.
std::vector<std::string> extensions_in(const std::string& text, const std::string& from,
                                       const std::string& to, const std::string& pattern) {
    const std::size_t start = text.find(from);
    EXPECT_NE(start, std::string::npos) << from;
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = text.find(to, start + from.size());
    const std::string part = text.substr(start, end == std::string::npos ? end : end - start);
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(part.begin(), part.end(), re); it != std::sregex_iterator();
         ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

TEST(RecordFormat, TheManPageTheCompletionAndTheReadmeListTheTable) {
    std::vector<std::string> table;
    for (const RecordFormat& f : record_formats()) {
        table.push_back(f.extension);
    }
    // The completion's pattern, without the dots.
    std::vector<std::string> completion;
    for (const std::string& e : extensions_in(file_text("dist/bash-completion/thornwhistle"),
                                              "--record)", ";;", R"([@|(]([a-z0-9]+)(?=[|)]))")) {
        completion.push_back("." + e);
    }
    EXPECT_EQ(completion, table) << "dist/bash-completion/thornwhistle";
    // The man page's --record item, each extension in bold.
    EXPECT_EQ(extensions_in(file_text("man/thornwhistle.6"), ".BI \\-\\-record= FILE", ".TP",
                            R"(\n\.BR? (\.[a-z0-9]+))"),
              table)
        << "man/thornwhistle.6";
    // The README's table of extensions.
    EXPECT_EQ(extensions_in(file_text("README.md"), "| Extension |", "\n\n", R"(`(\.[a-z0-9]+)`)"),
              table)
        << "README.md";
}

TEST(RecordProgress, LineTellsTheShowTimeThePartTakenAndLeft) {
    struct Case {
        double reached_s, total_s, taken_s;
        const char* line;
    };
    // 913.5 of 3654 s is a quarter: 10 s taken for it leaves 3 * 10 = 30 s, and the half second is
    // dropped from 0:15:13. At 0 there is no rate to reckon from, so no time left is given. At the
    // end and past it, the share stays at 99% and the time left at 0.
    const Case cases[] = {
        {0, 3654, 0, "recording a.webm: 0:00:00 of the show (0%), 0 s taken"},
        {913.5, 3654, 10,
         "recording a.webm: 0:15:13 of the show (25%), 10 s taken, about 30 s left"},
        {3654, 3654, 40, "recording a.webm: 1:00:54 of the show (99%), 40 s taken, about 0 s left"},
        {5000, 3654, 50, "recording a.webm: 1:23:20 of the show (99%), 50 s taken, about 0 s left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progress_line("a.webm", c.reached_s, c.total_s, c.taken_s), c.line);
    }
}

// Two rows of two colours, 2x to 4x4 and then 3.5x down to 7 rows.
TEST(SharpScaler, DrawsOnlyChangedRowsAndNearestKeepsIndices) {
    const std::vector<std::uint8_t> source = {1, 2, 3, 4};
    // One channel each, so that any blend is a colour of its own.
    std::array<std::uint32_t, 256> colours{};
    colours[1] = 0x000000F0u;
    colours[2] = 0x0000F000u;
    colours[3] = 0x00F00000u;
    colours[4] = 0xF0000000u;
    for (const ScaleFilter filter : {ScaleFilter::sharp, ScaleFilter::nearest}) {
        // Seven rows from two put the boundary at 3.5, within output row 3, which is where sharp
        // blends. Each filter gets a new scaler, whose first draw must cover all rows.
        SharpScaler scaler({2, 2}, {4, 7}, filter);
        std::vector<std::uint32_t> out(4 * 7, 0);
        const RowSpan first = scaler.draw(source, colours, out.data(), 4);
        // The span's bottom is inclusive: 6 is the last of 7 rows.
        EXPECT_EQ(first.top, 0);
        EXPECT_EQ(first.bottom, 6);
        std::set<std::uint32_t> seen(out.begin(), out.end());
        if (filter == ScaleFilter::nearest) {
            // The buffer began as zeros and 0 is not in this set, so nearest has written each
            // pixel, and with unmixed colours only.
            EXPECT_EQ(seen,
                      (std::set<std::uint32_t>{colours[1], colours[2], colours[3], colours[4]}));
        } else {
            EXPECT_GT(seen.size(), 4u);  // the boundary row is a blend
        }
        // Same indices and same colours: nothing is drawn again.
        EXPECT_TRUE(scaler.draw(source, colours, out.data(), 4).empty());
        // A colour of the bottom row only: the top rows stay as they were.
        colours[4] = 0xFFFFFFFFu;
        const RowSpan second = scaler.draw(source, colours, out.data(), 4);
        // The indices are unchanged, so the scaler must notice the colour itself. Rows 0 and 1 lie
        // wholly in the upper source row and must stay out of the span; the blended row 3 may be
        // in it.
        EXPECT_GT(second.top, 1);
        EXPECT_EQ(second.bottom, 6);
        // The last column of the last row, which comes from source index 4.
        EXPECT_EQ(out[3 + 6 * 4], 0xFFFFFFFFu);
        // Put back because the colours outlive the loop's pass, and the next filter starts from
        // the same ones.
        colours[4] = 0xF0000000u;
    }
}

}  // namespace
}  // namespace tw
