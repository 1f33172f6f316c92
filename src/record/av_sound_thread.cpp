/*
 * Passes sound frames from an owner thread to a worker that encodes them in batches, and keeps the
 * packets until the owner collects them. One mutex guards both queues, the counters and the flags,
 * but the encoder itself runs outside it. A single condition variable serves waits on both sides,
 * so wakes go to all waiters. The owner sends frames, calls finish() after the last one, then
 * takes the remaining packets.
 */
#include "record/av_sound_thread.h"

namespace tw {

SoundEncoderThread::SoundEncoderThread(AVCodecContext* codec)
    : codec_(codec), thread_([this] { run(); }) {}

SoundEncoderThread::~SoundEncoderThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SoundEncoderThread::send(AVFrame* frame) {
    FramePtr copy(av_frame_alloc());
    av_frame_move_ref(copy.get(), frame);
    std::unique_lock lock(mutex_);
    // Once the thread has ended nothing empties the queue, so without done_ a full queue would
    // block here forever.
    changed_.wait(lock, [this] { return frames_.size() < kQueuedFrames || done_; });
    if (done_) {
        return;  // the error comes back through take()
    }
    frames_.push_back(std::move(copy));
    ++sent_;
    const bool batch_ready = frames_.size() >= kBatchFrames;
    lock.unlock();
    if (batch_ready) {
        changed_.notify_all();
    }
}

void SoundEncoderThread::finish() {
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
}

int SoundEncoderThread::take(const std::function<void(AVPacket*)>& write, bool all_sent) {
    std::deque<PacketPtr> ready;
    int error = 0;
    {
        std::unique_lock lock(mutex_);
        if (finishing_) {
            changed_.wait(lock, [this] { return done_; });
        } else if (all_sent && encoded_ < sent_) {
            // With 21 frames sent and 16 taken as a batch, the other 5 would wait for 11 more that
            // the blocked owner cannot send; hurry_ lets them go early.
            hurry_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return encoded_ == sent_ || done_; });
            hurry_ = false;
        }
        // Swapping under the lock lets write run without it, so a slow write doesn't hold up the
        // encoder.
        ready.swap(packets_);
        error = error_;
    }
    for (const PacketPtr& p : ready) {
        write(p.get());
    }
    return error;
}

void SoundEncoderThread::run() {
    for (;;) {
        std::deque<FramePtr> batch;
        bool last = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] {
                return stopping_ || finishing_ || frames_.size() >= kBatchFrames ||
                       (hurry_ && !frames_.empty());
            });
            if (stopping_) {
                break;
            }
            batch.swap(frames_);
            // finish() comes after the last send(): these are all there are.
            last = finishing_;
        }
        changed_.notify_all();  // room in the queue
        bool ok = true;
        for (const FramePtr& frame : batch) {
            // After a failure the rest of the batch is skipped and freed unencoded.
            ok = ok && encode(frame.get());
        }
        if (!ok) {
            break;
        }
        if (last) {
            encode(nullptr);  // what the encoder holds back
            break;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        // Reached on every way out of the loop, so that a waiting send() or take() is released.
        done_ = true;
    }
    changed_.notify_all();
}

bool SoundEncoderThread::encode(const AVFrame* frame) {
    std::deque<PacketPtr> packets;
    int code = avcodec_send_frame(codec_, frame);
    while (code >= 0) {
        PacketPtr packet(av_packet_alloc());
        code = avcodec_receive_packet(codec_, packet.get());
        if (code >= 0) {
            packets.push_back(std::move(packet));
        }
    }
    // Packets and count change under one lock: when encoded_ equals sent_, the packets are already
    // there to take.
    const std::lock_guard lock(mutex_);
    for (PacketPtr& p : packets) {
        packets_.push_back(std::move(p));
    }
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
        if (frame != nullptr && ++encoded_ == sent_) {
            changed_.notify_all();  // an owner that waits for all of them
        }
        return true;
    }
    error_ = code;
    return false;
}

}  // namespace tw
