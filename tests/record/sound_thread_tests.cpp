// The recorder's sound thread gives the packets that the encoder gives when
// it is called in line: the same bytes, times and durations, in order, and
// by the same frame when the recorder asks for all of them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "record/av_sound_thread.h"

namespace tw {
namespace {

struct Packet {
    std::vector<std::uint8_t> bytes;
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    bool operator==(const Packet&) const = default;
};

AVCodecContext* open_sound_encoder(const char* name) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = 48000;
    c->time_base = {1, 48000};
    av_channel_layout_default(&c->ch_layout, 1);
    c->sample_fmt = codec->sample_fmts[0];
    c->bit_rate = 64000;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
    }
    return c;
}

// A rising tone with silences, the speaker's kind of sound, frame by frame.
template <typename Encode>
void encode_tone(AVCodecContext* c, Encode encode) {
    const int samples = c->frame_size > 0 ? c->frame_size : 1024;
    AVFrame* f = av_frame_alloc();
    for (int n = 0; n < 400; ++n) {
        f->format = c->sample_fmt;
        f->nb_samples = samples;
        f->sample_rate = c->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
        ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
        for (int i = 0; i < samples; ++i) {
            const double t = static_cast<double>(n * samples + i) / c->sample_rate;
            const double v = (n / 50) % 2 == 0 ? 0.5 * std::sin(2 * M_PI * (400 + 100 * t) * t) : 0;
            if (c->sample_fmt == AV_SAMPLE_FMT_S16) {
                reinterpret_cast<std::int16_t*>(f->data[0])[i] =
                    static_cast<std::int16_t>(std::lround(v * 32767));
            } else {
                reinterpret_cast<float*>(f->data[0])[i] = static_cast<float>(v);
            }
        }
        f->pts = static_cast<std::int64_t>(n) * samples;
        encode(f);
        av_frame_unref(f);
    }
    av_frame_free(&f);
}

Packet copy(const AVPacket* p) {
    return {{p->data, p->data + p->size}, p->pts, p->duration};
}

// Packets grouped by the frame after which they came out (the last group:
// after the end).
using Groups = std::vector<std::vector<Packet>>;

Groups encoded_in_line(const char* name) {
    Groups groups;
    AVCodecContext* c = open_sound_encoder(name);
    if (c == nullptr) {
        ADD_FAILURE() << "no " << name;
        return groups;
    }
    AVPacket* packet = av_packet_alloc();
    auto receive = [&] {
        groups.emplace_back();
        while (avcodec_receive_packet(c, packet) == 0) {
            groups.back().push_back(copy(packet));
            av_packet_unref(packet);
        }
    };
    encode_tone(c, [&](AVFrame* f) {
        EXPECT_EQ(avcodec_send_frame(c, f), 0);
        receive();
    });
    avcodec_send_frame(c, nullptr);
    receive();
    av_packet_free(&packet);
    avcodec_free_context(&c);
    return groups;
}

// all_sent: the recorder's take before a picture's packet, which must give
// what the encoder in line had given by then.
Groups encoded_on_thread(const char* name, bool all_sent) {
    Groups groups;
    AVCodecContext* c = open_sound_encoder(name);
    if (c == nullptr) {
        ADD_FAILURE() << "no " << name;
        return groups;
    }
    {
        SoundEncoderThread thread(c);
        const auto take = [&](AVPacket* p) { groups.back().push_back(copy(p)); };
        encode_tone(c, [&](AVFrame* f) {
            thread.send(f);
            groups.emplace_back();
            EXPECT_EQ(thread.take(take, all_sent), 0);
        });
        thread.finish();
        groups.emplace_back();
        EXPECT_EQ(thread.take(take), 0);
    }
    avcodec_free_context(&c);
    return groups;
}

std::vector<Packet> flat(const Groups& groups) {
    std::vector<Packet> all;
    for (const auto& g : groups) {
        all.insert(all.end(), g.begin(), g.end());
    }
    return all;
}

TEST(SoundEncoderThread, GivesTheEncodersOwnPacketsAtTheSamePoints) {
    for (const char* name : {"aac", "libopus", "libvorbis", "flac"}) {
        SCOPED_TRACE(name);
        const Groups expected = encoded_in_line(name);
        EXPECT_GT(flat(expected).size(), 50u);
        // Taken when asked for every frame sent: packet for packet at the
        // same frame as in line.
        EXPECT_TRUE(encoded_on_thread(name, true) == expected);
        // Taken as they come: the same packets in the same order.
        EXPECT_TRUE(flat(encoded_on_thread(name, false)) == flat(expected));
    }
}

// Stopped half way (a recording that fails), the thread ends without
// waiting for frames that will not come.
TEST(SoundEncoderThread, StopsWhenLeftHalfWay) {
    AVCodecContext* c = open_sound_encoder("libopus");
    ASSERT_NE(c, nullptr);
    // Left with frames still queued, the thread ends with its owner. The
    // owner is a plain thread, not std::async, whose future would wait in
    // its destructor: a hang is let go and fails here at the deadline.
    std::promise<void> ended;
    std::future<void> left = ended.get_future();
    std::thread owner([c, ended = std::move(ended)]() mutable {
        try {
            {
                SoundEncoderThread thread(c);
                int sent = 0;
                encode_tone(c, [&](AVFrame* f) {
                    if (sent++ < 10) {
                        thread.send(f);
                    }
                });
            }
            ended.set_value();
        } catch (...) {
            ended.set_exception(std::current_exception());
        }
    });
    const std::future_status status = left.wait_for(std::chrono::seconds(10));
    if (status != std::future_status::ready) {
        owner.detach();  // still using the encoder, which is therefore not freed
    }
    ASSERT_EQ(status, std::future_status::ready) << "the encoder thread did not end with its owner";
    owner.join();
    left.get();
    avcodec_free_context(&c);
}

}  // namespace
}  // namespace tw
