// The picture as a VGA monitor showed it (--crt): mode 13h's 200 rows as 400
// beam lines, each a soft band that widens with its brightness, a little
// horizontal blur and bloom, an aperture grille, and the tube's gamma. One
// definition: the window's and the page's shaders are made from the numbers
// below, and the recorder draws its frames with the CPU's version of the
// same sums, so the three agree. Pure arithmetic, no host library.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frontends/changed_rows.h"
#include "frontends/picture_geometry.h"

namespace tw {

// What the look is made of. Widths are Gaussian sigmas: the lines' in
// beam lines, the blur's and the bloom's in source pixels.
struct CrtLook {
    // The VGA scans 400 lines in every mode the show uses: 200 rows twice,
    // or the text screen's 400 rows once.
    static constexpr int kBeamLines = 400;
    // A dark line leaves a gap as wide as itself; a bright one fills it.
    // Each line gives its row's light whatever its width.
    static constexpr float kLineWidthDark = 0.20f;
    static constexpr float kLineWidthBright = 0.40f;
    // Each line is also blurred by this much of an output pixel (squared),
    // so that its sharpness never beats against the pixel rows...
    static constexpr float kPixelBlur = 0.25f;
    // ...and below 2.4 output pixels a line (beam lines per output pixel
    // above kLinesFade) the lines give way to their even light, gone at
    // two pixels a line: there the rows could only show 400 lines beating.
    static constexpr float kLinesFade = 1.0f / 2.4f;
    static constexpr float kLinesGone = 0.5f;
    static constexpr float kBlur = 0.35f;
    static constexpr float kBloomWidth = 0.9f;
    static constexpr float kBloom = 0.10f;
    // The grille: each output column passes one primary whole and the other
    // two at this much, so the picture loses a fifth before the gain below
    // makes it up.
    static constexpr float kMaskOther = 0.70f;
    static constexpr float kGain = 3.0f / (1.0f + 2.0f * kMaskOther);
    // The tube turns the signal into light with a gamma of 2.4; the screen
    // it is shown on expects light encoded for 2.2.
    static constexpr float kGammaIn = 2.4f;
    static constexpr float kGammaOut = 2.2f;
};

// The shaders of the look, for a quad over the picture's rectangle. `es`
// gives GLSL ES 1.00 (WebGL), else GLSL 1.20 (OpenGL 2.1); the bodies are
// the same text. Attribute `corner` (-1..1); uniforms: `screen` (the
// source's colours, nearest), `source` (its size in pixels), `picture`
// (the rectangle's size in pixels) and `origin` (its lower-left corner in
// the framebuffer, as gl_FragCoord counts).
std::string crt_vertex_shader(bool es);
std::string crt_fragment_shader(bool es);

// The CPU's version: a source of palette indices (320x200, or the text
// screen's 640x400) drawn with the look at picture_px, in 0xFFRRGGBB.
class CrtPicture {
public:
    CrtPicture(PixelSize source_px, PixelSize picture_px);

    PixelSize source_size() const { return source_px_; }
    PixelSize picture_size() const { return picture_px_; }

    // As SharpScaler::draw: only the rows that a changed source row reaches
    // are drawn again, unless redraw_all.
    RowSpan draw(std::span<const std::uint8_t> source,
                 const std::array<std::uint32_t, 256>& colours, std::uint32_t* out,
                 std::ptrdiff_t pitch_px);
    void redraw_all() { changed_.redraw_all(); }

private:
    // One output row's three nearest beam lines: the source row each shows
    // and its profile, tabulated over the line's brightness.
    struct RowLines {
        std::array<int, 3> source_row{};
        std::array<std::array<float, 65>, 3> profile{};
    };
    struct ColumnTaps {
        std::array<int, 4> source_x{};
        std::array<float, 4> blur{};
        std::array<float, 4> bloom{};
    };

    void spread_row(int row, std::span<const std::uint8_t> source,
                    const std::array<std::uint32_t, 256>& colours);

    PixelSize source_px_;
    PixelSize picture_px_;
    std::vector<RowLines> rows_;
    std::vector<ColumnTaps> columns_;
    std::vector<float> spread_;  // each source row blurred to the picture's width, RGB, linear
    ChangedRows changed_;
};

}  // namespace tw
