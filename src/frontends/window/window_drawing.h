// The ways the window draws: through SDL's renderer (OpenGL where there is
// a GPU), or on the window surface with the scale done on the CPU, where
// OpenGL would be Mesa's software rasteriser (an X server without direct
// rendering, such as Xvfb): five times the CPU time and 80 MB for the same
// two passes. With --crt, our shader through OpenGL, or the surface with the
// CPU's look where OpenGL would be that rasteriser or cannot be had. Each
// fits the picture at 4:3 in the window's output, black around it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/window_layout.h"
#include "platform/display.h"

struct SDL_Window;

namespace tw {

// The text screen as the VGA's text mode shows it: 8x8 glyphs with every
// row doubled, 640x400 in all.
inline constexpr int kTextWidth_px = kTextPictureWidth;
inline constexpr int kTextHeight_px = kTextPictureHeight * kTextShownLineRepeat;

// The DAC's 256 entries as 0xFFRRGGBB.
using Colours = std::array<std::uint32_t, 256>;

class WindowDrawing {
public:
    virtual ~WindowDrawing() = default;

    // The graphics screen for the next draw_picture; false when it could not
    // be taken (and the one before stays).
    virtual bool upload(const Pixels& pixels, const Colours& colours) = 0;
    // The draws return the output's size in pixels once they know it.
    virtual std::optional<PixelSize> draw_picture() = 0;
    // `lit` is kTextWidth_px x kTextHeight_px, non-zero where a glyph is lit
    // in `colour` (0xRRGGBB).
    virtual std::optional<PixelSize> draw_text(const std::vector<std::uint8_t>& lit,
                                               std::uint32_t colour) = 0;
    // The next draw covers the whole window, not only the rows that changed
    // (after a change of fullscreen, or the text screen).
    virtual void redraw_in_full() = 0;
    // After the device lost every texture: false when they cannot be made
    // again.
    virtual bool recreate() = 0;
};

// SDL's renderer; with vsync unless the virtual clock runs as fast as it
// can. nullptr, with why in `error`, when it cannot draw in the window.
std::unique_ptr<WindowDrawing> open_renderer_drawing(SDL_Window* window, bool vsync,
                                                     std::string& error);

// The window surface, scaled on the CPU (with the CRT look when `crt`);
// nullptr when the surface is not of 32-bit pixels.
std::unique_ptr<WindowDrawing> open_surface_drawing(SDL_Window* window, bool crt = false);

// The CRT look through an OpenGL 2.1 context of the window's (made with
// SDL_WINDOW_OPENGL); nullptr, with why in `error`, when there is none or
// it cannot run the shader.
std::unique_ptr<WindowDrawing> open_gl_drawing(SDL_Window* window, bool vsync, std::string& error);

// The text screen's lit and dark pixels into 32-bit pixels of any format.
inline void fill_text_pixels(const std::vector<std::uint8_t>& lit, void* pixels, int pitch_bytes,
                             std::uint32_t lit_pixel, std::uint32_t dark_pixel) {
    for (int y = 0; y < kTextHeight_px; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch_bytes);
        const std::uint8_t* source = lit.data() + static_cast<std::size_t>(y) * kTextWidth_px;
        for (int x = 0; x < kTextWidth_px; ++x) {
            row[x] = source[x] != 0 ? lit_pixel : dark_pixel;
        }
    }
}

}  // namespace tw
