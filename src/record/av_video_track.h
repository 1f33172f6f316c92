// The recording's picture: the display scaled crisp by the window's scaler
// into a canvas with bars around, converted where it changed, and encoded at
// its show times (a variable frame rate, a frame only where the picture
// changed), in the colours of the format's picture kind.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "frontends/crt_look.h"
#include "frontends/sharp_scaler.h"
#include "platform/display.h"
#include "record/av_codec.h"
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
    void send(double start_s, double end_s);
    void drain(const AVFrame* frame);

    AVFormatContext* muxer_;
    RecordOptions options_;
    PacketWriter write_;
    bool paletted_ = false;
    CodecContextPtr codec_;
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
    std::int64_t last_pts_ = -1;
    std::map<std::int64_t, std::int64_t> durations_;  // by pts, for the packets
};

}  // namespace tw
