#include "record/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <vector>

#include "platform/screen_picture.h"
#include "system/output_file.h"

namespace tw {
namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

// The whole PNG in memory, a few kilobytes, so that the file is written in
// one go and never left half done.
bool encode_indexed_png(std::vector<char>& out, int width, int height,
                        const std::vector<std::uint8_t>& pixels, const DacTable& dac) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(256);
    for (int e = 0; e < 256; ++e) {
        palette[e] = {widen_component(dac[3 * e]), widen_component(dac[3 * e + 1]),
                      widen_component(dac[3 * e + 2])};
    }
    png_set_PLTE(png, info, palette.data(), 256);
    // Indexed pictures of large flat areas: no row filter and a fast
    // compression level give files about as small at a fraction of the time,
    // which counts when a run takes a thousand shots.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    // A fixed timestamp-free file: the same screen always gives the same bytes.
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * width);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string write_indexed_png(const std::string& path, int width, int height,
                              const std::vector<std::uint8_t>& pixels, const DacTable& dac) {
    std::vector<char> bytes;
    if (!encode_indexed_png(bytes, width, height, pixels, dac)) {
        return "cannot write " + path + ": the PNG could not be made";
    }
    OutputFile file(path);
    if (file.write(bytes)) {
        file.commit();
    }
    return file.error();
}

}  // namespace

std::string write_screen_png(const std::string& path, const Display& display) {
    const ScreenPicture picture = screen_picture(display);
    return write_indexed_png(path, picture.width, picture.height, picture.pixels, display.dac());
}

}  // namespace tw
