// The show's words as a subtitle file: WebVTT or SubRip cues, one for each
// text event but the clock, from when its words appear to when they go.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text_events.h"

namespace tw {

enum class CaptionFormat { webvtt, srt };

// By the file name's extension (.vtt or .srt, in any case).
std::optional<CaptionFormat> caption_format_for(const std::string& path);

// A cue's text for WebVTT, which reads &, < and > as markup.
std::string webvtt_escaped(const std::string& text);

// A cue time: HH:MM:SS.mmm (WebVTT) or HH:MM:SS,mmm (SubRip).
std::string cue_time(double time_s, CaptionFormat format);

// The whole file. Events still standing end at end_s, and last a tick at
// least; those that came and went at one moment are left out.
std::string caption_file_text(const std::vector<TextEvent>& events, CaptionFormat format,
                              double end_s);

}  // namespace tw
