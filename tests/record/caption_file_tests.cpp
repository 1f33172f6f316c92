// The captions file written from the text events: WebVTT and SubRip, and
// the format chosen by the file's extension.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text_events.h"
#include "record/caption_file.h"

namespace tw {
namespace {

// One event for each case the writer must tell apart. MossKite and the last line have no end_s, so
// their ends must come from the show's end. The clock event has an ordinary span but a kind that
// both formats leave out.
std::vector<TextEvent> sample_events() {
    TextEvent a;
    a.id = 0;
    a.lines = {"MossKite"};
    a.start_s = 0;
    TextEvent clock;
    clock.id = 1;
    clock.kind = TextKind::clock;
    clock.lines = {"59 minutes left"};
    clock.start_s = 17.0;
    clock.end_s = 77.0;
    TextEvent b;
    b.id = 2;
    b.lines = {"Fish & <chips>", "--> twice"};
    b.start_s = 22.1;
    b.end_s = 3661.2345;
    TextEvent none;  // came and went at once
    none.id = 3;
    none.lines = {"gone"};
    none.start_s = 30.0;
    none.end_s = 30.0;
    TextEvent last;  // came as the show ended
    last.id = 4;
    last.lines = {"I'LL BE BACK!"};
    last.start_s = 3700.5;
    return {a, clock, b, none, last};
}

TEST(CaptionFile, WebVttHasTheHeaderOrderedCuesAndEscapedText) {
    // The show ends at 3700.5 s, which closes MossKite at 01:01:40.500. The event starting at that
    // very moment still gets a cue, 0.055 s long, while the one whose own end equals its start
    // gets none. The end at 3661.2345 s is written to the millisecond as 01:01:01.235.
    const std::string text = caption_file_text(sample_events(), CaptionFormat::webvtt, 3700.5);
    EXPECT_EQ(text,
              "WEBVTT\n\n"
              "00:00:00.000 --> 01:01:40.500\nMossKite\n\n"
              "00:00:22.100 --> 01:01:01.235\nFish &amp; &lt;chips&gt;\n--&gt; twice\n\n"
              "01:01:40.500 --> 01:01:40.555\nI'LL BE BACK!\n\n");
}

TEST(CaptionFile, SubRipNumbersItsCuesAndTakesACommaBeforeTheMilliseconds) {
    // Numbers count the cues written, from 1: ids 0, 2 and 4 become 1, 2 and 3. The text stays
    // unescaped, even the arrow.
    const std::string text = caption_file_text(sample_events(), CaptionFormat::srt, 3700.5);
    EXPECT_EQ(text,
              "1\n00:00:00,000 --> 01:01:40,500\nMossKite\n\n"
              "2\n00:00:22,100 --> 01:01:01,235\nFish & <chips>\n--> twice\n\n"
              "3\n01:01:40,500 --> 01:01:40,555\nI'LL BE BACK!\n\n");
}

TEST(CaptionFile, TheFormatComesFromTheExtension) {
    EXPECT_EQ(caption_format_for("a.vtt"), CaptionFormat::webvtt);
    EXPECT_EQ(caption_format_for("A.VTT"), CaptionFormat::webvtt);
    EXPECT_EQ(caption_format_for("b.srt"), CaptionFormat::srt);
    EXPECT_EQ(caption_format_for("b.txt"), std::nullopt);
    // Without a dot the whole name is no extension, even when it spells one.
    EXPECT_EQ(caption_format_for("vtt"), std::nullopt);
}

}  // namespace
}  // namespace tw
