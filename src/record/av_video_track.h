// The recording's picture: the display scaled crisp by the window's scaler
// into a canvas with bars around, converted where it changed, and encoded in
// the colours of the format's picture kind: at a constant rate, each frame
// the picture standing at its moment, or a frame only where the picture
// changed, on a grid of moments. Key frames come by show time, a still
// picture repeated for one when it is due, and the picture held at the end
// is a frame of its own shortly before the end, so that a seek finds it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "frontends/crt_look.h"
#include "frontends/sharp_scaler.h"
#include "platform/display.h"
#include "record/av_codec.h"
#include "record/av_repeat.h"
#include "record/gif_frames.h"
#include "record/recorder.h"

namespace tw {

class VideoTrack {
public:
    // Adds the stream to the muxer, before its header is written.
    VideoTrack(AVFormatContext* muxer, const RecordOptions& options, PacketWriter write);
    VideoTrack(const VideoTrack&) = delete;
    VideoTrack& operator=(const VideoTrack&) = delete;

    // The display at show time time_s: the picture before it is encoded,
    // to last until now, once this one differs.
    void picture(const Display& display, double time_s);
    // The picture standing at end_s lasts to it; then the encoder's rest.
    void finish(double end_s);

private:
    // Draws the display into the canvas; false when it looks as before.
    bool render(const Display& display);
    void convert_rows(int top, int bottom);
    // The pending picture, standing from start_s to end_s, as frames; the
    // last: the end is the recording's.
    void send(double start_s, double end_s, bool last = false);
    // The first moment of the grid at or after t_s.
    double grid_at_or_after(double t_s) const;
    std::int64_t pts_of(double t_s) const;
    // One frame at show time moment_s lasting to until_s; held: the
    // picture held at the end, kept even with nothing new.
    void emit(double moment_s, double until_s, bool held);
    void drain(const AVFrame* frame);
    // The repeats whose picture's packet is written, after it.
    void write_repeats();

    AVFormatContext* muxer_;
    RecordOptions options_;
    PacketWriter write_;
    bool paletted_ = false;
    CodecContextPtr codec_;  // opened for all but a GIF
    std::optional<GifFrames> gif_;
    AVStream* stream_ = nullptr;
    FramePtr frame_;  // the pending picture, converted
    PacketPtr packet_;
    PixelRect rect_{};
    std::optional<SharpScaler> graphics_scaler_;
    std::optional<SharpScaler> text_scaler_;
    // With --crt, in place of the scalers (a palette cannot hold the look).
    std::optional<CrtPicture> graphics_look_;
    std::optional<CrtPicture> text_look_;
    std::vector<std::uint32_t> canvas_;  // the whole frame, bars included
    std::vector<std::uint8_t> text_picture_;
    DisplayMode drawn_mode_ = DisplayMode::text;
    bool drawn_any_ = false;
    DacTable drawn_dac_{};
    bool palette_changed_ = false;
    int dirty_top_ = 0;  // canvas rows not yet converted into frame_
    int dirty_bottom_ = -1;
    std::optional<std::uint64_t> seen_version_;
    std::optional<DisplayMode> seen_mode_;
    std::optional<double> pending_s_;  // show time of the pending picture
    bool every_frame_ = false;         // a constant rate
    double period_s_ = 0;              // between the grid's moments
    double grid_origin_s_ = 0;
    bool key_frames_ = true;
    double next_key_s_ = 0;  // a key frame is due at this show time
    std::optional<double> last_moment_s_;
    std::int64_t last_pts_ = -1;
    std::map<std::int64_t, std::int64_t> durations_;  // by pts, for the packets
    // Repeats of the picture before, made by us where the codec allows.
    std::unique_ptr<RepeatPackets> repeats_;
    bool fresh_ = false;  // the pending picture has gone to no frame yet
    struct Repeat {
        std::int64_t after_pts;  // the encoder's frame it repeats
        std::int64_t pts;
        std::int64_t duration;
    };
    std::deque<Repeat> queued_;
    std::int64_t encoded_pts_ = -1;  // the last frame given to the encoder
    std::int64_t written_pts_ = -1;  // and the last of its packets written
};

}  // namespace tw
