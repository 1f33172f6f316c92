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
    changed_.wait(lock, [this] { return frames_.size() < kQueuedFrames || done_; });
    if (done_) {
        return;  // the error comes back through take()
    }
    frames_.push_back(std::move(copy));
    lock.unlock();
    changed_.notify_all();
}

void SoundEncoderThread::finish() {
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
}

int SoundEncoderThread::take(const std::function<void(AVPacket*)>& write) {
    std::deque<PacketPtr> ready;
    int error = 0;
    {
        std::unique_lock lock(mutex_);
        if (finishing_) {
            changed_.wait(lock, [this] { return done_; });
        }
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
        FramePtr frame;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || finishing_ || !frames_.empty(); });
            if (stopping_) {
                break;
            }
            if (!frames_.empty()) {
                frame = std::move(frames_.front());
                frames_.pop_front();
            }
        }
        changed_.notify_all();  // room in the queue
        if (!encode(frame.get()) || frame == nullptr) {
            break;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

bool SoundEncoderThread::encode(const AVFrame* frame) {
    int code = avcodec_send_frame(codec_, frame);
    while (code >= 0) {
        PacketPtr packet(av_packet_alloc());
        code = avcodec_receive_packet(codec_, packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
            return true;
        }
        if (code >= 0) {
            const std::lock_guard lock(mutex_);
            packets_.push_back(std::move(packet));
        }
    }
    const std::lock_guard lock(mutex_);
    error_ = code;
    return false;
}

}  // namespace tw
