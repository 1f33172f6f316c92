/*
 * Builds the whole text of a subtitle file from a list of text events, leaving the writing to its
 * caller. The format, which can be picked from a path's ending, decides the header, the cue
 * numbers, the decimal mark in the times and whether markup characters are escaped. No state is
 * kept between calls, so the same events, format and end time give the same text.
 */
#include "record/caption_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"

namespace tw {
namespace {

// Only ASCII letters change, whatever the locale; the bytes of UTF-8 characters pass through
// untouched.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

}  // namespace

std::string webvtt_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<CaptionFormat> caption_format_for(const std::string& path) {
    const std::string name = lower(path);
    if (name.ends_with(".vtt")) {
        return CaptionFormat::webvtt;
    }
    if (name.ends_with(".srt")) {
        return CaptionFormat::srt;
    }
    return std::nullopt;
}

std::string cue_time(double time_s, CaptionFormat format) {
    // Rounded once, before the split into fields, so that a carry reaches them all: 59.9996 s is
    // 60000 ms and gives 00:01:00.000. Negative times count as zero.
    const auto ms = static_cast<long long>(std::llround(std::max(time_s, 0.0) * 1000));
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, format == CaptionFormat::webvtt ? '.' : ',', ms % 1000);
    return text;
}

std::string caption_file_text(const std::vector<TextEvent>& events, CaptionFormat format,
                              double end_s) {
    std::string out = format == CaptionFormat::webvtt ? "WEBVTT\n\n" : "";
    int number = 0;
    for (const TextEvent& event : events) {
        const std::string start = cue_time(event.start_s, format);
        // What the show leaves standing lasts to its end, and at least a tick
        // when it came at the very end (the quit ending's text).
        const std::string end =
            cue_time(event.end_s.value_or(std::max(end_s, event.start_s + kTickSeconds)), format);
        // Compared as written, after rounding, so a cue whose two times fall on the same
        // millisecond is dropped too. Zero padding makes text order equal time order below 100
        // hours.
        if (event.kind == TextKind::clock || end <= start) {
            continue;
        }
        if (format == CaptionFormat::srt) {
            // Counted only for cues that are written, so skipped events leave no gaps.
            out += std::to_string(++number) + "\n";
        }
        out += start + " --> " + end + "\n";
        for (const std::string& line : event.lines) {
            out += (format == CaptionFormat::webvtt ? webvtt_escaped(line) : line) + "\n";
        }
        out += "\n";
    }
    return out;
}

}  // namespace tw
