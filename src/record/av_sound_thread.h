// The sound's encoder on a thread of its own, so that the sound is encoded
// while the recorder converts and hands on the pictures. Frames go in in
// the order they are to be encoded; the packets come back in the encoder's
// order, for the recorder to write on its own thread (the muxer is not
// shared). The packets are the ones the encoder gives on any thread, and
// take(all_sent) lets the recorder write them at the very points where it
// wrote them when it encoded in line: the same file, byte for byte.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tw {

class SoundEncoderThread {
public:
    // The codec is opened, and used only by this thread until the object
    // is gone.
    explicit SoundEncoderThread(AVCodecContext* codec);
    // Stops the thread; frames not yet encoded are dropped.
    ~SoundEncoderThread();
    SoundEncoderThread(const SoundEncoderThread&) = delete;
    SoundEncoderThread& operator=(const SoundEncoderThread&) = delete;

    // Takes the frame's contents (the frame is left blank). Waits while
    // kQueuedFrames wait already, so that the sound never runs far behind.
    void send(AVFrame* frame);
    // No more frames: the encoder gives what it holds back.
    void finish();
    // Hands each packet encoded so far to write, in order; all_sent: first
    // waits for every frame sent so far to be encoded. After finish(), waits
    // for the last one. Returns the encoder's error (negative), or 0.
    int take(const std::function<void(AVPacket*)>& write, bool all_sent = false);

    static constexpr std::size_t kQueuedFrames = 64;
    // The thread wakes for this many frames at a time (or the last ones):
    // one wake a frame would cost more than some encoders' frames.
    static constexpr std::size_t kBatchFrames = 16;

private:
    struct FrameFree {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    struct PacketFree {
        void operator()(AVPacket* p) const { av_packet_free(&p); }
    };
    using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
    using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

    void run();
    // Encodes one frame (nullptr: the end) into packets_; false on an error.
    bool encode(const AVFrame* frame);

    AVCodecContext* codec_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FramePtr> frames_;
    std::deque<PacketPtr> packets_;
    std::uint64_t sent_ = 0;     // frames handed in
    std::uint64_t encoded_ = 0;  // of those, frames whose packets are in packets_
    bool hurry_ = false;         // the owner waits for every frame sent
    bool finishing_ = false;     // no frames after those queued
    bool stopping_ = false;      // the owner is going
    bool done_ = false;          // the thread has ended
    int error_ = 0;
    std::thread thread_;  // last: started once the rest is set up
};

}  // namespace tw
