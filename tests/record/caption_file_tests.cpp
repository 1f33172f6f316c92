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

// The group name stands on; once a message has come it is said no more.
// The text left standing at the end lasts to the end given (the hold of the
// text screen).
TEST(CaptionFile, WebVttHasTheHeaderOrderedCuesAndEscapedText) {
    const std::string text = caption_file_text(sample_events(), CaptionFormat::webvtt, 3706.5);
    EXPECT_EQ(text,
              "WEBVTT\n\n"
              "00:00:00.000 --> 00:00:22.100\nMossKite\n\n"
              "00:00:22.100 --> 01:01:01.235\nFish &amp; &lt;chips&gt;\n--&gt; twice\n\n"
              "01:01:40.500 --> 01:01:46.500\nI'LL BE BACK!\n\n");
}

// A word joiner after "<" keeps a player from reading "<chips>" as a tag.
TEST(CaptionFile, SubRipNumbersItsCuesAndTakesACommaBeforeTheMilliseconds) {
    const std::string text = caption_file_text(sample_events(), CaptionFormat::srt, 3706.5);
    EXPECT_EQ(text,
              "1\n00:00:00,000 --> 00:00:22,100\nMossKite\n\n"
              "2\n00:00:22,100 --> 01:01:01,235\nFish & <\u2060chips>\n--> twice\n\n"
              "3\n01:01:40,500 --> 01:01:46,500\nI'LL BE BACK!\n\n");
}

// Drawn by libass (through FFmpeg's SubRip reader) these read as written.
TEST(CaptionFile, SubRipTextCannotBecomeATag) {
    const struct {
        const char* text;
        const char* safe;
    } cases[] = {
        {"<b>chips</b>", "<\u2060b>chips<\u2060/b>"},
        {"{\\an8}top", "\\{\\\u2060an8\\}top"},
        {"C:\\NEW", "C:\\\u2060NEW"},
        {"plain words", "plain words"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(srt_safe(c.text), c.safe) << c.text;
    }
}

// Words low on the screen send the cue to the top, in both formats; the
// times count from where the recording starts, and what came before it is
// left out.
TEST(CaptionFile, ACueGoesWhereNoWordsStandAndCountsFromTheRecordingsStart) {
    TextEvent early;
    early.id = 0;
    early.lines = {"before the recording"};
    early.start_s = 1;
    early.end_s = 2;
    TextEvent low;
    low.id = 1;
    low.lines = {"Press almost any key to quit"};
    low.start_s = 3600;
    low.top = 0.80;
    low.bottom = 0.92;
    const std::vector<TextEvent> events{early, low};
    EXPECT_EQ(caption_file_text(events, CaptionFormat::webvtt, 3610, 3590),
              "WEBVTT\n\n00:00:10.000 --> 00:00:20.000 line:2%\nPress almost any key to quit\n\n");
    EXPECT_EQ(caption_file_text(events, CaptionFormat::srt, 3610, 3590),
              "1\n00:00:10,000 --> 00:00:20,000\n{\\an8}Press almost any key to quit\n\n");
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
