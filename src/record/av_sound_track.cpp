/*
 * Places mono samples by their show time in a queue, cuts that queue into frames for the encoder's
 * thread, and hands the resulting packets to the writer callback. The count of samples already
 * sent ties it together: it is the position of the queue's front and the next frame's timestamp.
 * Samples must be taken before sending passes their time, since what is missing goes out as
 * silence.
 */
#include "record/av_sound_track.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

#include "platform/speaker.h"

namespace tw {

constexpr AVRational kAudioTimeBase{1, kSampleRate_hz};

SoundTrack::SoundTrack(AVFormatContext* muxer, const RecordOptions& options, PacketWriter write)
    : muxer_(muxer), options_(options), write_(std::move(write)) {
    codec_ = open_encoder(options_.format->sound_encoder, muxer_, options_.path);
    AVCodecContext* c = codec_.get();
    const AVCodec* codec = c->codec;
    c->sample_rate = kSampleRate_hz;
    c->time_base = kAudioTimeBase;
    av_channel_layout_default(&c->ch_layout, 1);
    // 16-bit samples where the encoder takes them, else float.
    c->sample_fmt = codec->sample_fmts[0];
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16) {
            c->sample_fmt = *f;
        }
    }
    if (options_.format->sound_bit_rate > 0) {
        c->bit_rate = options_.format->sound_bit_rate;
    }
    start_encoder(c, nullptr, options_.path);
    // Otherwise the defaults stand: frames of 1024 samples, and a last one that may be shorter.
    if (c->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        frame_samples_ = c->frame_size;
        small_last_frame_ = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    }
    stream_ = avformat_new_stream(muxer_, nullptr);
    av_check(avcodec_parameters_from_context(stream_->codecpar, c));
    stream_->time_base = c->time_base;
    frame_.reset(av_frame_alloc());
    // Started last, because the codec is the thread's to use from here on.
    thread_ = std::make_unique<SoundEncoderThread>(c);
}

SoundTrack::~SoundTrack() {
    thread_.reset();
}

// Gaps are filled with zeros, and an overlapping block replaces what is still queued. With sent_
// at 1000, a block starting at sample 990 has first = -10: ten samples are dropped and the
// eleventh lands in ahead_[0].
void SoundTrack::take(double start_s, std::span<const std::int16_t> samples) {
    const std::int64_t first = std::llround((start_s - options_.from_s) * kSampleRate_hz) - sent_;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::int64_t at = first + static_cast<std::int64_t>(i);
        if (at < 0) {
            continue;  // before the recording starts
        }
        if (static_cast<std::size_t>(at) >= ahead_.size()) {
            ahead_.resize(at + 1, 0);
        }
        ahead_[at] = samples[i];
    }
}

void SoundTrack::send_until(double time_s) {
    if (options_.to_s) {
        time_s = std::min(time_s, *options_.to_s);
    }
    const std::int64_t target = std::llround((time_s - options_.from_s) * kSampleRate_hz);
    // With frames of 1024 and nothing sent, a target of 2500 sends two and leaves 452 samples for
    // later.
    while (target - sent_ >= frame_samples_) {
        send_frame(frame_samples_);
    }
}

void SoundTrack::send_frame(int count) {
    AVFrame* f = frame_.get();
    av_frame_unref(f);
    f->format = codec_->sample_fmt;
    f->nb_samples = count;
    f->sample_rate = kSampleRate_hz;
    av_channel_layout_copy(&f->ch_layout, &codec_->ch_layout);
    av_check(av_frame_get_buffer(f, 0));
    // One channel, so data[0] holds all samples whether the format is planar or packed.
    const bool s16 = codec_->sample_fmt == AV_SAMPLE_FMT_S16;
    for (int i = 0; i < count; ++i) {
        std::int16_t v = 0;
        if (!ahead_.empty()) {
            v = ahead_.front();
            ahead_.pop_front();
        }
        if (s16) {
            reinterpret_cast<std::int16_t*>(f->data[0])[i] = v;
        } else {
            reinterpret_cast<float*>(f->data[0])[i] = static_cast<float>(v) / 32768.0f;
        }
    }
    f->pts = sent_;
    sent_ += count;
    thread_->send(f);
}

void SoundTrack::write_packets(bool all_sent) {
    av_check(thread_->take([this](AVPacket* p) { write_(p, codec_.get(), stream_); }, all_sent));
}

void SoundTrack::finish(double end_s) {
    send_until(end_s);
    const std::int64_t target = std::llround((end_s - options_.from_s) * kSampleRate_hz);
    if (target > sent_) {
        // Else padded with silence: less than a frame over the end.
        send_frame(small_last_frame_ ? static_cast<int>(target - sent_) : frame_samples_);
    }
    // Must come before the packets are taken, so that take() waits for those the encoder held
    // back.
    thread_->finish();
    write_packets();
}

}  // namespace tw
