// The recording's pure parts: the format by extension, the options on the
// command line, the progress line, and the shared scaler's two filters.
#include <gtest/gtest.h>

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
        std::optional<RecordFormat> format;
    };
    const Case cases[] = {
        {"a.mp4", RecordFormat::mp4},   {"dir.x/a.WebM", RecordFormat::webm},
        {"a.mkv", RecordFormat::mkv},   {"a.gif", RecordFormat::gif},
        {"a.flac", RecordFormat::flac}, {"a.opus", RecordFormat::opus},
        {"a.ogg", RecordFormat::ogg},   {"a.wav", RecordFormat::wav},
        {"a.avi", std::nullopt},        {"mp4", std::nullopt},
        {"a.mp4.part", std::nullopt},   {"dir.mp4/a", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(record_format_for(c.path), c.format) << c.path;
    }
    EXPECT_FALSE(has_sound(RecordFormat::gif));
    EXPECT_FALSE(has_picture(RecordFormat::flac));
    EXPECT_TRUE(has_picture(RecordFormat::mkv) && has_sound(RecordFormat::mkv));
}

TEST(RecordProgress, LineTellsTheShowTimeThePartTakenAndLeft) {
    struct Case {
        double reached_s, total_s, taken_s;
        const char* line;
    };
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
        SharpScaler scaler({2, 2}, {4, 7}, filter);
        std::vector<std::uint32_t> out(4 * 7, 0);
        const RowSpan first = scaler.draw(source, colours, out.data(), 4);
        EXPECT_EQ(first.top, 0);
        EXPECT_EQ(first.bottom, 6);
        std::set<std::uint32_t> seen(out.begin(), out.end());
        if (filter == ScaleFilter::nearest) {
            EXPECT_EQ(seen,
                      (std::set<std::uint32_t>{colours[1], colours[2], colours[3], colours[4]}));
        } else {
            EXPECT_GT(seen.size(), 4u);  // the boundary row is a blend
        }
        EXPECT_TRUE(scaler.draw(source, colours, out.data(), 4).empty());
        // A colour of the bottom row only: the top rows stay as they were.
        colours[4] = 0xFFFFFFFFu;
        const RowSpan second = scaler.draw(source, colours, out.data(), 4);
        EXPECT_GT(second.top, 1);
        EXPECT_EQ(second.bottom, 6);
        EXPECT_EQ(out[3 + 6 * 4], 0xFFFFFFFFu);
        colours[4] = 0xF0000000u;
    }
}

}  // namespace
}  // namespace tw
