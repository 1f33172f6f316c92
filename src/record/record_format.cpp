#include "record/record_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tw {
namespace {

// The key frames come by show time (--record-keyframes), which the video
// track sets. H.264 has no B-frames (bf=0): packets in the order shown, so
// the last one's duration is the last picture's and the track ends on time.
// VP9 at a constant quality (b=0, crf) and the encoder's quickest settings.
constexpr const char* kH264 = "bf=0:preset=veryfast:crf=20";
// Changes come on the show's ticks, whole numbers of the timer's periods.
constexpr int kPitHz = 1193182;
constexpr const char* kVp9 = "b=0:crf=32:deadline=realtime:cpu-used=8:row-mt=1:tile-columns=2";

constexpr RecordFormat kFormats[] = {
    // extension, usage note, muxer,
    //   picture, video encoder, its settings, ticks/s, frames/s, changes' grid/s,
    //   last picture's option, sound encoder, its bit rate, subtitles
    {".mp4", "H.264, AAC", "mp4", PictureKind::yuv420, "libx264", kH264, kPitHz, 30, 0, nullptr,
     "aac", 96000, SubtitleKind::mov_text},
    // A player's own: a frame per change, which costs least.
    {".webm", "VP9, Opus", "webm", PictureKind::yuv420, "libvpx-vp9", kVp9, kPitHz, 0, 0, nullptr,
     "libopus", 64000, SubtitleKind::webvtt},
    {".mkv", "VP9, Opus", "matroska", PictureKind::yuv420, "libvpx-vp9", kVp9, kPitHz, 30, 0,
     nullptr, "libopus", 64000, SubtitleKind::ass},
    // A GIF's delays are in hundredths: its changes on twentieths, which
    // every tick's change reaches before the next tick.
    {".gif", "no sound", "gif", PictureKind::paletted, "gif", "", 100, 0, 20, "final_delay",
     nullptr, 0, SubtitleKind::none},
    {".flac", "", "flac", PictureKind::none, nullptr, nullptr, 0, 0, 0, nullptr, "flac", 0,
     SubtitleKind::none},
    {".opus", "", "opus", PictureKind::none, nullptr, nullptr, 0, 0, 0, nullptr, "libopus", 64000,
     SubtitleKind::none},
    {".ogg", "Vorbis", "ogg", PictureKind::none, nullptr, nullptr, 0, 0, 0, nullptr, "libvorbis",
     96000, SubtitleKind::none},
    {".wav", "", "wav", PictureKind::none, nullptr, nullptr, 0, 0, 0, nullptr, "pcm_s16le", 0,
     SubtitleKind::none},
};

}  // namespace

std::span<const RecordFormat> record_formats() {
    return kFormats;
}

const RecordFormat* record_format_for(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const RecordFormat& f : kFormats) {
        if (ext == f.extension) {
            return &f;
        }
    }
    return nullptr;
}

std::string record_extensions_text() {
    std::string text;
    const std::size_t count = std::size(kFormats);
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        text += kFormats[i].extension;
    }
    return text;
}

}  // namespace tw
