#include "record/av_video_track.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <sched.h>

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

namespace tw {
namespace {

// The PC's timer, whose 65536 periods make a tick.
constexpr int kTimerHz = 1193182;
constexpr int kTimerPerTick = 65536;

// The processors this process may run on, up to four: more threads than
// that buy little at this size, and each holds frames of its own.
int encoder_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus, 1, 4);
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

}  // namespace

VideoTrack::VideoTrack(AVFormatContext* muxer, const RecordOptions& options, PacketWriter write)
    : muxer_(muxer),
      options_(options),
      write_(std::move(write)),
      paletted_(options.format->picture == PictureKind::paletted) {
    const RecordFormat& format = *options_.format;
    packet_.reset(av_packet_alloc());
    codec_ = open_encoder(format.video_encoder, muxer_, options_.path);
    AVCodecContext* c = codec_.get();
    c->width = options_.size_px.w;
    c->height = options_.size_px.h;
    every_frame_ = options_.frames_per_s > 0;
    key_frames_ = !paletted_;  // each GIF frame draws over the one before
    next_key_s_ = options_.from_s;
    if (every_frame_) {
        period_s_ = 1.0 / options_.frames_per_s;
        grid_origin_s_ = options_.from_s;
        c->time_base = {1, options_.frames_per_s};
        c->framerate = {options_.frames_per_s, 1};
    } else {
        const int grid = format.change_grid_per_s;
        period_s_ = grid > 0 ? 1.0 / grid : kTickSeconds;
        c->time_base = {1, format.video_ticks_per_s};
        // The rate the encoder sizes its level by, and that a player
        // takes for the stream's: the grid's, which no two frames share.
        c->framerate = grid > 0 ? AVRational{grid, 1} : AVRational{kTimerHz, kTimerPerTick};
    }
    // Frames between key frames at most: with a frame on every moment of
    // the grid, the key frames that show time asks for.
    c->gop_size = static_cast<int>(std::ceil(options_.keyframe_s / period_s_ - 1e-6));
    c->sample_aspect_ratio = {1, 1};
    if (paletted_) {
        c->pix_fmt = AV_PIX_FMT_PAL8;
    } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->thread_count = encoder_threads();
    }
    if (paletted_) {
        // Our own frames, each only what changed: libavcodec's encoder
        // writes the whole picture whenever the palette changes.
        gif_.emplace(c->width, c->height);
    } else {
        AVDictionary* settings = nullptr;
        if (format.video_settings != nullptr) {
            av_check(av_dict_parse_string(&settings, format.video_settings, "=", ":", 0));
        }
        try {
            start_encoder(c, &settings, options_.path);
        } catch (...) {
            av_dict_free(&settings);
            throw;
        }
        av_dict_free(&settings);
        repeats_ = repeat_packets_for(c);
    }
    stream_ = avformat_new_stream(muxer_, nullptr);
    av_check(avcodec_parameters_from_context(stream_->codecpar, c));
    stream_->time_base = c->time_base;
    if (repeats_) {
        av_check(repeats_->prepare(stream_->codecpar));
    }
    // Matroska writes it as the frames' default duration, by which a
    // demuxer places them; MP4 has none.
    stream_->avg_frame_rate = c->framerate;

    frame_.reset(av_frame_alloc());
    frame_->format = c->pix_fmt;
    frame_->width = c->width;
    frame_->height = c->height;
    av_check(av_frame_get_buffer(frame_.get(), 0));

    rect_ = picture_rect(options_.size_px);
    const ScaleFilter filter = paletted_ ? ScaleFilter::nearest : ScaleFilter::sharp;
    graphics_scaler_.emplace(PixelSize{kScreenWidth, kScreenHeight}, PixelSize{rect_.w, rect_.h},
                             filter);
    text_scaler_.emplace(PixelSize{kTextPictureWidth, kTextPictureHeight * kTextShownLineRepeat},
                         PixelSize{rect_.w, rect_.h}, filter);
    if (options_.crt && !paletted_) {
        graphics_look_.emplace(PixelSize{kScreenWidth, kScreenHeight}, PixelSize{rect_.w, rect_.h});
        text_look_.emplace(PixelSize{kTextPictureWidth, kTextPictureHeight * kTextShownLineRepeat},
                           PixelSize{rect_.w, rect_.h});
    }
    canvas_.assign(static_cast<std::size_t>(c->width) * c->height, paletted_ ? 0 : 0xFF000000u);
}

bool VideoTrack::render(const Display& display) {
    const bool text = display.mode() == DisplayMode::text;
    SharpScaler& scaler = text ? *text_scaler_ : *graphics_scaler_;
    std::optional<CrtPicture>& look = text ? text_look_ : graphics_look_;
    if (!drawn_any_ || display.mode() != drawn_mode_) {
        scaler.redraw_all();  // the other mode's picture is in the canvas
        if (look) {
            look->redraw_all();
        }
    }
    std::array<std::uint32_t, 256> colours{};
    const DacTable& dac = display.dac();
    for (int e = 0; e < 256; ++e) {
        colours[e] = paletted_ ? static_cast<std::uint32_t>(e)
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
    std::uint32_t* picture =
        canvas_.data() + static_cast<std::size_t>(rect_.y) * options_.size_px.w + rect_.x;
    const RowSpan drawn = look ? look->draw(source, colours, picture, options_.size_px.w)
                               : scaler.draw(source, colours, picture, options_.size_px.w);
    // A palette's colours are the picture: a DAC change alone is a new frame.
    palette_changed_ = paletted_ && (!drawn_any_ || dac != drawn_dac_);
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

void VideoTrack::convert_rows(int top, int bottom) {
    av_check(av_frame_make_writable(frame_.get()));
    AVFrame* f = frame_.get();
    const int width = options_.size_px.w;
    if (paletted_) {
        // The indices as drawn: the GIF's frames tell pixels apart by the
        // colours they show, whichever entry shows it.
        auto* palette = reinterpret_cast<std::uint32_t*>(f->data[1]);
        for (int e = 0; e < 256; ++e) {
            palette[e] = 0xFF000000u | widen_component(drawn_dac_[3 * e]) << 16 |
                         widen_component(drawn_dac_[3 * e + 1]) << 8 |
                         widen_component(drawn_dac_[3 * e + 2]);
        }
        for (int y = top; y <= bottom; ++y) {
            const std::uint32_t* in = canvas_.data() + static_cast<std::size_t>(y) * width;
            std::uint8_t* out = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
            for (int x = 0; x < width; ++x) {
                out[x] = static_cast<std::uint8_t>(in[x]);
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

void VideoTrack::picture(const Display& display, double time_s) {
    if (seen_version_ == display.frame_version() && seen_mode_ == display.mode()) {
        return;
    }
    seen_version_ = display.frame_version();
    seen_mode_ = display.mode();
    if (render(display)) {
        if (pending_s_ && *pending_s_ < time_s) {
            send(*pending_s_, time_s);
        }
        convert_rows(dirty_top_, dirty_bottom_);
        dirty_top_ = options_.size_px.h;
        dirty_bottom_ = -1;
        pending_s_ = time_s;
        fresh_ = true;
    }
}

void VideoTrack::finish(double end_s) {
    // The picture standing at the end lasts to the end, and at least a
    // tick when it came at the very end (the quit ending's text).
    if (pending_s_) {
        const double last_end_s =
            std::max(end_s, std::min(*pending_s_ + kTickSeconds, options_.to_s.value_or(1e300)));
        send(*pending_s_, last_end_s, true);
        if (const char* option = options_.format->last_picture_option; option && last_moment_s_) {
            // The muxer gives its last frame this delay (else the one before's).
            const double shown_s = last_end_s - *last_moment_s_;
            const AVRational tb = codec_->time_base;
            av_opt_set_int(muxer_->priv_data, option, std::llround(shown_s * tb.den / tb.num), 0);
        }
    }
    if (!gif_) {
        drain(nullptr);
    }
}

double VideoTrack::grid_at_or_after(double t_s) const {
    return grid_origin_s_ + std::ceil((t_s - grid_origin_s_) / period_s_ - 1e-6) * period_s_;
}

std::int64_t VideoTrack::pts_of(double t_s) const {
    const AVRational tb = codec_->time_base;
    return std::llround((t_s - options_.from_s) * tb.den / tb.num);
}

void VideoTrack::send(double start_s, double end_s, bool last) {
    constexpr double kNear_s = 1e-9;
    start_s = std::max(start_s, options_.from_s);
    end_s = std::min(end_s, options_.to_s.value_or(end_s));
    if (end_s <= start_s) {
        return;
    }
    std::vector<double> moments;
    if (every_frame_) {
        for (auto k = static_cast<std::int64_t>(
                 std::ceil((start_s - grid_origin_s_) / period_s_ - 1e-6));
             ; ++k) {
            const double m = grid_origin_s_ + static_cast<double>(k) * period_s_;
            if (m >= end_s - kNear_s) {
                break;
            }
            moments.push_back(m);
        }
    } else {
        // The first picture at the recording's start; a change at the
        // grid's next moment; a still picture again where a key frame is
        // due, and shortly before the end.
        const double first_s = last_moment_s_ ? grid_at_or_after(start_s) : start_s;
        if (first_s < end_s - kNear_s) {
            moments.push_back(first_s);
            double key_s =
                first_s >= next_key_s_ - kNear_s ? first_s + options_.keyframe_s : next_key_s_;
            for (double at_s = grid_at_or_after(key_s); key_frames_ && at_s < end_s - kNear_s;
                 at_s = grid_at_or_after(key_s)) {
                moments.push_back(at_s);
                key_s = at_s + options_.keyframe_s;
            }
            const double held_s = grid_at_or_after(end_s) - period_s_;
            if (last && held_s > moments.back() + kNear_s) {
                moments.push_back(held_s);
            }
        }
    }
    for (std::size_t i = 0; i < moments.size(); ++i) {
        double until_s = i + 1 < moments.size() ? moments[i + 1]
                         : last                 ? end_s
                                                : grid_at_or_after(end_s);
        if (every_frame_) {
            until_s = moments[i] + period_s_;
        }
        emit(moments[i], until_s, last && i + 1 == moments.size());
    }
}

void VideoTrack::emit(double moment_s, double until_s, bool held) {
    const std::int64_t pts = pts_of(moment_s);
    const std::int64_t end_pts = pts_of(until_s);
    if (pts <= last_pts_ || end_pts <= pts) {
        return;
    }
    if (gif_) {
        // Nothing new: the frame before lasts on (its delay reaches the
        // next), but the held picture's frame is kept for a seek to find.
        const auto* palette = reinterpret_cast<const std::uint32_t*>(frame_->data[1]);
        std::array<std::uint32_t, 256> colours{};
        std::copy(palette, palette + 256, colours.begin());
        const std::vector<std::uint8_t> bytes =
            gif_->frame(frame_->data[0], frame_->linesize[0], colours, held);
        if (bytes.empty()) {
            return;
        }
        last_pts_ = pts;
        last_moment_s_ = moment_s;
        av_packet_unref(packet_.get());
        av_check(av_new_packet(packet_.get(), static_cast<int>(bytes.size())));
        std::copy(bytes.begin(), bytes.end(), packet_->data);
        packet_->pts = packet_->dts = pts;
        packet_->duration = end_pts - pts;
        packet_->flags |= AV_PKT_FLAG_KEY;
        write_(packet_.get(), codec_.get(), stream_);
        return;
    }
    const bool key = key_frames_ && moment_s >= next_key_s_ - 1e-9;
    if (key) {
        next_key_s_ = moment_s + options_.keyframe_s;
    }
    last_pts_ = pts;
    last_moment_s_ = moment_s;
    if (repeats_ && !key && !fresh_) {
        queued_.push_back({encoded_pts_, pts, end_pts - pts});
        write_repeats();
        return;
    }
    fresh_ = false;
    encoded_pts_ = pts;
    frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    durations_[pts] = end_pts - pts;
    frame_->pts = pts;
    drain(frame_.get());
}

void VideoTrack::write_repeats() {
    while (!queued_.empty() && queued_.front().after_pts <= written_pts_) {
        const Repeat r = queued_.front();
        queued_.pop_front();
        const std::vector<std::uint8_t> bytes = repeats_->repeat();
        av_packet_unref(packet_.get());
        av_check(av_new_packet(packet_.get(), static_cast<int>(bytes.size())));
        std::copy(bytes.begin(), bytes.end(), packet_->data);
        packet_->pts = packet_->dts = r.pts;
        packet_->duration = r.duration;
        write_(packet_.get(), codec_.get(), stream_);
    }
}

void VideoTrack::drain(const AVFrame* frame) {
    av_check(avcodec_send_frame(codec_.get(), frame));
    for (;;) {
        const int got = avcodec_receive_packet(codec_.get(), packet_.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return;
        }
        av_check(got);
        const auto d = durations_.find(packet_->pts);
        if (d != durations_.end()) {
            packet_->duration = d->second;
            durations_.erase(d);
        }
        const std::int64_t pts = packet_->pts;
        if (repeats_) {
            av_check(repeats_->saw(packet_.get()));
        }
        write_(packet_.get(), codec_.get(), stream_);
        written_pts_ = pts;
        if (repeats_) {
            write_repeats();
        }
    }
}

}  // namespace tw
