// Snapshots for the page, which has no libpng: the same indexed PNG as the
// desktop writes, its image data in stored (uncompressed) deflate blocks. A
// shot is 64 KB instead of a few, and there is no compressor to carry.
#include <span>
#include <vector>

#include "platform/screen_picture.h"
#include "record/png_writer.h"
#include "system/output_file.h"

namespace tw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bit by bit with the reflected CRC-32 polynomial. The inversions on entry and exit let a first
// call pass 0, and a later call pass the last result to go on with the same run of bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - 1 wraps to all ones and 0 - 0 stays zero, so the polynomial is applied just when
            // the bit shifted out was set.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// High byte first, the order PNG and the zlib checksum use, unlike the block lengths in
// zlib_stored.
void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void put_chunk(Bytes& out, const char type[4], const Bytes& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length. An index is kept because the inserts may
    // move the buffer.
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, crc32(out.data() + type_at, 4 + data.size(), 0));
}

// A zlib stream of stored blocks, each at most 65535 bytes.
Bytes zlib_stored(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    std::size_t at = 0;
    // Runs at least once, so empty input still gets its final block. 70000 bytes give blocks of
    // 65535 and 4465, the second marked last.
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        // A stored block repeats its length as the one's complement, low byte first like the
        // length itself.
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    // Adler-32 over the raw bytes, not the blocks; a starts at 1, and b sums the successive values
    // of a.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(out, (b << 16) | a);
    return out;
}

}  // namespace

std::string write_screen_png(const std::string& path, const Display& display) {
    const ScreenPicture picture = screen_picture(display);
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put_u32(header, static_cast<std::uint32_t>(picture.width));
    put_u32(header, static_cast<std::uint32_t>(picture.height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette indices
    put_chunk(png, "IHDR", header);
    Bytes palette;
    for (const std::uint8_t c : display.dac()) {
        palette.push_back(widen_component(c));
    }
    put_chunk(png, "PLTE", palette);
    Bytes raw;
    // One more byte a row than the picture is wide, for the filter type.
    raw.reserve(static_cast<std::size_t>(picture.width + 1) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0);  // filter: none
        const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
        raw.insert(raw.end(), row, row + picture.width);
    }
    put_chunk(png, "IDAT", zlib_stored(raw));
    put_chunk(png, "IEND", {});
    OutputFile file(path);
    // Commits only after a full write; the caller learns of a failure from the returned text,
    // which is empty on success.
    if (file.write(std::span<const char>(reinterpret_cast<const char*>(png.data()), png.size()))) {
        file.commit();
    }
    return file.error();
}

}  // namespace tw
