// The recorder through FFmpeg's libraries: the pictures scaled crisp by the
// window's scaler and encoded at their show times (a variable frame rate, a
// frame only where the picture changed), the speaker's samples on the same
// clock, encoded on a thread of their own. Written through OutputFile: under
// a temporary name beside the target that nobody can guess, renamed at the
// end, so that the target never holds half a file; and a write that a signal
// cuts short ends the recording.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "frontends/sharp_scaler.h"
#include "platform/clock.h"
#include "platform/speaker.h"
#include "record/av_sound_thread.h"
#include "record/av_subtitles.h"
#include "record/recorder.h"
#include "system/output_file.h"
#include "system/signals.h"

namespace tw {
namespace {

struct FormatSpec {
    RecordFormat format;
    const char* muxer;
    const char* video_encoder;  // nullptr: no picture
    const char* audio_encoder;  // nullptr: no sound
};

constexpr FormatSpec kSpecs[] = {
    {RecordFormat::mp4, "mp4", "libx264", "aac"},
    {RecordFormat::webm, "webm", "libvpx-vp9", "libopus"},
    {RecordFormat::mkv, "matroska", "libvpx-vp9", "libopus"},
    {RecordFormat::gif, "gif", "gif", nullptr},
    {RecordFormat::flac, "flac", nullptr, "flac"},
    {RecordFormat::opus, "opus", nullptr, "libopus"},
    {RecordFormat::ogg, "ogg", nullptr, "libvorbis"},
    {RecordFormat::wav, "wav", nullptr, "pcm_s16le"},
};

// A GIF's delays are in hundredths; the other containers take milliseconds.
constexpr AVRational kVideoTimeBase{1, 1000};
constexpr AVRational kGifTimeBase{1, 100};
constexpr AVRational kAudioTimeBase{1, kSampleRate_hz};

// The processors this process may run on, up to four: more threads than
// that buy little at this size, and each holds frames of its own.
int encoder_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus, 1, 4);
}

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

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

// The muxer's output: our file under FFmpeg's I/O. A failed write (a full
// disk, a signal) makes every later muxer call fail; OutputFile tells why.
constexpr int kIoBufferBytes = 1 << 16;

int write_to_file(void* opaque, std::uint8_t* bytes, int size) {
    auto* file = static_cast<OutputFile*>(opaque);
    if (!file->write({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)})) {
        return file->interrupted() ? AVERROR_EXIT : AVERROR(EIO);
    }
    return size;
}

std::int64_t seek_in_file(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<OutputFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        return AVERROR(ENOSYS);  // FFmpeg then asks for SEEK_END
    }
    const std::int64_t at = file->seek(offset, whence & ~AVSEEK_FORCE);
    return at >= 0 ? at : AVERROR(errno);
}

// FFmpeg's own waits give up once the show is to end.
int end_signalled(void*) {
    return signal_pending() ? 1 : 0;
}

// 8-bit RGB in limited-range BT.709 YCbCr (the files are tagged so), in
// 16.16 fixed point with the rounding half added.
inline std::uint8_t luma(std::uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF;
    const int g = (rgb >> 8) & 0xFF;
    const int b = rgb & 0xFF;
    return static_cast<std::uint8_t>(((16 << 16) + 32768 + 11966 * r + 40254 * g + 4064 * b) >> 16);
}
// Cb and Cr from the sums of four pixels' channels (a quarter of each
// weight), clamped since a sum's rounding can step just outside.
inline std::uint8_t chroma(int weight_r, int weight_g, int weight_b, int r4, int g4, int b4) {
    const int fixed = (128 << 16) + 32768 + weight_r * r4 + weight_g * g4 + weight_b * b4;
    return static_cast<std::uint8_t>(std::clamp(fixed >> 16, 0, 255));
}

class AvRecorder final : public Recorder {
public:
    explicit AvRecorder(const RecordOptions& options);
    ~AvRecorder() override;
    AvRecorder(const AvRecorder&) = delete;
    AvRecorder& operator=(const AvRecorder&) = delete;

    void picture(const Display& display, double time_s) override;
    void sound(double start_s, std::span<const std::int16_t> samples) override;
    void finish(double end_s) override;
    double recorded_s() const override { return recorded_s_; }

private:
    // Without the file renamed into place: no file left behind.
    void close_and_remove();
    [[noreturn]] void fail(int code) const;
    void check(int code) const {
        if (code < 0) {
            fail(code);
        }
    }
    CodecContextPtr open_encoder(const char* name);
    void open_video();
    void open_audio();
    void open_subtitles();
    // Draws the display into the canvas; false when it looks as before.
    bool render(const Display& display);
    void convert_rows(int top, int bottom);
    void send_video(double start_s, double end_s);
    void send_audio_until(double time_s);
    void send_audio_frame(int count);
    // The sound thread's packets so far into the file (after its finish, all);
    // all_sent: those of every sound frame sent, which an encoder in line
    // would have written by now.
    void write_sound_packets(bool all_sent = false);
    void write_packet(AVPacket* packet, AVCodecContext* codec, AVStream* stream);
    void drain_video(const AVFrame* frame);
    void close_file(double end_s);

    RecordOptions options_;
    const FormatSpec* spec_ = nullptr;
    std::optional<OutputFile> file_;
    AVFormatContext* muxer_ = nullptr;
    AVIOContext* io_ = nullptr;  // over file_
    bool done_ = false;
    double recorded_s_ = 0;

    // Picture.
    CodecContextPtr video_;
    AVStream* video_stream_ = nullptr;
    FramePtr video_frame_;  // the pending picture, converted
    PacketPtr packet_;
    PixelRect rect_{};
    std::optional<SharpScaler> graphics_scaler_;
    std::optional<SharpScaler> text_scaler_;
    std::vector<std::uint32_t> canvas_;  // the whole frame, bars included
    std::vector<std::uint8_t> text_picture_;
    DisplayMode drawn_mode_ = DisplayMode::text;
    bool drawn_any_ = false;
    DacTable drawn_dac_{};
    bool palette_changed_ = false;
    int dirty_top_ = 0;  // canvas rows not yet converted into video_frame_
    int dirty_bottom_ = -1;
    std::optional<std::uint64_t> seen_version_;
    std::optional<DisplayMode> seen_mode_;
    std::optional<double> pending_s_;  // show time of the pending picture
    std::int64_t last_video_pts_ = -1;
    std::map<std::int64_t, std::int64_t> durations_;  // by pts, for the packets

    // Sound.
    CodecContextPtr audio_;
    AVStream* audio_stream_ = nullptr;
    FramePtr audio_frame_;
    int audio_frame_samples_ = 1024;
    bool small_last_frame_ = true;    // the last frame may be shorter
    std::deque<std::int16_t> ahead_;  // samples from audio_sent_ on, not yet encoded
    std::int64_t audio_sent_ = 0;

    // The show's words, in the containers that carry subtitles.
    std::unique_ptr<SubtitleTrack> subtitles_;
    std::unique_ptr<SoundEncoderThread> sound_thread_;  // gone before audio_
};

AvRecorder::AvRecorder(const RecordOptions& options) : options_(options) {
    // Failures are reported once, by the program, in its own words.
    av_log_set_level(AV_LOG_QUIET);
    for (const FormatSpec& s : kSpecs) {
        if (s.format == options.format) {
            spec_ = &s;
        }
    }
    if (avformat_alloc_output_context2(&muxer_, nullptr, spec_->muxer, options_.path.c_str()) < 0 ||
        muxer_ == nullptr) {
        throw RecordError("cannot record " + options_.path + ": no " + spec_->muxer +
                          " writer in libavformat");
    }
    muxer_->interrupt_callback = {end_signalled, nullptr};
    try {
        packet_.reset(av_packet_alloc());
        if (spec_->video_encoder != nullptr) {
            open_video();
        }
        if (spec_->audio_encoder != nullptr) {
            open_audio();
        }
        open_subtitles();
        // A file (or a link to one) is written beside its target and renamed
        // over it; anything else that stands there (a pipe, /dev/stdout) is
        // written straight through, and cannot seek.
        file_.emplace(options_.path);
        if (!file_->ok()) {
            throw RecordError(file_->error());
        }
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
        io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, &*file_, nullptr, write_to_file,
                                 file_->seekable() ? seek_in_file : nullptr);
        if (io_ == nullptr) {
            av_free(buffer);
            throw RecordError("cannot record " + options_.path + ": out of memory");
        }
        io_->seekable = file_->seekable() ? AVIO_SEEKABLE_NORMAL : 0;
        muxer_->pb = io_;
        muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;
        check(avformat_write_header(muxer_, nullptr));
    } catch (const RecordError&) {
        close_and_remove();
        throw;
    }
}

AvRecorder::~AvRecorder() {
    sound_thread_.reset();
    close_and_remove();
}

void AvRecorder::open_subtitles() {
    SubtitleTrack::Kind kind = SubtitleTrack::Kind::webvtt;
    switch (options_.format) {
        case RecordFormat::mkv:
        case RecordFormat::webm:
            break;
        case RecordFormat::mp4:
            kind = SubtitleTrack::Kind::mov_text;
            break;
        default:
            return;
    }
    int error = 0;
    subtitles_ =
        std::make_unique<SubtitleTrack>(muxer_, kind, options_.from_s, options_.to_s, error);
    check(error);
}

void AvRecorder::close_and_remove() {
    if (muxer_ != nullptr) {
        avformat_free_context(muxer_);
        muxer_ = nullptr;
    }
    if (io_ != nullptr) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    file_.reset();  // removes the temporary file unless it was committed
}

void AvRecorder::fail(int code) const {
    if (file_ && !file_->ok()) {
        throw RecordError(file_->error());
    }
    throw RecordError("cannot write " + options_.path + ": " + av_error_text(code));
}

CodecContextPtr AvRecorder::open_encoder(const char* name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        throw RecordError("cannot record " + options_.path + ": no " + name +
                          " encoder in libavcodec");
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) {
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    return ctx;
}

void AvRecorder::open_video() {
    video_ = open_encoder(spec_->video_encoder);
    AVCodecContext* c = video_.get();
    const bool gif = options_.format == RecordFormat::gif;
    c->width = options_.size_px.w;
    c->height = options_.size_px.h;
    c->time_base = gif ? kGifTimeBase : kVideoTimeBase;
    c->sample_aspect_ratio = {1, 1};
    AVDictionary* settings = nullptr;
    if (gif) {
        c->pix_fmt = AV_PIX_FMT_PAL8;
    } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        // Most of the hour is a still picture with a clock on it: a key
        // frame every few hundred changes keeps seeking quick and costs
        // little.
        c->gop_size = 300;
        c->thread_count = encoder_threads();
    }
    if (options_.format == RecordFormat::mp4) {
        // No B-frames: packets in the order shown, so the last one's
        // duration is the last picture's, and the track ends on time.
        c->max_b_frames = 0;
        av_dict_set(&settings, "preset", "veryfast", 0);
        av_dict_set(&settings, "crf", "20", 0);
    } else if (!gif) {
        c->bit_rate = 0;
        av_dict_set(&settings, "crf", "32", 0);
        av_dict_set(&settings, "deadline", "realtime", 0);
        av_dict_set(&settings, "cpu-used", "8", 0);
        av_dict_set(&settings, "row-mt", "1", 0);
        av_dict_set(&settings, "tile-columns", "2", 0);
    }
    const int opened = avcodec_open2(c, c->codec, &settings);
    av_dict_free(&settings);
    if (opened < 0) {
        throw RecordError("cannot record " + options_.path + ": the " + spec_->video_encoder +
                          " encoder does not open (" + av_error_text(opened) + ")");
    }
    video_stream_ = avformat_new_stream(muxer_, nullptr);
    check(avcodec_parameters_from_context(video_stream_->codecpar, c));
    video_stream_->time_base = c->time_base;

    video_frame_.reset(av_frame_alloc());
    video_frame_->format = c->pix_fmt;
    video_frame_->width = c->width;
    video_frame_->height = c->height;
    check(av_frame_get_buffer(video_frame_.get(), 0));

    rect_ = picture_rect(options_.size_px);
    const ScaleFilter filter = gif ? ScaleFilter::nearest : ScaleFilter::sharp;
    graphics_scaler_.emplace(PixelSize{kScreenWidth, kScreenHeight}, PixelSize{rect_.w, rect_.h},
                             filter);
    text_scaler_.emplace(PixelSize{kTextPictureWidth, kTextPictureHeight * kTextShownLineRepeat},
                         PixelSize{rect_.w, rect_.h}, filter);
    canvas_.assign(static_cast<std::size_t>(c->width) * c->height, gif ? 0 : 0xFF000000u);
}

void AvRecorder::open_audio() {
    audio_ = open_encoder(spec_->audio_encoder);
    AVCodecContext* c = audio_.get();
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
    if (options_.format == RecordFormat::mp4) {
        c->bit_rate = 96000;
    } else if (options_.format == RecordFormat::webm || options_.format == RecordFormat::mkv ||
               options_.format == RecordFormat::opus) {
        c->bit_rate = 64000;
    } else if (options_.format == RecordFormat::ogg) {
        c->bit_rate = 96000;
    }
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0) {
        throw RecordError("cannot record " + options_.path + ": the " + spec_->audio_encoder +
                          " encoder does not open (" + av_error_text(opened) + ")");
    }
    if (c->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        audio_frame_samples_ = c->frame_size;
        small_last_frame_ = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    }
    audio_stream_ = avformat_new_stream(muxer_, nullptr);
    check(avcodec_parameters_from_context(audio_stream_->codecpar, c));
    audio_stream_->time_base = c->time_base;
    audio_frame_.reset(av_frame_alloc());
    sound_thread_ = std::make_unique<SoundEncoderThread>(c);
}

bool AvRecorder::render(const Display& display) {
    const bool gif = options_.format == RecordFormat::gif;
    const bool text = display.mode() == DisplayMode::text;
    SharpScaler& scaler = text ? *text_scaler_ : *graphics_scaler_;
    if (!drawn_any_ || display.mode() != drawn_mode_) {
        scaler.redraw_all();  // the other mode's picture is in the canvas
    }
    std::array<std::uint32_t, 256> colours{};
    const DacTable& dac = display.dac();
    for (int e = 0; e < 256; ++e) {
        colours[e] = gif ? static_cast<std::uint32_t>(e)
                         : 0xFF000000u | widen_component(dac[3 * e]) << 16 |
                               widen_component(dac[3 * e + 1]) << 8 |
                               widen_component(dac[3 * e + 2]);
    }
    std::span<const std::uint8_t> source(display.pixels());
    if (text) {
        // As the window shows it: rows doubled, light grey (entry 7) on black.
        text_picture_ = text_screen_picture(display, kTextShownLineRepeat);
        source = text_picture_;
    }
    const RowSpan drawn = scaler.draw(
        source, colours,
        canvas_.data() + static_cast<std::size_t>(rect_.y) * options_.size_px.w + rect_.x,
        options_.size_px.w);
    // A GIF's colours are its palette: a DAC change alone is a new frame.
    palette_changed_ = gif && (!drawn_any_ || dac != drawn_dac_);
    drawn_mode_ = display.mode();
    drawn_dac_ = dac;
    const bool first = !drawn_any_;
    drawn_any_ = true;
    if (first) {
        dirty_top_ = 0;
        dirty_bottom_ = options_.size_px.h - 1;
    } else if (!drawn.empty()) {
        dirty_top_ = std::min(dirty_top_, rect_.y + drawn.top);
        dirty_bottom_ = std::max(dirty_bottom_, rect_.y + drawn.bottom);
    }
    return first || !drawn.empty() || palette_changed_;
}

void AvRecorder::convert_rows(int top, int bottom) {
    check(av_frame_make_writable(video_frame_.get()));
    AVFrame* f = video_frame_.get();
    const int width = options_.size_px.w;
    if (options_.format == RecordFormat::gif) {
        auto* palette = reinterpret_cast<std::uint32_t*>(f->data[1]);
        std::array<std::uint8_t, 256> first_of_colour{};
        for (int e = 0; e < 256; ++e) {
            palette[e] = 0xFF000000u | widen_component(drawn_dac_[3 * e]) << 16 |
                         widen_component(drawn_dac_[3 * e + 1]) << 8 |
                         widen_component(drawn_dac_[3 * e + 2]);
            first_of_colour[e] =
                static_cast<std::uint8_t>(std::find(palette, palette + e, palette[e]) - palette);
        }
        // Libavcodec's GIF encoder (5.1) maps an entry that repeats an
        // earlier entry's colour to entry 0 when it writes a palette of its
        // own: each colour goes in as its first entry. That mapping changes
        // with the palette, so then every row goes in again.
        if (palette_changed_) {
            top = 0;
            bottom = options_.size_px.h - 1;
        }
        for (int y = top; y <= bottom; ++y) {
            const std::uint32_t* in = canvas_.data() + static_cast<std::size_t>(y) * width;
            std::uint8_t* out = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
            for (int x = 0; x < width; ++x) {
                out[x] = first_of_colour[in[x]];
            }
        }
        return;
    }
    // Whole pairs of rows, as chroma covers two.
    top &= ~1;
    bottom = std::min(bottom | 1, options_.size_px.h - 1);
    for (int y = top; y + 1 <= bottom; y += 2) {
        const std::uint32_t* row0 = canvas_.data() + static_cast<std::size_t>(y) * width;
        const std::uint32_t* row1 = row0 + width;
        std::uint8_t* y0 = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
        std::uint8_t* y1 = y0 + f->linesize[0];
        std::uint8_t* u = f->data[1] + static_cast<std::ptrdiff_t>(y / 2) * f->linesize[1];
        std::uint8_t* v = f->data[2] + static_cast<std::ptrdiff_t>(y / 2) * f->linesize[2];
        for (int x = 0; x + 1 < width; x += 2) {
            const std::uint32_t p[4] = {row0[x], row0[x + 1], row1[x], row1[x + 1]};
            y0[x] = luma(p[0]);
            y0[x + 1] = luma(p[1]);
            y1[x] = luma(p[2]);
            y1[x + 1] = luma(p[3]);
            int r4 = 0;
            int g4 = 0;
            int b4 = 0;
            for (const std::uint32_t c : p) {
                r4 += (c >> 16) & 0xFF;
                g4 += (c >> 8) & 0xFF;
                b4 += c & 0xFF;
            }
            u[x / 2] = chroma(-1649, -5547, 7196, r4, g4, b4);
            v[x / 2] = chroma(7196, -6537, -659, r4, g4, b4);
        }
    }
}

void AvRecorder::send_video(double start_s, double end_s) {
    const double from_s = options_.from_s;
    const double to_s = options_.to_s.value_or(end_s);
    start_s = std::max(start_s, from_s);
    end_s = std::min(end_s, to_s);
    if (end_s <= start_s) {
        return;
    }
    const AVRational tb = video_->time_base;
    const auto pts = static_cast<std::int64_t>(std::llround((start_s - from_s) * tb.den / tb.num));
    const auto end_pts =
        static_cast<std::int64_t>(std::llround((end_s - from_s) * tb.den / tb.num));
    if (pts <= last_video_pts_ || end_pts <= pts) {
        return;
    }
    last_video_pts_ = pts;
    durations_[pts] = end_pts - pts;
    video_frame_->pts = pts;
    drain_video(video_frame_.get());
}

void AvRecorder::picture(const Display& display, double time_s) {
    if (done_) {
        return;
    }
    send_audio_until(time_s);
    if (subtitles_) {
        check(subtitles_->picture(display, time_s));
    }
    if (sound_thread_) {
        write_sound_packets();
    }
    if (video_ && (seen_version_ != display.frame_version() || seen_mode_ != display.mode())) {
        seen_version_ = display.frame_version();
        seen_mode_ = display.mode();
        if (render(display)) {
            if (pending_s_ && *pending_s_ < time_s) {
                send_video(*pending_s_, time_s);
            }
            convert_rows(dirty_top_, dirty_bottom_);
            dirty_top_ = options_.size_px.h;
            dirty_bottom_ = -1;
            pending_s_ = time_s;
        }
    }
    recorded_s_ = std::clamp(time_s - options_.from_s, 0.0,
                             options_.to_s ? *options_.to_s - options_.from_s : time_s);
    if (options_.to_s && time_s >= *options_.to_s) {
        close_file(*options_.to_s);
    }
}

void AvRecorder::sound(double start_s, std::span<const std::int16_t> samples) {
    if (done_ || !audio_) {
        return;
    }
    const std::int64_t first =
        std::llround((start_s - options_.from_s) * kSampleRate_hz) - audio_sent_;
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

void AvRecorder::send_audio_until(double time_s) {
    if (!audio_) {
        return;
    }
    if (options_.to_s) {
        time_s = std::min(time_s, *options_.to_s);
    }
    const std::int64_t target = std::llround((time_s - options_.from_s) * kSampleRate_hz);
    while (target - audio_sent_ >= audio_frame_samples_) {
        send_audio_frame(audio_frame_samples_);
    }
}

void AvRecorder::send_audio_frame(int count) {
    AVFrame* f = audio_frame_.get();
    av_frame_unref(f);
    f->format = audio_->sample_fmt;
    f->nb_samples = count;
    f->sample_rate = kSampleRate_hz;
    av_channel_layout_copy(&f->ch_layout, &audio_->ch_layout);
    check(av_frame_get_buffer(f, 0));
    const bool s16 = audio_->sample_fmt == AV_SAMPLE_FMT_S16;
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
    f->pts = audio_sent_;
    audio_sent_ += count;
    sound_thread_->send(f);
}

void AvRecorder::write_sound_packets(bool all_sent) {
    check(sound_thread_->take([this](AVPacket* p) { write_packet(p, audio_.get(), audio_stream_); },
                              all_sent));
}

void AvRecorder::drain_video(const AVFrame* frame) {
    check(avcodec_send_frame(video_.get(), frame));
    for (;;) {
        const int got = avcodec_receive_packet(video_.get(), packet_.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return;
        }
        check(got);
        const auto d = durations_.find(packet_->pts);
        if (d != durations_.end()) {
            packet_->duration = d->second;
            durations_.erase(d);
        }
        if (sound_thread_) {
            // The muxer gets the packets in the order it got them
            // when the sound was encoded in line: the same file.
            write_sound_packets(true);
        }
        write_packet(packet_.get(), video_.get(), video_stream_);
    }
}

void AvRecorder::write_packet(AVPacket* packet, AVCodecContext* codec, AVStream* stream) {
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    check(av_interleaved_write_frame(muxer_, packet));
}

void AvRecorder::close_file(double end_s) {
    if (done_) {
        return;
    }
    if (video_) {
        // The picture standing at the end lasts to the end, and at least a
        // tick when it came at the very end (the quit ending's text).
        if (pending_s_) {
            const double last_end_s = std::max(
                end_s, std::min(*pending_s_ + kTickSeconds, options_.to_s.value_or(1e300)));
            send_video(*pending_s_, last_end_s);
            if (options_.format == RecordFormat::gif) {
                // The GIF writer gives its last frame this delay (else the one before's).
                const double shown_s = last_end_s - std::max(*pending_s_, options_.from_s);
                av_opt_set_int(muxer_->priv_data, "final_delay", std::llround(shown_s * 100), 0);
            }
        }
        drain_video(nullptr);
    }
    if (audio_) {
        send_audio_until(end_s);
        const std::int64_t target = std::llround((end_s - options_.from_s) * kSampleRate_hz);
        if (target > audio_sent_) {
            // Else padded with silence: less than a frame over the end.
            send_audio_frame(small_last_frame_ ? static_cast<int>(target - audio_sent_)
                                               : audio_frame_samples_);
        }
        sound_thread_->finish();
        write_sound_packets();
    }
    if (subtitles_) {
        check(subtitles_->finish(end_s));
    }
    recorded_s_ = end_s - options_.from_s;
    check(av_write_trailer(muxer_));
    avio_flush(io_);
    if (io_->error < 0) {
        fail(io_->error);
    }
    if (!file_->commit()) {
        throw RecordError(file_->error());
    }
    done_ = true;
}

void AvRecorder::finish(double end_s) {
    if (options_.from_s >= end_s) {
        // Nothing of the show was recorded; the file would be empty.
        throw RecordError("nothing recorded to " + options_.path + ": the show ended at " +
                          std::to_string(static_cast<int>(end_s)) + " s, before --record-from");
    }
    close_file(options_.to_s ? std::min(end_s, *options_.to_s) : end_s);
}

}  // namespace

std::unique_ptr<Recorder> open_linked_recorder(const RecordOptions& options) {
    return std::make_unique<AvRecorder>(options);
}

}  // namespace tw

// The module's one entry point, looked up by name with dlsym. A failure to
// open comes back as the message, since exceptions do not cross it.
extern "C" tw::Recorder* thornwhistle_open_recorder(const tw::RecordOptions* options,
                                                    std::string* error) {
    try {
        return tw::open_linked_recorder(*options).release();
    } catch (const tw::RecordError& e) {
        *error = e.what();
        return nullptr;
    }
}
