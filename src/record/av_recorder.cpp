// The recorder through FFmpeg's libraries: the muxer, and the tracks it
// interleaves, the picture (av_video_track.h), the sound (av_sound_track.h)
// and the show's words (av_subtitles.h), all on the show's clock. Which
// container and tracks a file gets is its format's row (record_format.h).
// Written through OutputFile: under a temporary name beside the target that
// nobody can guess, renamed at the end, so that the target never holds half a
// file; and a write that a signal cuts short ends the recording.
extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string_view>

#include "record/av_codec.h"
#include "record/av_sound_track.h"
#include "record/av_subtitles.h"
#include "record/av_video_track.h"
#include "record/mp4_track_flags.h"
#include "record/recorder.h"
#include "system/output_file.h"
#include "system/signals.h"

namespace tw {
namespace {

// The muxer's output: our file under FFmpeg's I/O. A failed write (a full
// disk, a signal) makes every later muxer call fail; OutputFile tells why.
constexpr int kIoBufferBytes = 1 << 16;

// The file, and for an MP4 stream with text the filter its bytes pass.
struct MuxerOutput {
    OutputFile* file = nullptr;
    std::optional<StreamedTextTracks> text_tracks;
};

bool write_out(OutputFile& file, std::span<const std::uint8_t> bytes) {
    return file.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

int write_to_file(void* opaque, std::uint8_t* bytes, int size) {
    auto* out = static_cast<MuxerOutput*>(opaque);
    std::span<const std::uint8_t> passed(bytes, static_cast<std::size_t>(size));
    if (out->text_tracks) {
        passed = out->text_tracks->pass(passed);
    }
    if (!write_out(*out->file, passed)) {
        return out->file->interrupted() ? AVERROR_EXIT : AVERROR(EIO);
    }
    return size;
}

std::int64_t seek_in_file(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<MuxerOutput*>(opaque)->file;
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
    void open();
    // Without the file renamed into place: no file left behind.
    void close_and_remove();
    [[noreturn]] void fail(int code) const;
    void write_packet(AVPacket* packet, AVCodecContext* codec, AVStream* stream);
    void close_file(double end_s);

    RecordOptions options_;
    std::optional<OutputFile> file_;
    MuxerOutput output_;
    AVFormatContext* muxer_ = nullptr;
    AVIOContext* io_ = nullptr;  // over output_
    bool done_ = false;
    double recorded_s_ = 0;

    std::unique_ptr<VideoTrack> video_;
    std::unique_ptr<SoundTrack> sound_;
    // The show's words, in the containers that carry subtitles.
    std::unique_ptr<SubtitleTrack> subtitles_;
};

AvRecorder::AvRecorder(const RecordOptions& options) : options_(options) {
    // Failures are reported once, by the program, in its own words.
    av_log_set_level(AV_LOG_QUIET);
    const char* muxer = options_.format->muxer;
    if (avformat_alloc_output_context2(&muxer_, nullptr, muxer, options_.path.c_str()) < 0 ||
        muxer_ == nullptr) {
        throw RecordError("cannot record " + options_.path + ": no " + muxer +
                          " writer in libavformat");
    }
    muxer_->interrupt_callback = {end_signalled, nullptr};
    try {
        try {
            open();
        } catch (const AvFailure& e) {
            fail(e.code);
        }
    } catch (const RecordError&) {
        sound_.reset();
        close_and_remove();
        throw;
    }
}

AvRecorder::~AvRecorder() {
    sound_.reset();
    close_and_remove();
}

void AvRecorder::open() {
    const RecordFormat& format = *options_.format;
    if (format.has_picture()) {
        video_ = std::make_unique<VideoTrack>(
            muxer_, options_, [this](AVPacket* packet, AVCodecContext* codec, AVStream* stream) {
                if (sound_) {
                    // The muxer gets the packets in the order it got them
                    // when the sound was encoded in line: the same file.
                    sound_->write_packets(true);
                }
                write_packet(packet, codec, stream);
            });
    }
    if (format.has_sound()) {
        sound_ = std::make_unique<SoundTrack>(
            muxer_, options_, [this](AVPacket* packet, AVCodecContext* codec, AVStream* stream) {
                write_packet(packet, codec, stream);
            });
    }
    if (format.subtitles != SubtitleKind::none) {
        int error = 0;
        subtitles_ = std::make_unique<SubtitleTrack>(muxer_, format.subtitles, options_.from_s,
                                                     options_.to_s, error);
        av_check(error);
    }
    // A file (or a link to one) is written beside its target and renamed
    // over it; anything else that stands there (a pipe, /dev/stdout) is
    // written straight through, and cannot seek.
    file_.emplace(options_.path);
    if (!file_->ok()) {
        throw RecordError(file_->error());
    }
    output_.file = &*file_;
    // A finished MP4 file has its text tracks cleared in place; a stream's
    // are cleared on the way out.
    if (options_.format->subtitles == SubtitleKind::mov_text && !file_->seekable()) {
        output_.text_tracks.emplace();
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, &output_, nullptr, write_to_file,
                             file_->seekable() ? seek_in_file : nullptr);
    if (io_ == nullptr) {
        av_free(buffer);
        throw RecordError("cannot record " + options_.path + ": out of memory");
    }
    io_->seekable = file_->seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    muxer_->pb = io_;
    muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // An MP4 file is finished by going back to its start for the index; to
    // a pipe it is written in fragments, each with its own, as players of a
    // stream expect.
    AVDictionary* header_options = nullptr;
    if (!file_->seekable() && std::string_view(muxer_->oformat->name) == "mp4") {
        av_dict_set(&header_options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    }
    const int header_result = avformat_write_header(muxer_, &header_options);
    av_dict_free(&header_options);
    av_check(header_result);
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

void AvRecorder::picture(const Display& display, double time_s) {
    if (done_) {
        return;
    }
    try {
        if (sound_) {
            sound_->send_until(time_s);
        }
        if (subtitles_) {
            av_check(subtitles_->picture(display, time_s));
        }
        if (sound_) {
            sound_->write_packets();
        }
        if (video_) {
            video_->picture(display, time_s);
        }
        recorded_s_ = std::clamp(time_s - options_.from_s, 0.0,
                                 options_.to_s ? *options_.to_s - options_.from_s : time_s);
        if (options_.to_s && time_s >= *options_.to_s) {
            close_file(*options_.to_s);
        }
    } catch (const AvFailure& e) {
        fail(e.code);
    }
}

void AvRecorder::sound(double start_s, std::span<const std::int16_t> samples) {
    if (done_ || !sound_) {
        return;
    }
    sound_->take(start_s, samples);
}

void AvRecorder::write_packet(AVPacket* packet, AVCodecContext* codec, AVStream* stream) {
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    av_check(av_interleaved_write_frame(muxer_, packet));
}

void AvRecorder::close_file(double end_s) {
    if (done_) {
        return;
    }
    if (video_) {
        video_->finish(end_s);
    }
    if (sound_) {
        sound_->finish(end_s);
    }
    if (subtitles_) {
        av_check(subtitles_->finish(end_s));
    }
    recorded_s_ = end_s - options_.from_s;
    av_check(av_write_trailer(muxer_));
    avio_flush(io_);
    if (io_->error < 0) {
        fail(io_->error);
    }
    if (output_.text_tracks && !write_out(*file_, output_.text_tracks->rest())) {
        throw RecordError(file_->error());
    }
    // The words are there to be turned on, not shown twice over the
    // picture's own: an MP4 file's text track is left disabled, as the
    // muxer cannot be told.
    if (options_.format->subtitles == SubtitleKind::mov_text && file_->seekable() &&
        !disable_text_tracks(*file_)) {
        throw RecordError(file_->error());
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
    try {
        close_file(options_.to_s ? std::min(end_s, *options_.to_s) : end_s);
    } catch (const AvFailure& e) {
        fail(e.code);
    }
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
