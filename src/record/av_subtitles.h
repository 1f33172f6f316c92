// The recording's subtitles: the show's words (the text events, the clock
// left out) as a subtitle stream beside the picture: WebVTT cues in WebM,
// ASS events in Matroska (which its own tools read), mov_text samples in
// MP4.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <optional>
#include <string>
#include <vector>

#include "platform/caption_cues.h"
#include "platform/display.h"
#include "platform/text_events.h"
#include "record/record_format.h"

namespace tw {

class SubtitleTrack {
public:
    // Adds the stream to the muxer, before its header is written; the show
    // times from_s to to_s are recorded. Returns a negative AVERROR on
    // failure through `error`.
    SubtitleTrack(AVFormatContext* muxer, SubtitleKind kind, double from_s,
                  std::optional<double> to_s, int& error);
    ~SubtitleTrack();
    SubtitleTrack(const SubtitleTrack&) = delete;
    SubtitleTrack& operator=(const SubtitleTrack&) = delete;

    // The display at show time time_s. Cues (caption_cues.h) are written
    // once their end is known, and in Matroska one that lasts long is
    // written in pieces, so that the stream keeps up with the picture in the
    // file. Returns 0 or a negative AVERROR.
    int picture(const Display& display, double time_s);
    // Writes what still stands, ending at end_s. Before the trailer.
    int finish(double end_s);

private:
    int write(const std::vector<CaptionCue>& cues);
    int write_cue(const CaptionCue& cue);

    AVFormatContext* muxer_;
    SubtitleKind kind_;   // webvtt, ass or mov_text
    int read_order_ = 0;  // of the next ASS event
    double from_s_;
    std::optional<double> to_s_;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;
    TextEvents events_;
    CaptionCues cues_;
};

}  // namespace tw
