// --record from the outside: the program records the title and the first
// minute with PNG shots on the way, and the files are read back with
// FFmpeg's decoders. The pictures must match the shots scaled the same way,
// every stream must last as long as the show time recorded, and the
// Ctrl+F1 tune must sound its three notes at their times.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/crt_look.h"
#include "frontends/sharp_scaler.h"
#include "indexed_png.h"
#include "platform/clock.h"
#include "program_runner.h"
#include "sound_fixture.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

constexpr double kRecorded_s = 60;
constexpr double kTune_s = 30;  // Ctrl+F1: the three-note tune
// In mid-pulse, at its end, and in the fade of the lower pictures.
const double kShotTimes_s[] = {5, 10, 15.5};
constexpr PixelSize kSize{1280, 960};

// A picture of 8-bit RGB, row after row.
struct Rgb {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> bytes;
};

// An indexed PNG shot, scaled as the recorder scales the screen.
// line_repeat: each row of the shot shown that many times first, as the
// window shows the text screen. crt: drawn with the CRT look instead.
Rgb scaled_shot(const fs::path& path, ScaleFilter filter, int line_repeat = 1, bool crt = false) {
    Rgb out;
    const std::optional<test::IndexedPng> shot = test::read_indexed_png(path);
    if (!shot) {
        return out;
    }
    const int w = shot->width;
    const int h = shot->height;
    const std::vector<std::uint8_t>& indices = shot->indices;
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t e = 0; e < shot->palette.size() && e < colours.size(); ++e) {
        const test::PaletteColour& c = shot->palette[e];
        colours[e] = 0xFF000000u | c.red << 16 | c.green << 8 | c.blue;
    }

    std::vector<std::uint8_t> rows;
    for (int y = 0; y < h; ++y) {
        for (int r = 0; r < line_repeat; ++r) {
            rows.insert(rows.end(), indices.begin() + static_cast<std::ptrdiff_t>(y) * w,
                        indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * w);
        }
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kSize.w) * kSize.h);
    if (crt) {
        CrtPicture({w, h * line_repeat}, kSize).draw(rows, colours, pixels.data(), kSize.w);
    } else {
        SharpScaler({w, h * line_repeat}, kSize, filter)
            .draw(rows, colours, pixels.data(), kSize.w);
    }
    out = {kSize.w, kSize.h, {}};
    for (const std::uint32_t p : pixels) {
        out.bytes.push_back((p >> 16) & 0xFF);
        out.bytes.push_back((p >> 8) & 0xFF);
        out.bytes.push_back(p & 0xFF);
    }
    return out;
}

// A picture in 8-bit YCbCr 4:2:0 (BT.709, limited range): three planes.
struct Yuv420 {
    std::vector<std::uint8_t> planes[3];
};

// The expected picture as an encoder is handed it, converted by libswscale.
Yuv420 to_yuv420(const Rgb& rgb) {
    Yuv420 out;
    out.planes[0].resize(static_cast<std::size_t>(rgb.w) * rgb.h);
    out.planes[1].resize(static_cast<std::size_t>(rgb.w / 2) * (rgb.h / 2));
    out.planes[2].resize(out.planes[1].size());
    SwsContext* sws =
        sws_getContext(rgb.w, rgb.h, AV_PIX_FMT_RGB24, rgb.w, rgb.h, AV_PIX_FMT_YUV420P,
                       SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    const std::uint8_t* in[1] = {rgb.bytes.data()};
    const int in_strides[1] = {rgb.w * 3};
    std::uint8_t* planes[3] = {out.planes[0].data(), out.planes[1].data(), out.planes[2].data()};
    const int strides[3] = {rgb.w, rgb.w / 2, rgb.w / 2};
    sws_scale(sws, in, in_strides, 0, rgb.h, planes, strides);
    sws_freeContext(sws);
    return out;
}

Yuv420 yuv420_of(const AVFrame& frame) {
    Yuv420 out;
    if (frame.format != AV_PIX_FMT_YUV420P) {
        ADD_FAILURE() << "pixel format " << frame.format;
        return out;
    }
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? frame.width : frame.width / 2;
        const int h = p == 0 ? frame.height : frame.height / 2;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row =
                frame.data[p] + static_cast<std::ptrdiff_t>(y) * frame.linesize[p];
            out.planes[p].insert(out.planes[p].end(), row, row + w);
        }
    }
    return out;
}

// Over all three planes, as FFmpeg's psnr filter reports it.
double psnr_db(const Yuv420& a, const Yuv420& b) {
    double sum = 0;
    std::size_t count = 0;
    for (int p = 0; p < 3; ++p) {
        for (std::size_t i = 0; i < a.planes[p].size() && i < b.planes[p].size(); ++i) {
            const double d = static_cast<double>(a.planes[p][i]) - b.planes[p][i];
            sum += d * d;
        }
        count += a.planes[p].size();
    }
    const double mse = sum / static_cast<double>(count);
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A recording as its decoders give it back.
struct Decoded {
    // By show time asked for: the picture shown then.
    std::map<double, std::shared_ptr<AVFrame>> frames;
    std::vector<double> stream_lengths_s;  // one per stream
    std::vector<std::int16_t> samples;     // the sound, 48 kHz mono
    int rate_hz = 0;
    double last_frame_s = -1;  // when the last picture begins
};

double stream_length_s(AVFormatContext* format, AVStream* stream, double packets_end_s) {
    if (stream->duration != AV_NOPTS_VALUE) {
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    }
    // Matroska keeps each track's length as a tag, HH:MM:SS.fraction.
    if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0)) {
        int h = 0;
        int m = 0;
        double s = 0;
        if (std::sscanf(tag->value, "%d:%d:%lf", &h, &m, &s) == 3) {
            return h * 3600.0 + m * 60.0 + s;
        }
    }
    (void)format;
    return packets_end_s;
}

std::shared_ptr<AVFrame> clone(const AVFrame* frame) {
    return {av_frame_clone(frame), [](AVFrame* f) { av_frame_free(&f); }};
}

// A GIF's frame as RGB: its colours exactly.
Rgb to_rgb(const AVFrame* frame) {
    Rgb out{frame->width, frame->height, {}};
    out.bytes.resize(static_cast<std::size_t>(frame->width) * frame->height * 3);
    SwsContext* sws = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    std::uint8_t* planes[1] = {out.bytes.data()};
    const int strides[1] = {frame->width * 3};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    return out;
}

void append_samples(const AVFrame* frame, std::vector<std::int16_t>& samples) {
    for (int i = 0; i < frame->nb_samples; ++i) {
        float v = 0;
        switch (frame->format) {
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                v = reinterpret_cast<const std::int16_t*>(frame->data[0])[i] / 32768.0f;
                break;
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_FLTP:
                v = reinterpret_cast<const float*>(frame->data[0])[i];
                break;
            case AV_SAMPLE_FMT_S32:
            case AV_SAMPLE_FMT_S32P:
                v = static_cast<float>(reinterpret_cast<const std::int32_t*>(frame->data[0])[i] /
                                       2147483648.0);
                break;
            default:
                ADD_FAILURE() << "sample format " << frame->format;
                return;
        }
        samples.push_back(
            static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
    }
}

// Decodes every stream; keeps the picture shown at each of `at_s`.
Decoded decode(const fs::path& path, const std::vector<double>& at_s) {
    Decoded out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    avformat_find_stream_info(format, nullptr);
    std::vector<AVCodecContext*> codecs(format->nb_streams, nullptr);
    std::vector<double> packets_end_s(format->nb_streams, 0);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            continue;  // the words: subtitle_tests.cpp
        }
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        codecs[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(codecs[i], par);
        avcodec_open2(codecs[i], codec, nullptr);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            out.rate_hz = par->sample_rate;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The frame before the one being decoded, and when it started.
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> previous(av_frame_alloc(),
                                                          [](AVFrame* f) { av_frame_free(&f); });
    double previous_s = -1;
    auto take_frames = [&](unsigned index) {
        AVStream* stream = format->streams[index];
        while (avcodec_receive_frame(codecs[index], frame) == 0) {
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                append_samples(frame, out.samples);
                continue;
            }
            const double t = frame->best_effort_timestamp * av_q2d(stream->time_base);
            for (const double want : at_s) {
                if (previous_s >= 0 && previous_s <= want && want < t) {
                    out.frames[want] = clone(previous.get());
                }
            }
            av_frame_unref(previous.get());
            av_frame_move_ref(previous.get(), frame);
            previous_s = t;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        if (codecs[index] == nullptr) {
            av_packet_unref(packet);
            continue;
        }
        const AVStream* stream = format->streams[index];
        packets_end_s[index] =
            std::max(packets_end_s[index], static_cast<double>(packet->pts + packet->duration) *
                                               av_q2d(stream->time_base));
        avcodec_send_packet(codecs[index], packet);
        av_packet_unref(packet);
        take_frames(index);
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (codecs[i] == nullptr) {
            continue;
        }
        avcodec_send_packet(codecs[i], nullptr);
        take_frames(i);
        out.stream_lengths_s.push_back(
            stream_length_s(format, format->streams[i], packets_end_s[i]));
    }
    for (const double want : at_s) {
        if (previous_s >= 0 && previous_s <= want && !out.frames.count(want)) {
            out.frames[want] = clone(previous.get());
        }
    }
    out.last_frame_s = previous_s;
    for (AVCodecContext*& c : codecs) {
        avcodec_free_context(&c);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return out;
}

// The show time whose picture a shot at t_s holds: the shot is taken as
// the clock reaches the tick, before the show draws at it, so it shows the
// picture of the tick before. Late in that tick: a file at a constant rate
// has a frame there from that tick, and a GIF's change has come by then.
double shown_at_s(double shot_s) {
    const double tick = std::ceil(shot_s / kTickSeconds - 1e-9);
    // Two statements: a compiler may not fuse them into one rounding here
    // and not there, and the time is a key that must come out the same.
    const double tick_end_s = tick * kTickSeconds;
    return tick_end_s - 0.001;
}

class Recording : public testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        dir_ = new fs::path(fs::path(testing::TempDir()) /
                            ("thornwhistle_record_" + std::to_string(::getpid())));
        fs::create_directories(*dir_);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }

    // Records the first minute to record.EXT with the shots beside it, on
    // the given clock.
    static fs::path record(const std::string& ext, const std::string& clock = "--fast",
                           double to_s = kRecorded_s) {
        const fs::path file = *dir_ / ("record" + ext);
        std::string options = "--video=none " + clock + " --start-time=12:00:00 --record='" +
                              file.string() + "' --record-to=" + std::to_string(to_s) +
                              " --keys='" + std::to_string(kTune_s) + " ctrl+f1'";
        for (const double t : kShotTimes_s) {
            options += " --shot=" + std::to_string(t) + ":'" + shot_path(ext, t).string() + "'";
        }
        const test::ProgramRun run = test::run_program(options);
        EXPECT_EQ(run.status, 0) << run.command;
        return file;
    }

public:
    static fs::path shot_path(const std::string& ext, double t) {
        return *dir_ / ("shot" + ext + std::to_string(t) + ".png");
    }
    static Decoded decoded(const std::string& ext, const std::string& clock = "--fast",
                           double to_s = kRecorded_s) {
        std::vector<double> at;
        for (const double t : kShotTimes_s) {
            at.push_back(shown_at_s(t));
        }
        return decode(record(ext, clock, to_s), at);
    }

protected:
    static fs::path* dir_;
};
fs::path* Recording::dir_ = nullptr;

void expect_lengths(const Decoded& d, std::size_t streams, double recorded_s = kRecorded_s) {
    ASSERT_EQ(d.stream_lengths_s.size(), streams);
    for (const double length_s : d.stream_lengths_s) {
        EXPECT_NEAR(length_s, recorded_s, kTickSeconds);
    }
}

// The tune's three notes, 0.5 s apart from a tick at or just after the key.
void expect_tune(const Decoded& d) {
    ASSERT_EQ(d.rate_hz, 48000);
    ASSERT_GT(d.samples.size(), static_cast<std::size_t>(kRecorded_s * 47000));
    int peak = 0;
    for (const std::int16_t v : d.samples) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    ASSERT_GT(peak, 1000);
    std::size_t first = 0;
    while (std::abs(d.samples[first]) < peak / 4) {
        ++first;
    }
    const double start_s = static_cast<double>(first) / d.rate_hz;
    EXPECT_GE(start_s, kTune_s - 0.01);
    EXPECT_LE(start_s, kTune_s + 3 * kTickSeconds);
    const double expected_hz[] = {1046.50, 1174.66, 1318.51};
    for (int n = 0; n < 3; ++n) {
        // The middle 0.3 s of each 0.4375 s note.
        const auto begin = first + static_cast<std::size_t>((0.5 * n + 0.07) * d.rate_hz);
        const auto end = begin + static_cast<std::size_t>(0.3 * d.rate_hz);
        EXPECT_NEAR(test::pitch_hz(d.samples, begin, end, d.rate_hz), expected_hz[n],
                    expected_hz[n] * 0.003)
            << "note " << n + 1;
    }
    // Silent before the tune and after it.
    for (const auto& [from_s, to_s] : {std::pair{0.0, kTune_s - 0.01}, {start_s + 1.6, 59.0}}) {
        int loudest = 0;
        for (auto i = static_cast<std::size_t>(from_s * d.rate_hz);
             i < static_cast<std::size_t>(to_s * d.rate_hz); ++i) {
            loudest = std::max(loudest, std::abs(static_cast<int>(d.samples[i])));
        }
        EXPECT_LT(loudest, peak / 50) << from_s << " to " << to_s << " s";
    }
}

void expect_shots(const Decoded& d, const std::string& ext) {
    for (const double t : kShotTimes_s) {
        SCOPED_TRACE("shot at " + std::to_string(t) + " s");
        const auto frame = d.frames.find(shown_at_s(t));
        ASSERT_NE(frame, d.frames.end());
        const Rgb expected = scaled_shot(Recording::shot_path(ext, t), ScaleFilter::sharp);
        EXPECT_GE(psnr_db(yuv420_of(*frame->second), to_yuv420(expected)), 40.0);
    }
}

TEST_P(Recording, VideoMatchesTheShotsAndTheClock) {
    const std::string ext = GetParam();
    const Decoded d = decoded(ext);
    expect_shots(d, ext);
    expect_lengths(d, 2);
    expect_tune(d);
}

// On the real clock (20 times as fast) the recording is made as the show
// plays, and it is the same show. Alt+7 then ends it, a second later.
TEST_F(Recording, OnTheRealClockToo) {
    // The quit key ends the run once the part is recorded. It is given more
    // than once: when the machine is busy, closing the file can take seconds
    // of show time, and a key that falls before the countdown is not read.
    const Decoded d =
        decoded(".mkv",
                "--speed=20 --keys='25 alt+7; 35 alt+7; 50 alt+7; 100 alt+7; 200 alt+7; "
                "400 alt+7; 800 alt+7'",
                20);
    expect_shots(d, ".mkv");
    expect_lengths(d, 2, 20);
}

INSTANTIATE_TEST_SUITE_P(VideoFormats, Recording, testing::Values(".webm", ".mp4"),
                         [](const auto& info) { return std::string(info.param + 1); });

class SoundRecording : public Recording {};

TEST_P(SoundRecording, HoldsTheTuneAtItsTime) {
    const Decoded d = decoded(GetParam());
    expect_lengths(d, 1);
    expect_tune(d);
}

INSTANTIATE_TEST_SUITE_P(SoundFormats, SoundRecording,
                         testing::Values(".flac", ".opus", ".ogg", ".wav"),
                         [](const auto& info) { return std::string(info.param + 1); });

class GifRecording : public Recording {};

class CrtRecording : public Recording {};

// With --crt each frame is the CRT look of the screen the shot holds, worked
// out at the recording's size, and plainly not the crisp scale.
TEST_F(CrtRecording, IsTheLookOfTheScreenAtItsSize) {
    const fs::path file = *dir_ / "crt.webm";
    const double times_s[] = {5, 10};
    std::string options = "--video=none --fast --mute --start-time=12:00:00 --crt --record='" +
                          file.string() + "' --record-to=12";
    std::vector<double> at;
    for (const double t : times_s) {
        options += " --shot=" + std::to_string(t) + ":'" + shot_path("crt", t).string() + "'";
        at.push_back(shown_at_s(t));
    }
    const test::ProgramRun run = test::run_program(options);
    ASSERT_EQ(run.status, 0) << run.command;
    const Decoded d = decode(file, at);
    for (const double t : times_s) {
        SCOPED_TRACE("shot at " + std::to_string(t) + " s");
        const auto frame = d.frames.find(shown_at_s(t));
        ASSERT_NE(frame, d.frames.end());
        const Yuv420 got = yuv420_of(*frame->second);
        const double look_db =
            psnr_db(got, to_yuv420(scaled_shot(shot_path("crt", t), ScaleFilter::sharp, 1, true)));
        const double crisp_db =
            psnr_db(got, to_yuv420(scaled_shot(shot_path("crt", t), ScaleFilter::sharp)));
        EXPECT_GE(look_db, 35.0);
        EXPECT_LT(crisp_db, look_db - 5.0);
    }
}

// A GIF's colours are the DAC's own: every pixel exactly a shot's pixel.
TEST_F(GifRecording, IsExactThroughThePalette) {
    const Decoded d = decoded(".gif");
    for (const double t : kShotTimes_s) {
        SCOPED_TRACE("shot at " + std::to_string(t) + " s");
        const auto frame = d.frames.find(shown_at_s(t));
        ASSERT_NE(frame, d.frames.end());
        const Rgb expected = scaled_shot(shot_path(".gif", t), ScaleFilter::nearest);
        const Rgb got = to_rgb(frame->second.get());
        ASSERT_EQ(got.bytes.size(), expected.bytes.size());
        EXPECT_TRUE(got.bytes == expected.bytes);
    }
    expect_lengths(d, 1);
}

// The quit ending: the recording ends on its text screen, as the window
// shows it (rows doubled), for a tick.
TEST_F(GifRecording, EndsOnTheQuitEndingsTextScreen) {
    const fs::path file = *dir_ / "quit.gif";
    const fs::path shot = *dir_ / "quit.png";
    const test::ProgramRun run = test::run_program(
        "--video=none --fast --start-time=12:00:00 --keys='30 alt+7' --record-from=29 --record='" +
        file.string() + "' --shot=end:'" + shot.string() + "'");
    ASSERT_EQ(run.status, 0) << run.command;
    const Decoded d = decode(file, {});
    ASSERT_EQ(d.stream_lengths_s.size(), 1u);
    const double end_s = d.stream_lengths_s[0];
    const Decoded last = decode(file, {end_s - kTickSeconds / 2});
    ASSERT_EQ(last.frames.size(), 1u);
    const Rgb got = to_rgb(last.frames.begin()->second.get());
    const Rgb expected = scaled_shot(shot, ScaleFilter::nearest, 2);
    EXPECT_TRUE(got.bytes == expected.bytes);
    // Before it, the countdown's picture.
    const Decoded before = decode(file, {end_s - 3 * kTickSeconds});
    ASSERT_EQ(before.frames.size(), 1u);
    EXPECT_FALSE(to_rgb(before.frames.begin()->second.get()).bytes == expected.bytes);
}

// A show left waiting for a key that no one will press (no --keys): the
// recording holds the finale's prompt and password for 5 s of show time
// after the wait begins, or up to --record-to when that comes first.
TEST_F(Recording, HoldsTheLastKeyWait) {
    struct Case {
        const char* name;
        const char* record_to;
        double held_s;  // how long the prompt stands in the file; 0: up to --record-to
    };
    const Case cases[] = {{"held", "", 5.0}, {"cut", " --record-to=3655", 0}};
    constexpr double kFrom_s = 3640;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = *dir_ / (std::string("wait_") + c.name + ".mp4");
        const fs::path shot = *dir_ / (std::string("wait_") + c.name + ".png");
        const test::ProgramRun run = test::run_program(
            "--video=none --fast --start-time=12:00:00 --record-from=" + std::to_string(kFrom_s) +
            c.record_to + " --record='" + file.string() + "' --shot=end:'" + shot.string() + "'");
        ASSERT_EQ(run.status, 0) << run.command;
        const Decoded d = decode(file, {});
        ASSERT_EQ(d.stream_lengths_s.size(), 2u);
        const double end_s = d.stream_lengths_s[0];
        if (c.held_s <= 0) {
            EXPECT_NEAR(end_s, 3655 - kFrom_s, kTickSeconds);
        }
        EXPECT_NEAR(d.stream_lengths_s[1], end_s, kTickSeconds);
        // The held picture is a frame of its own shortly before the end,
        // where a seek finds it.
        EXPECT_GE(d.last_frame_s, end_s - kTickSeconds);
        // The last picture is the one the show left: the prompt and the
        // password; it stands from the last change on, held_s before the end.
        const double changed_s = end_s - c.held_s;
        std::vector<double> at{end_s - kTickSeconds / 2};
        if (c.held_s > 0) {
            at.push_back(changed_s + kTickSeconds);
            at.push_back(changed_s - 2 * kTickSeconds);
        }
        const Decoded around = decode(file, at);
        ASSERT_EQ(around.frames.size(), at.size());
        const Yuv420 left = to_yuv420(scaled_shot(shot, ScaleFilter::sharp));
        EXPECT_GE(psnr_db(yuv420_of(*around.frames.at(end_s - kTickSeconds / 2)), left), 40.0);
        if (c.held_s > 0) {
            EXPECT_GE(psnr_db(yuv420_of(*around.frames.at(changed_s + kTickSeconds)), left), 40.0);
            EXPECT_LT(psnr_db(yuv420_of(*around.frames.at(changed_s - 2 * kTickSeconds)), left),
                      40.0);
        }
    }
}

}  // namespace
}  // namespace tw
