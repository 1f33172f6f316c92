// The show's words as a subtitle file: WebVTT or SubRip cues as
// caption_cues.h cuts them, each placed where the picture has no words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/caption_cues.h"
#include "platform/text_events.h"

namespace tw {

enum class CaptionFormat { webvtt, srt };

// By the file name's extension (.vtt or .srt, in any case).
std::optional<CaptionFormat> caption_format_for(const std::string& path);

// A cue's text for WebVTT, which reads &, < and > as markup.
std::string webvtt_escaped(const std::string& text);

// A cue time: HH:MM:SS.mmm (WebVTT) or HH:MM:SS,mmm (SubRip).
std::string cue_time(double time_s, CaptionFormat format);

// A cue's text for SubRip, whose players read <b>, {\an8} and \N as tags.
std::string srt_safe(const std::string& text);
// How far inside its free band a cue is put, as a fraction of the height.
inline constexpr double kCueEdgeMargin = 0.02;
// Where the cue goes: WebVTT's settings ("line:2%"; none at the bottom),
// SubRip's tag before the first line ("{\an8}" at the top), which is the
// override an ASS event takes as it is.
std::string webvtt_settings(const CuePlace& place);
std::string srt_position_tag(const CuePlace& place);

// The whole file, its times counted from from_s (the start of the
// recording it goes with). What still stands lasts to end_s.
std::string caption_file_text(const std::vector<TextEvent>& events, CaptionFormat format,
                              double end_s, double from_s = 0);

}  // namespace tw
