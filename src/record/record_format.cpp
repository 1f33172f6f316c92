/*
 * Maps a path's extension to a recording format, and tells which formats carry a picture and which
 * carry sound.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "record/recorder.h"

namespace tw {

std::optional<RecordFormat> record_format_for(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The unsigned char matters: std::tolower is undefined for negative values other than EOF,
    // which a plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    struct Entry {
        const char* ext;
        RecordFormat format;
    };
    static constexpr Entry kFormats[] = {
        {".mp4", RecordFormat::mp4}, {".webm", RecordFormat::webm}, {".mkv", RecordFormat::mkv},
        {".gif", RecordFormat::gif}, {".flac", RecordFormat::flac}, {".opus", RecordFormat::opus},
        {".ogg", RecordFormat::ogg}, {".wav", RecordFormat::wav},
    };
    for (const Entry& e : kFormats) {
        if (ext == e.ext) {
            return e.format;
        }
    }
    return std::nullopt;
}

bool has_picture(RecordFormat format) {
    return format == RecordFormat::mp4 || format == RecordFormat::webm ||
           format == RecordFormat::mkv || format == RecordFormat::gif;
}

// Names the exception, while has_picture lists its members: a new format counts as sound without a
// picture until these are changed.
bool has_sound(RecordFormat format) {
    return format != RecordFormat::gif;
}

}  // namespace tw
