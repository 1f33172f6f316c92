// A picture shown again, as a packet of our own instead of a frame for the
// encoder: at a constant rate most frames repeat the one before, and an
// encoder spends nearly as long on a frame that changed nothing as on one
// that did. VP9 says "show the last frame again" in a byte; H.264 gets a
// picture whose macroblocks are all skipped, through a second picture
// parameter set of its own (the encoder's own numbering of its pictures
// moved on past ours).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <memory>
#include <vector>

namespace tw {

class RepeatPackets {
public:
    virtual ~RepeatPackets() = default;
    // Adds to the stream's parameters what the repeats refer to. Returns 0
    // or a negative AVERROR.
    virtual int prepare(AVCodecParameters* par) = 0;
    // Each packet of the encoder, in order, before it is written: what the
    // next repeat follows (and, for H.264, renumbered after ours).
    virtual int saw(AVPacket* packet) = 0;
    // A packet that shows the picture last written again.
    virtual std::vector<std::uint8_t> repeat() = 0;
};

// For the opened encoder's codec, or nullptr where we make none (the
// repeats then go to the encoder as frames).
std::unique_ptr<RepeatPackets> repeat_packets_for(const AVCodecContext* codec);

}  // namespace tw
