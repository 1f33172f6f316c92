// The recording's sound: the speaker's samples, placed on the show's clock
// and cut into the encoder's frames, encoded on a thread of their own
// (av_sound_thread.h), and written to the muxer where an encoder in line
// would have written them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "record/av_codec.h"
#include "record/av_sound_thread.h"
#include "record/recorder.h"

namespace tw {

class SoundTrack {
public:
    // Adds the stream to the muxer, before its header is written.
    SoundTrack(AVFormatContext* muxer, const RecordOptions& options, PacketWriter write);
    ~SoundTrack();
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;

    // Samples that start at show time start_s; any before the recording's
    // start are left out.
    void take(double start_s, std::span<const std::int16_t> samples);
    // Whole frames up to show time time_s to the encoder.
    void send_until(double time_s);
    // The encoded packets so far into the file; all_sent: those of every
    // frame sent, which an encoder in line would have written by now.
    void write_packets(bool all_sent = false);
    // The rest, up to end_s, encoded and written.
    void finish(double end_s);

private:
    void send_frame(int count);

    AVFormatContext* muxer_;
    RecordOptions options_;
    PacketWriter write_;
    CodecContextPtr codec_;
    AVStream* stream_ = nullptr;
    FramePtr frame_;
    int frame_samples_ = 1024;
    bool small_last_frame_ = true;    // the last frame may be shorter
    std::deque<std::int16_t> ahead_;  // samples from sent_ on, not yet encoded
    std::int64_t sent_ = 0;
    std::unique_ptr<SoundEncoderThread> thread_;  // gone before codec_
};

}  // namespace tw
