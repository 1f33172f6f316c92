#include "record/av_subtitles.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/clock.h"
#include "record/caption_file.h"

namespace tw {
namespace {

// A cue is written in pieces of at most this long: a muxer holds back the
// picture's packets until the subtitles' catch up, for up to 10 s.
constexpr double kLongestPiece_s = 5.0;
constexpr AVRational kMilliseconds{1, 1000};

// A plain style at the bottom, in the middle: Matroska's ASS track carries
// it as the track's header, and FFmpeg's mov_text encoder makes MP4's sample
// description from it.
constexpr char kAssHeader[] =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n\r\n"
    "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
    "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
    "Encoding\r\nStyle: Default,Sans,18,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,"
    "0,2,10,10,10,0\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, "
    "MarginR, MarginV, Effect, Text\r\n";

// The header an ASS track starts with, in Matroska the track's private data.
int ass_extradata(AVCodecParameters* par) {
    par->codec_type = AVMEDIA_TYPE_SUBTITLE;
    par->codec_id = AV_CODEC_ID_ASS;
    const auto size = static_cast<int>(sizeof kAssHeader - 1);
    par->extradata = static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) {
        return AVERROR(ENOMEM);
    }
    std::memcpy(par->extradata, kAssHeader, size);
    par->extradata_size = size;
    return 0;
}

// A text as an ASS event's words, shown as they are: a brace would open an
// override and a backslash an escape, so each is escaped (the backslash by a
// word joiner after it); lines break with \N.
std::string ass_text(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        if (ch == '{' || ch == '}') {
            out += '\\';
            out += ch;
        } else if (ch == '\\') {
            out += "\\\u2060";
        } else if (ch == '\n') {
            out += "\\N";
        } else {
            out += ch;
        }
    }
    return out;
}

// The sample description mov_text needs, made by FFmpeg's own encoder from
// the plain default style.
int mov_text_extradata(AVCodecParameters* par) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT);
    if (codec == nullptr) {
        return AVERROR_ENCODER_NOT_FOUND;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (c == nullptr) {
        return AVERROR(ENOMEM);
    }
    c->time_base = kMilliseconds;
    c->subtitle_header = static_cast<std::uint8_t*>(av_malloc(sizeof kAssHeader));
    int result = c->subtitle_header == nullptr ? AVERROR(ENOMEM) : 0;
    if (result == 0) {
        std::memcpy(c->subtitle_header, kAssHeader, sizeof kAssHeader);
        c->subtitle_header_size = static_cast<int>(sizeof kAssHeader - 1);
        result = avcodec_open2(c, codec, nullptr);
    }
    if (result == 0) {
        result = avcodec_parameters_from_context(par, c);
    }
    avcodec_free_context(&c);
    return result;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += (out.empty() ? "" : "\n") + line;
    }
    return out;
}

}  // namespace

SubtitleTrack::SubtitleTrack(AVFormatContext* muxer, SubtitleKind kind, double from_s,
                             std::optional<double> to_s, int& error)
    : muxer_(muxer), kind_(kind), from_s_(from_s), to_s_(to_s) {
    error = 0;
    packet_ = av_packet_alloc();
    stream_ = avformat_new_stream(muxer_, nullptr);
    if (packet_ == nullptr || stream_ == nullptr) {
        error = AVERROR(ENOMEM);
        return;
    }
    stream_->time_base = kMilliseconds;
    if (kind_ == SubtitleKind::mov_text) {
        error = mov_text_extradata(stream_->codecpar);
    } else if (kind_ == SubtitleKind::ass) {
        error = ass_extradata(stream_->codecpar);
    } else {
        stream_->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        stream_->codecpar->codec_id = AV_CODEC_ID_WEBVTT;
    }
}

SubtitleTrack::~SubtitleTrack() {
    av_packet_free(&packet_);
}

int SubtitleTrack::write_cue(const CaptionCue& cue) {
    const double start_s = std::max(cue.start_s, from_s_);
    const double end_s = to_s_ ? std::min(cue.end_s, *to_s_) : cue.end_s;
    const std::int64_t start_ms = std::llround((start_s - from_s_) * 1000);
    const std::int64_t end_ms = std::llround((end_s - from_s_) * 1000);
    const std::string text = joined(cue.lines);
    if (end_ms <= start_ms || text.empty()) {
        return 0;
    }
    std::string payload;
    if (kind_ == SubtitleKind::mov_text) {
        // A 16-bit big-endian length, then the text.
        const std::size_t n = std::min<std::size_t>(text.size(), 0xFFFF);
        payload = {static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
        payload += text.substr(0, n);
    } else if (kind_ == SubtitleKind::ass) {
        // Matroska's form of an event: its read order, then the fields
        // after the times; the place as the override SubRip's tag is too.
        payload = std::to_string(read_order_++) + ",0,Default,,0,0,0,," +
                  srt_position_tag(cue.place) + ass_text(text);
    } else {
        payload = webvtt_escaped(text);
    }
    av_packet_unref(packet_);
    const int made = av_new_packet(packet_, static_cast<int>(payload.size()));
    if (made < 0) {
        return made;
    }
    std::memcpy(packet_->data, payload.data(), payload.size());
    if (kind_ == SubtitleKind::webvtt) {
        const std::string settings = webvtt_settings(cue.place);
        if (!settings.empty()) {
            std::uint8_t* side =
                av_packet_new_side_data(packet_, AV_PKT_DATA_WEBVTT_SETTINGS, settings.size());
            if (side == nullptr) {
                return AVERROR(ENOMEM);
            }
            std::memcpy(side, settings.data(), settings.size());
        }
    }
    packet_->pts = packet_->dts = av_rescale_q(start_ms, kMilliseconds, stream_->time_base);
    packet_->duration = av_rescale_q(end_ms - start_ms, kMilliseconds, stream_->time_base);
    packet_->stream_index = stream_->index;
    packet_->flags |= AV_PKT_FLAG_KEY;
    return av_interleaved_write_frame(muxer_, packet_);
}

int SubtitleTrack::write(const std::vector<CaptionCue>& cues) {
    for (const CaptionCue& cue : cues) {
        if (const int r = write_cue(cue); r < 0) {
            return r;
        }
    }
    return 0;
}

int SubtitleTrack::picture(const Display& display, double time_s) {
    if (events_.observe(display, time_s)) {
        for (const TextEvent& e : events_.ended()) {
            cues_.ended(e.id, *e.end_s);
        }
        for (const TextEvent& e : events_.started()) {
            cues_.began(e);
        }
    }
    // MP4 keeps each stream's samples apart, so only a change ends a
    // sample there; Matroska's blocks must keep up with the picture.
    return write(cues_.reach(time_s, kind_ != SubtitleKind::mov_text
                                         ? kLongestPiece_s
                                         : std::numeric_limits<double>::infinity()));
}

int SubtitleTrack::finish(double end_s) {
    // What came at the very end stands for a tick, as the picture does.
    return write(cues_.finish(std::max(end_s, cues_.saying_since_s() + kTickSeconds)));
}

}  // namespace tw
