// The words on the screen as events in time: each text that appears (a
// message, a title's words, the finale's lines, the quit ending's text, the
// clock's minutes) begins an event, and the event ends when its words have
// gone. What is heard or seen without words (a tune, a beep, a flash of the
// background, what the show describes) is an event of a few seconds too.
// The machine follows the display with it while the front end or an output
// wants the words, for the front ends that tell the show in words and the
// captions file; the recording's subtitles follow the frames they are
// handed with one of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace tw {

// The clock is told once a minute and stays out of the captions. A
// description tells in words what is seen or heard that no text says.
enum class TextKind { words, clock, description };

// How long a description is shown for, from the moment it is told.
inline constexpr double kDescribedFor_s = 3.0;

// One text standing on the screen: printed characters (one text row), a
// label's pictured words, or a clock row's words. UTF-8.
struct ShownText {
    TextKind kind = TextKind::words;
    bool pictured = false;
    int top_px = 0;  // where it stands, for the order top to bottom (a text row's is row * 8)
    int left_px = 0;
    std::string words;
    int bottom_px = 0;  // the row below its last one
};

// Whether colour index c shows through the DAC: not the background index,
// and not black.
bool colour_shows(const DacTable& dac, int colour);
// Whether any of the label's colours shows.
bool label_shows(const Label& label, const DacTable& dac);
// Code page 437 text as UTF-8.
std::string utf8_from_cp437(std::string_view text);

// Every text that can be seen now, top to bottom, then left to right:
// the labels whose colours show, the printed characters that show (in
// graphics mode; the rows of the text screen in text mode), and the clock
// rows as their words.
std::vector<ShownText> shown_texts(const Display& display);

struct TextEvent {
    std::size_t id = 0;  // counts from 0 in the order the events began
    TextKind kind = TextKind::words;
    std::vector<std::string> lines;  // top to bottom
    double start_s = 0;
    std::optional<double> end_s;
    // Where its words stand, as fractions of the picture's height from the
    // top: the top of the first line and the bottom of the last.
    double top = 0;
    double bottom = 0;
    // The lines joined by `separator`.
    std::string text(std::string_view separator = " / ") const;
};

// The clock's words for the minutes left: "59 minutes left", "1 minute
// left", "less than a minute left".
std::string minutes_left_words(int minutes);

class TextEvents {
public:
    // Looks at the display at show time time_s; true when events began or
    // ended (started() and ended() then tell which). A description begins
    // with its end known, and is never told as ended.
    bool observe(const Display& display, double time_s);
    const std::vector<TextEvent>& started() const { return started_; }
    const std::vector<TextEvent>& ended() const { return ended_; }
    // The events begun and not yet ended, in the order they began.
    std::vector<TextEvent> standing() const;

private:
    struct Standing {
        TextEvent event;
        std::vector<std::string> keys;  // of its texts still shown
    };
    std::optional<std::uint64_t> seen_version_;
    DisplayMode seen_mode_ = DisplayMode::text;
    std::vector<Standing> standing_;
    std::vector<TextEvent> started_;
    std::vector<TextEvent> ended_;
    std::size_t next_id_ = 0;
    std::uint64_t described_seen_ = 0;
    bool flashing_ = false;
};

}  // namespace tw
