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

std::string srt_safe(const std::string& text) {
    // SubRip has no escapes of its own, and its players hand the text on to
    // an ASS renderer: a word joiner, which is not seen, after "<" keeps
    // "<b>" from being a tag and after a backslash keeps "\N" from being a
    // line break; braces, which would open an override block whatever they
    // hold, take the renderer's own escape.
    static constexpr char kWordJoiner[] = "\u2060";
    std::string out;
    for (const char c : text) {
        if (c == '{' || c == '}') {
            out += '\\';
        }
        out += c;
        if (c == '<' || c == '\\') {
            out += kWordJoiner;
        }
    }
    return out;
}

std::string webvtt_settings(const CuePlace& place) {
    // The bottom is where players put a cue unless told.
    if (place.band == CueBand::bottom) {
        return {};
    }
    const long percent = std::lround(100 * (place.from + kCueEdgeMargin));
    return "line:" + std::to_string(percent) + "%";
}

std::string srt_position_tag(const CuePlace& place) {
    switch (place.band) {
        case CueBand::top:
            return "{\\an8}";
        case CueBand::middle:
            return "{\\an5}";
        case CueBand::bottom:
            break;
    }
    return {};
}

std::string caption_file_text(const std::vector<TextEvent>& events, CaptionFormat format,
                              double end_s, double from_s) {
    std::string out = format == CaptionFormat::webvtt ? "WEBVTT\n\n" : "";
    int number = 0;
    for (const CaptionCue& cue : caption_cues(events, end_s)) {
        const std::string start = cue_time(cue.start_s - from_s, format);
        const std::string end = cue_time(cue.end_s - from_s, format);
        if (end <= start) {
            continue;  // before the recording began, or came and went at once
        }
        if (format == CaptionFormat::srt) {
            out += std::to_string(++number) + "\n";
        }
        out += start + " --> " + end;
        const std::string settings =
            format == CaptionFormat::webvtt ? webvtt_settings(cue.place) : std::string();
        out += (settings.empty() ? "" : " " + settings) + "\n";
        for (std::size_t i = 0; i < cue.lines.size(); ++i) {
            if (format == CaptionFormat::webvtt) {
                out += webvtt_escaped(cue.lines[i]);
            } else {
                out += (i == 0 ? srt_position_tag(cue.place) : "") + srt_safe(cue.lines[i]);
            }
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

}  // namespace tw
