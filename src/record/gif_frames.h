// A GIF's frames, each only what changed since the one before: the
// rectangle around the changed pixels, the unchanged ones in it transparent,
// in the file's own colour table where it holds every colour needed, or in
// a table of the frame's own of just those colours. Colours stay exact: a
// pixel is compared by the colour it shows, whatever palette entry made it.
// The bytes are the blocks of a GIF89a file; the muxer puts in the delays
// and the loop, and ends the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tw {

class GifFrames {
public:
    GifFrames(int width, int height);

    // A picture of palette indices, row after row (stride bytes apart), and
    // its palette, 0xRRGGBB. Gives the next frame's bytes: with the file's
    // header the first time; nothing when nothing changed, unless `always`
    // (then a frame of one unchanged pixel).
    std::vector<std::uint8_t> frame(const std::uint8_t* indices, int stride,
                                    const std::array<std::uint32_t, 256>& palette, bool always);

private:
    int width_;
    int height_;
    bool started_ = false;
    std::vector<std::uint32_t> shown_;         // the colours on the screen so far
    std::array<std::uint32_t, 256> global_{};  // the file's table: the first palette
};

// The LZW data of a GIF image: the minimum code size, then the sub-blocks.
std::vector<std::uint8_t> gif_lzw(std::span<const std::uint8_t> codes, int min_code_size);

}  // namespace tw
