// The two image protocols of the terminal front end, as bytes to append.
//
// kitty (the graphics protocol, APC "ESC _ G keys ; base64 ESC \"): the
// 320x200 picture itself in 32-bit RGBA, zlib-compressed (o=z), sent in
// chunks of at most 4096 base64 characters (m=1 on all but the last), placed
// at the cursor and scaled by the terminal over c x r cells. Later changes
// edit rows of the same image in place (a=f on frame 1, the root frame), so
// one image id is all the terminal ever holds. q=2: the terminal answers
// nothing, so no reply comes in among the keys.
//
// sixel (DCS "ESC P 0;1;0 q ... ESC \"): one band of pixels, six rows per
// sixel line; colours are registers defined in the band ("#n;2;r;g;b" in
// percent), at most as many as the terminal has (the VT340 has 16), the
// rarest merged into the nearest kept. Raster attributes "1;1;W;H give
// square pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "frontends/terminal/terminal_picture.h"
#include "platform/display.h"

namespace tw {

constexpr std::uint32_t kKittyImageId = 7407;
// Base64 characters per kitty chunk: the protocol's limit.
constexpr std::size_t kKittyChunk = 4096;

// RGBA8 rows of one picture width wide.
struct RgbaRows {
    std::span<const std::uint32_t> pixels;  // width * rows, R in the low byte
    int width = 0;
    int rows = 0;
};

// The whole picture as the image, placed over columns x rows cells at the
// cursor, which stays where it is (C=1).
void append_kitty_image(std::string& out, const RgbaRows& picture, int columns, int rows);
// Rows y .. y + part.rows of the image sent before, replaced in place.
void append_kitty_rows(std::string& out, const RgbaRows& part, int y);
// Frees the image and its placements.
void append_kitty_delete(std::string& out);

// One sixel band: `indices` (width x height, row by row) into `palette`
// (0xRRGGBB), at most `max_registers` colours.
void append_sixel_band(std::string& out, std::span<const std::uint16_t> indices, int width,
                       int height, std::span<const std::uint32_t> palette, int max_registers);

// The cell area of an image: the largest 4:3 picture that fits a terminal
// of columns x rows (fit_picture) above its last row and whose pixels, one
// per pixel of the terminal's cells, fit within the largest image the
// terminal shows (0: no limit), centred in the terminal: as many rows above
// it as below and columns either side (a row or a column less, or a column
// more, to make the margins halve).
CellRect fit_image(int columns, int rows, int cell_width_px, int cell_height_px,
                   int largest_width_px, int largest_height_px);

// Largest piece of a frame sent inside one synchronized update: kitty, for
// one, turns the rest of a longer one into text ("too much data in pending
// mode"). A frame is cut between its pieces (bands, image commands) to keep
// under it; a piece larger by itself goes without the bracket.
constexpr std::size_t kMaxSyncedBytes = 64 * 1024;

// The show as sixel or kitty images over the fitted cell area: the part of
// the front end that turns frames into bytes, as TerminalPicture is for
// character cells. kitty gets the picture once and then the changed rows;
// sixel gets the changed cell rows, each as a band of its own.
class ImagePicture {
public:
    ImagePicture(TerminalGraphics graphics, TerminalColours colours, CellRect rect,
                 int cell_width_px, int cell_height_px, int sixel_registers);
    ~ImagePicture();
    ImagePicture(const ImagePicture&) = delete;
    ImagePicture& operator=(const ImagePicture&) = delete;

    // Appends what brings the terminal from the last frame to this one;
    // nothing when the picture is the same.
    void render(const Display& display, std::string& out);
    // Appends what clears a terminal of columns x rows to black: erased in
    // the default colours, the black written out (for terminals without
    // bce); the image is freed and the next frame sends it whole.
    void clear(std::string& out, int columns, int rows);
    // Appends what frees the image in the terminal (kitty).
    void release(std::string& out) const;

    const CellRect& rect() const { return rect_; }

private:
    struct Impl;
    CellRect rect_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tw
