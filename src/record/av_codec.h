// What the recorder's muxer and its tracks share of FFmpeg's libraries: the
// owners of its objects, its error text, and an encoder by name. A libav
// call's failure goes up as AvFailure, which the recorder turns into a
// RecordError in the file's own words.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <functional>
#include <memory>
#include <string>

namespace tw {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct AvFailure {
    int code;
};
inline void av_check(int code) {
    if (code < 0) {
        throw AvFailure{code};
    }
}

std::string av_error_text(int code);

// The encoder named, for a stream of the muxer; throws RecordError (naming
// path) when libavcodec lacks it.
CodecContextPtr open_encoder(const char* name, const AVFormatContext* muxer,
                             const std::string& path);
// Opens it with its options; throws RecordError when it will not open.
void start_encoder(AVCodecContext* codec, AVDictionary** settings, const std::string& path);

// Where a track's packets go, in the codec's time base: the muxer.
using PacketWriter = std::function<void(AVPacket*, AVCodecContext*, AVStream*)>;

}  // namespace tw
