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
    c->time_base = {1, format.video_ticks_per_s};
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
    stream_ = avformat_new_stream(muxer_, nullptr);
    av_check(avcodec_parameters_from_context(stream_->codecpar, c));
    stream_->time_base = c->time_base;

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
    }
}

void VideoTrack::finish(double end_s) {
    // The picture standing at the end lasts to the end, and at least a
    // tick when it came at the very end (the quit ending's text).
    if (pending_s_) {
        const double last_end_s =
            std::max(end_s, std::min(*pending_s_ + kTickSeconds, options_.to_s.value_or(1e300)));
        send(*pending_s_, last_end_s);
        if (const char* option = options_.format->last_picture_option) {
            // The muxer gives its last frame this delay (else the one before's).
            const double shown_s = last_end_s - std::max(*pending_s_, options_.from_s);
            const AVRational tb = codec_->time_base;
            av_opt_set_int(muxer_->priv_data, option, std::llround(shown_s * tb.den / tb.num), 0);
        }
    }
    drain(nullptr);
}

void VideoTrack::send(double start_s, double end_s) {
    const double from_s = options_.from_s;
    const double to_s = options_.to_s.value_or(end_s);
    start_s = std::max(start_s, from_s);
    end_s = std::min(end_s, to_s);
    if (end_s <= start_s) {
        return;
    }
    const AVRational tb = codec_->time_base;
    const auto pts = static_cast<std::int64_t>(std::llround((start_s - from_s) * tb.den / tb.num));
    const auto end_pts =
        static_cast<std::int64_t>(std::llround((end_s - from_s) * tb.den / tb.num));
    if (pts <= last_pts_ || end_pts <= pts) {
        return;
    }
    last_pts_ = pts;
    durations_[pts] = end_pts - pts;
    frame_->pts = pts;
    drain(frame_.get());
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
        write_(packet_.get(), codec_.get(), stream_);
    }
}

}  // namespace tw
