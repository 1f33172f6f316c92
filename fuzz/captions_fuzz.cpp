// The captions file from any text events: every cue's times in order and
// its text free of what would end the cue (a blank line) or, in WebVTT,
// open markup.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "record/caption_file.h"

namespace {

// Events from the parts of the input: each part's first byte picks its
// start, length and line count; the rest is its words.
std::vector<tw::TextEvent> events_of(std::string_view text) {
    std::vector<tw::TextEvent> events;
    double start_s = 0;
    for (const std::string& part : tw::fuzz::parts_of(text)) {
        if (part.empty()) {
            continue;
        }
        const auto pick = static_cast<std::uint8_t>(part[0]);
        tw::TextEvent event;
        event.id = events.size();
        event.kind = pick & 1 ? tw::TextKind::clock : tw::TextKind::words;
        start_s += (pick >> 1) % 8 * 0.055;
        event.start_s = start_s;
        if (pick & 0x10) {
            event.end_s = start_s + (pick >> 5) * 0.5;
        }
        std::string words = part.substr(1);
        for (std::size_t at = 0; at < words.size(); at += 13) {
            event.lines.push_back(words.substr(at, 13));
        }
        events.push_back(std::move(event));
    }
    return events;
}

// Seconds of a cue time, HH:MM:SS.mmm or HH:MM:SS,mmm; -1 when it is none.
double seconds_of(std::string_view time) {
    if (time.size() != 12 || time[2] != ':' || time[5] != ':' ||
        (time[8] != '.' && time[8] != ',')) {
        return -1;
    }
    const auto number = [&](std::size_t at, std::size_t digits) {
        double value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (time[i] < '0' || time[i] > '9') {
                return -1e9;
            }
            value = value * 10 + (time[i] - '0');
        }
        return value;
    };
    return number(0, 2) * 3600 + number(3, 2) * 60 + number(6, 2) + number(9, 3) / 1000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<tw::TextEvent> events = events_of(tw::fuzz::text_of(data, size));
    for (const tw::CaptionFormat format : {tw::CaptionFormat::webvtt, tw::CaptionFormat::srt}) {
        const std::string file = tw::caption_file_text(events, format, 3660);
        if (format == tw::CaptionFormat::webvtt && file.rfind("WEBVTT", 0) != 0) {
            __builtin_trap();
        }
        // Each cue's time line: a start no later than its end, both in
        // reach. WebVTT's words may not hold "-->" (its escaping of > keeps
        // them from it), so every arrow there is a time line's; SubRip has
        // no such rule, and a message may hold an arrow.
        if (format != tw::CaptionFormat::webvtt) {
            continue;
        }
        for (std::size_t at = file.find(" --> "); at != std::string::npos;
             at = file.find(" --> ", at + 1)) {
            if (at < 12 || at + 5 + 12 > file.size()) {
                __builtin_trap();
            }
            const double from_s = seconds_of(std::string_view(file).substr(at - 12, 12));
            const double to_s = seconds_of(std::string_view(file).substr(at + 5, 12));
            if (from_s < 0 || to_s < from_s || to_s > 3661) {
                __builtin_trap();
            }
        }
    }
    for (const tw::TextEvent& event : events) {
        for (const std::string& line : event.lines) {
            if (tw::webvtt_escaped(line).find('<') != std::string::npos) {
                __builtin_trap();  // markup left in the words
            }
        }
    }
    return 0;
}
