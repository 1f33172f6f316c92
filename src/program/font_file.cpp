#include "program/font_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace tw {
namespace {

// The biggest PSF font is 512 glyphs of 32x32 with a long Unicode table, far
// below this; more is no font.
constexpr std::size_t kMaxFontBytes = 4 << 20;

}  // namespace

PsfFont load_font_file(const std::string& path) {
    PsfFont font;
    font.glyphs = font8x8();
    // gzread passes a file that is not gzipped through unchanged.
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        font.error = path + ": " + std::strerror(errno ? errno : ENOENT);
        return font;
    }
    std::string bytes;
    char chunk[16384];
    int n = 0;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0 && bytes.size() <= kMaxFontBytes) {
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    // A gzip stream cut short reads as far as it goes and then ends without
    // an error from gzread: gzerror's Z_BUF_ERROR and gzclose tell it.
    int zerr = Z_OK;
    gzerror(file, &zerr);
    const bool system_error = zerr == Z_ERRNO;
    const int saved_errno = errno;
    const int closed = gzclose(file);
    const bool truncated = zerr == Z_BUF_ERROR || closed == Z_BUF_ERROR;
    if (n < 0 || truncated || (closed != Z_OK && !system_error)) {
        font.error = path + ": " +
                     (system_error ? std::string(std::strerror(saved_errno))
                      : truncated  ? "not a font: its gzip data is cut short"
                                   : "not a font: its gzip data is damaged");
        return font;
    }
    if (bytes.size() > kMaxFontBytes) {
        font.error = path + ": not a font: larger than any console font";
        return font;
    }
    font = font_from_psf(bytes, font8x8());
    if (!font.error.empty()) {
        font.error = path + ": not a usable font: " + font.error;
    }
    return font;
}

}  // namespace tw
