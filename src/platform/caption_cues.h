// The text events as captions: what a viewer who cannot hear, or cannot
// see the picture, is told at each moment. One cue at a time, its lines top
// to bottom as the screen has them and the descriptions after them, placed
// in a band of the picture where no words stand. A text is said when it
// appears, not for as long as it stands: once newer words have come and it
// has been up a while, its cue is over (it is said again if it goes and
// comes back). Every captions file and subtitle stream takes its cues from
// here, so they all say the same; the text show and the live region, which
// tell each event once as it begins, need no cutting.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "platform/text_events.h"

namespace tw {

// How long a text that stays is said for, at least, once newer words have
// come: long enough to read three lines.
inline constexpr double kSaidFor_s = 4.0;
// The share of the picture's height one caption line takes, with the gap
// between lines, as players draw them at their usual size (about a
// sixteenth).
inline constexpr double kCaptionLineShare = 0.065;
// The characters of a caption line that texts are joined up to.
inline constexpr std::size_t kCaptionLineChars = 32;

// The part of the picture a cue goes in: the bottom (where players put
// captions by default), the top, or a band between words; from and to are
// the free band's edges as fractions of the picture's height.
enum class CueBand { bottom, top, middle };
struct CuePlace {
    CueBand band = CueBand::bottom;
    double from = 0;
    double to = 1;
    bool operator==(const CuePlace&) const = default;
};

struct CaptionCue {
    double start_s = 0;
    double end_s = 0;
    std::vector<std::string> lines;
    CuePlace place;
    bool operator==(const CaptionCue&) const = default;
};

// A box of words standing on the screen, as fractions of the height.
struct WordsBand {
    double top = 0;
    double bottom = 0;
};
// Where `lines` caption lines fit beside the words: the bottom if there is
// room below the lowest words, else the top if there is room above the
// highest, else the picture's middle if it is free; with room nowhere, the
// taller of the bottom and the top.
CuePlace place_for(std::vector<WordsBand> words, std::size_t lines);

// Follows the events as they begin and end and cuts the cues.
class CaptionCues {
public:
    // At the event's start_s. The clock's events are not said, but no cue
    // covers them.
    void began(const TextEvent& event);
    void ended(std::size_t id, double end_s);
    // Show time has reached time_s, after the events of that moment were
    // told: the cues that what is said has finished by then. With
    // longest_s, the cue running is cut into pieces of at most that long.
    std::vector<CaptionCue> reach(double time_s,
                                  double longest_s = std::numeric_limits<double>::infinity());
    // The run is over at end_s: the rest, what stands lasting to end_s.
    std::vector<CaptionCue> finish(double end_s);
    // When what is said now began to be said.
    double saying_since_s() const { return since_s_; }

private:
    struct Item {
        TextEvent event;
        double newer_s = std::numeric_limits<double>::infinity();  // when newer words came
    };
    bool said(const Item& item, double time_s) const;
    std::vector<std::size_t> said_at(double time_s) const;
    CaptionCue cue(double start_s, double end_s, const std::vector<std::size_t>& ids) const;
    void move_to(double time_s, std::vector<CaptionCue>& out);

    std::vector<Item> items_;
    double since_s_ = 0;
    std::vector<std::size_t> saying_;  // the ids said since since_s_
};

// The cues of a whole run from its events, those still standing ending at
// end_s.
std::vector<CaptionCue> caption_cues(const std::vector<TextEvent>& events, double end_s);

}  // namespace tw
