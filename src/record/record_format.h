// The recording formats, one row each: what a file name's extension asks
// for, and how the recorder makes it. The recorder, the command line and
// its help all read this table, and a test holds the man page, the bash
// completion and the README to it, so a new format is a new row (with a new
// picture or subtitle kind only where no row's will do).
#pragma once

#include <optional>
#include <span>
#include <string>

namespace tw {

// How the picture goes into the file.
enum class PictureKind {
    none,      // the sound alone
    yuv420,    // 4:2:0 limited-range BT.709, scaled sharp
    paletted,  // the DAC's 256 colours as the palette, scaled nearest
};

// How the show's words go into the file beside the picture.
// WebVTT blocks are WebM's own form; Matroska's own tools read ASS.
enum class SubtitleKind { none, webvtt, ass, mov_text };

struct RecordFormat {
    const char* extension;  // with its dot, matched in any case
    // What --help says after the extension ("" : the name says it). Rows
    // next to each other with the same note share it: ".webm or .mkv (VP9,
    // Opus)".
    const char* usage_note;
    const char* muxer;  // libavformat's name for the container
    PictureKind picture;
    const char* video_encoder;   // libavcodec's name; nullptr with no picture
    const char* video_settings;  // the encoder's options, "key=value:key=value"
    int video_ticks_per_s;       // the picture's timestamps count these, one frame per change
    // By default a frame every 1/N s, each the picture standing then, as
    // editors and transcoders expect of a file; 0: a frame where the picture
    // changed (and where a key frame is due), on the grid below.
    int frames_per_s;
    // The moments on which changes are placed, per second; 0: the show's
    // ticks. A GIF's hundredths cannot hold the ticks evenly.
    int change_grid_per_s;
    // The muxer's option that says, in ticks, how long the last picture
    // stands, for a container whose packets carry no duration; or nullptr.
    const char* last_picture_option;
    const char* sound_encoder;  // nullptr: no sound
    int sound_bit_rate;         // 0: the encoder's own
    SubtitleKind subtitles;

    bool has_picture() const { return picture != PictureKind::none; }
    bool has_sound() const { return sound_encoder != nullptr; }
};

// Every format, in the order --help and the messages name them.
std::span<const RecordFormat> record_formats();

// The format a file name asks for by its extension (in any case).
const RecordFormat* record_format_for(const std::string& path);

// The extensions as a message lists them: ".a, .b or .c".
std::string record_extensions_text();

}  // namespace tw
