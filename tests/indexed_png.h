// An indexed PNG, such as a shot, read back with libpng: the palette indices
// row after row, and the palette.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace tw::test {

struct PaletteColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct IndexedPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;  // width * height, row after row
    std::vector<PaletteColour> palette;
};

// Nothing, with a test failure that names the file, when it is missing or
// is no PNG.
inline std::optional<IndexedPng> read_indexed_png(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "no PNG file " << path;
        return std::nullopt;
    }
    // Made before the setjmp, so that libpng's longjmp skips no constructor.
    IndexedPng out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        ADD_FAILURE() << "bad PNG file " << path;
        return std::nullopt;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    for (int e = 0; e < entries; ++e) {
        out.palette.push_back({palette[e].red, palette[e].green, palette[e].blue});
    }
    out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        png_read_row(png, out.indices.data() + static_cast<std::size_t>(y) * out.width, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

}  // namespace tw::test
