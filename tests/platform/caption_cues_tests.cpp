// The captions cut from the text events: what is said at each moment, in
// which order and where in the picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/caption_cues.h"

namespace tw {
namespace {

TextEvent words(std::size_t id, std::vector<std::string> lines, double start_s,
                std::optional<double> end_s, double top, double bottom) {
    TextEvent e;
    e.id = id;
    e.lines = std::move(lines);
    e.start_s = start_s;
    e.end_s = end_s;
    e.top = top;
    e.bottom = bottom;
    return e;
}

TextEvent described(std::size_t id, const std::string& line, double start_s) {
    TextEvent e;
    e.id = id;
    e.kind = TextKind::description;
    e.lines = {line};
    e.start_s = start_s;
    e.end_s = start_s + kDescribedFor_s;
    return e;
}

// A title's words, told in the order they were drawn (the lowest first),
// read top to bottom; the short ones share a line.
TEST(CaptionCues, WordsThatStandTogetherReadTopToBottom) {
    const std::vector<TextEvent> events{
        words(0, {"The sequel to Fernlightfolly"}, 0, 17, 0.80, 0.84),
        words(1, {"Thornwhistle"}, 0, 17, 0.60, 0.635),
        words(2, {"presents"}, 0, 17, 0.395, 0.44),
        words(3, {"MossKite"}, 0, 17, 0.10, 0.24),
    };
    const std::vector<CaptionCue> cues = caption_cues(events, 20);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].lines, (std::vector<std::string>{"MossKite presents Thornwhistle",
                                                       "The sequel to Fernlightfolly"}));
    EXPECT_EQ(cues[0].start_s, 0);
    EXPECT_EQ(cues[0].end_s, 17);
}

// A text that stays is said when it appears, for kSaidFor_s once newer
// words have come, and again when it comes back; the newest words stay
// while they stand.
TEST(CaptionCues, StandingWordsAreSaidOnceAndAgainWhenTheyComeBack) {
    const std::vector<TextEvent> events{
        words(0, {"MossKite"}, 0, 3600, 0.10, 0.24),
        words(1, {"a message", "of two lines"}, 20, 25, 0.60, 0.68),
        words(2, {"another message"}, 30, 35, 0.60, 0.64),
        words(3, {"MossKite"}, 3610, std::nullopt, 0.10, 0.24),
    };
    const std::vector<CaptionCue> cues = caption_cues(events, 3620);
    ASSERT_EQ(cues.size(), 4u);
    EXPECT_EQ(cues[0], (CaptionCue{0, 20, {"MossKite"}, {CueBand::bottom, 0.24, 1}}));
    EXPECT_EQ(cues[1].lines, (std::vector<std::string>{"a message", "of two lines"}));
    EXPECT_EQ(cues[1].start_s, 20);
    EXPECT_EQ(cues[1].end_s, 25);
    EXPECT_EQ(cues[2].lines, (std::vector<std::string>{"another message"}));
    EXPECT_EQ(cues[3], (CaptionCue{3610, 3620, {"MossKite"}, {CueBand::bottom, 0.24, 1}}));
}

// Newer words end the saying of older ones that have been up kSaidFor_s,
// and join those that have not: the order is always the screen's.
TEST(CaptionCues, NewerWordsJoinTheCueAndTheOlderLeaveItAfterTheirTime) {
    const std::vector<TextEvent> events{
        words(0, {"It's over now."}, 0, std::nullopt, 0.25, 0.32),
        words(1, {"The secret password is:", "PoNd"}, 5, std::nullopt, 0.84, 0.92),
        words(2, {"Press almost any key to quit"}, 6, std::nullopt, 0.80, 0.84),
    };
    const std::vector<CaptionCue> cues = caption_cues(events, 60);
    std::vector<std::vector<std::string>> said;
    std::vector<double> starts;
    for (const CaptionCue& c : cues) {
        said.push_back(c.lines);
        starts.push_back(c.start_s);
    }
    EXPECT_EQ(said, (std::vector<std::vector<std::string>>{
                        {"It's over now."},
                        {"The secret password is:", "PoNd"},
                        {"Press almost any key to quit", "The secret password is:", "PoNd"},
                        {"Press almost any key to quit"},
                    }));
    EXPECT_EQ(starts, (std::vector<double>{0, 5, 6, 9}));
    EXPECT_EQ(cues.back().end_s, 60);
}

// A description is said after the words, for kDescribedFor_s, and does not
// end the saying of the words.
TEST(CaptionCues, ADescriptionComesAfterTheWordsForItsTime) {
    const std::vector<TextEvent> events{
        words(0, {"a message"}, 10, 15, 0.60, 0.64),
        described(1, "[a rising tune plays]", 11),
    };
    const std::vector<CaptionCue> cues = caption_cues(events, 100);
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0], (CaptionCue{10, 11, {"a message"}, {CueBand::bottom, 0.64, 1}}));
    EXPECT_EQ(cues[1], (CaptionCue{11,
                                   11 + kDescribedFor_s,
                                   {"a message", "[a rising tune plays]"},
                                   {CueBand::bottom, 0.64, 1}}));
    EXPECT_EQ(cues[2].lines, (std::vector<std::string>{"a message"}));
    EXPECT_EQ(cues[2].end_s, 15);
}

// Followed as they happen, tick by tick, the events give the same cues as
// the whole run read at once; with a longest piece the same cues come cut
// into pieces that follow one another.
TEST(CaptionCues, FollowedTickByTickTheCuesAreTheWholeRunsInPieces) {
    const std::vector<TextEvent> events{
        words(0, {"MossKite"}, 0, 50, 0.10, 0.24),
        words(1, {"a message"}, 22, 27, 0.60, 0.64),
        described(2, "[a beep]", 40),
        words(3, {"the end"}, 45, std::nullopt, 0.50, 0.54),
    };
    const double end_s = 70;
    const std::vector<CaptionCue> whole = caption_cues(events, end_s);
    CaptionCues online;
    std::vector<CaptionCue> pieces;
    constexpr double kTick = 0.5;
    for (double t = 0; t < end_s; t += kTick) {
        for (const TextEvent& e : events) {
            if (e.end_s && *e.end_s == t && e.kind == TextKind::words) {
                online.ended(e.id, t);
            }
        }
        for (TextEvent e : events) {
            if (e.start_s == t) {
                if (e.kind == TextKind::words) {
                    e.end_s.reset();
                }
                online.began(e);
            }
        }
        for (CaptionCue& c : online.reach(t, 5.0)) {
            pieces.push_back(std::move(c));
        }
    }
    for (CaptionCue& c : online.finish(end_s)) {
        pieces.push_back(std::move(c));
    }
    // Joined again, the pieces are the whole run's cues.
    std::vector<CaptionCue> joined;
    for (const CaptionCue& p : pieces) {
        EXPECT_LE(p.end_s - p.start_s, 5.0 + 1e-9);
        if (!joined.empty() && joined.back().end_s == p.start_s && joined.back().lines == p.lines) {
            joined.back().end_s = p.end_s;
        } else {
            joined.push_back(p);
        }
    }
    EXPECT_EQ(joined, whole);
}

struct PlaceCase {
    const char* what;
    std::vector<WordsBand> words;
    std::size_t lines;
    CuePlace want;
};

TEST(CaptionCues, ACueIsPlacedWhereNoWordsStand) {
    const std::vector<PlaceCase> cases{
        {"no words: the bottom", {}, 3, {CueBand::bottom, 0, 1}},
        {"words high: below them", {{0.10, 0.24}, {0.60, 0.72}}, 3, {CueBand::bottom, 0.72, 1}},
        {"words low: above them",
         {{0.25, 0.32}, {0.50, 0.58}, {0.80, 0.92}},
         3,
         {CueBand::top, 0, 0.25}},
        {"words at both edges: the middle",
         {{0.02, 0.30}, {0.70, 0.98}},
         2,
         {CueBand::middle, 0.5 - 0.09, 0.5 + 0.09}},
        {"room nowhere: the taller edge",
         {{0.05, 0.45}, {0.55, 0.95}},
         2,
         {CueBand::bottom, 0.95, 1}},
    };
    for (const PlaceCase& c : cases) {
        const CuePlace got = place_for(c.words, c.lines);
        EXPECT_EQ(got.band, c.want.band) << c.what;
        EXPECT_NEAR(got.from, c.want.from, 1e-9) << c.what;
        EXPECT_NEAR(got.to, c.want.to, 1e-9) << c.what;
    }
}

}  // namespace
}  // namespace tw
