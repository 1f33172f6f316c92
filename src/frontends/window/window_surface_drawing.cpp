// The picture on the window surface, straight to the X server and not
// through OpenGL: the same sharp scale in one pass on the CPU, redrawing
// only the rows that changed; or, with --crt where OpenGL cannot be had,
// the CRT look by the CPU's sums.
#include <SDL.h>

#include "frontends/crt_look.h"
#include "frontends/sharp_scaler.h"
#include "frontends/window/window_drawing.h"

namespace tw {
namespace {

// The look's pixels are 0xFFRRGGBB; the surface's may be another order of
// the same bytes, so the colours go in swapped to come out right. (The
// look's sums treat each channel alike but for the grille's stripes, which
// then run in the surface's order.)
Colours to_surface(const SDL_Surface* surface, const Colours& colours) {
    Colours mapped{};
    for (int entry = 0; entry < 256; ++entry) {
        const std::uint32_t c = colours[entry];
        mapped[entry] =
            SDL_MapRGB(surface->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF) | 0xFF000000u;
    }
    return mapped;
}

class SurfaceDrawing final : public WindowDrawing {
public:
    SurfaceDrawing(SDL_Window* window, bool crt) : window_(window), crt_(crt) {}

    bool upload(const Pixels& pixels, const Colours& colours) override {
        frame_ = pixels;
        colours_ = colours;
        return true;
    }
    std::optional<PixelSize> draw_picture() override;
    std::optional<PixelSize> draw_text(const std::vector<std::uint8_t>& lit,
                                       std::uint32_t colour) override;
    void redraw_in_full() override { full_update_ = true; }
    bool recreate() override { return true; }  // no textures to lose

private:
    // The CRT look of a source at the picture's size; made anew for another.
    CrtPicture& look(PixelSize source_px, PixelSize picture_px);

    SDL_Window* window_;
    bool crt_;
    std::optional<CrtPicture> look_;
    Pixels frame_{};  // the screen as last uploaded
    Colours colours_{};
    std::optional<SharpScaler> scaler_;
    PixelSize output_px_{};  // what scaler_ was made for
    PixelRect rect_{};
    bool full_update_ = true;
};

CrtPicture& SurfaceDrawing::look(PixelSize source_px, PixelSize picture_px) {
    if (!look_ || look_->source_size() != source_px || look_->picture_size() != picture_px) {
        look_.emplace(source_px, picture_px);
    }
    return *look_;
}

std::optional<PixelSize> SurfaceDrawing::draw_picture() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // renewed after a resize
    if (surface == nullptr) {
        return std::nullopt;
    }
    const PixelSize output{surface->w, surface->h};
    const PixelRect rect = picture_rect(output);
    if (output != output_px_ || rect != rect_ || !scaler_) {
        scaler_.emplace(PixelSize{kScreenWidth, kScreenHeight}, PixelSize{rect.w, rect.h});
        output_px_ = output;
        rect_ = rect;
        full_update_ = true;
    }
    if (full_update_) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        scaler_->redraw_all();
        if (crt_) {
            look({kScreenWidth, kScreenHeight}, {rect.w, rect.h}).redraw_all();
        }
    }
    if (rect.w <= 0 || rect.h <= 0) {
        return output;
    }
    std::array<std::uint32_t, 256> mapped{};
    for (int entry = 0; entry < 256; ++entry) {
        const std::uint32_t c = colours_[entry];
        mapped[entry] = SDL_MapRGB(surface->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return output;
    }
    auto* picture = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                     rect.y * surface->pitch) +
                    rect.x;
    const RowSpan drawn =
        crt_ ? look({kScreenWidth, kScreenHeight}, {rect.w, rect.h})
                   .draw(frame_, to_surface(surface, colours_), picture, surface->pitch / 4)
             : scaler_->draw(frame_, mapped, picture, surface->pitch / 4);
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    if (drawn.empty() && !full_update_) {
        return output;
    }
    const SDL_Rect changed =
        full_update_ ? SDL_Rect{0, 0, output.w, output.h}
                     : SDL_Rect{rect.x, rect.y + drawn.top, rect.w, drawn.bottom - drawn.top + 1};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    full_update_ = false;
    return output;
}

std::optional<PixelSize> SurfaceDrawing::draw_text(const std::vector<std::uint8_t>& lit,
                                                   std::uint32_t colour) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        return std::nullopt;
    }
    const PixelSize output{surface->w, surface->h};
    const PixelRect rect = picture_rect(output);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (crt_ && rect.w > 0 && rect.h > 0) {
        Colours colours{};
        colours[1] = 0xFF000000u | colour;
        std::vector<std::uint8_t> source(lit.size());
        for (std::size_t i = 0; i < lit.size(); ++i) {
            source[i] = lit[i] != 0 ? 1 : 0;
        }
        if (!SDL_MUSTLOCK(surface) || SDL_LockSurface(surface) == 0) {
            auto* picture =
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 rect.y * surface->pitch) +
                rect.x;
            CrtPicture& text_look = look({kTextWidth_px, kTextHeight_px}, {rect.w, rect.h});
            text_look.redraw_all();
            text_look.draw(source, to_surface(surface, colours), picture, surface->pitch / 4);
            if (SDL_MUSTLOCK(surface)) {
                SDL_UnlockSurface(surface);
            }
        }
        SDL_UpdateWindowSurface(window_);
        full_update_ = true;
        return output;
    }
    SDL_Surface* text = SDL_CreateRGBSurfaceWithFormat(0, kTextWidth_px, kTextHeight_px, 32,
                                                       surface->format->format);
    if (text != nullptr && rect.w > 0 && rect.h > 0) {
        fill_text_pixels(
            lit, text->pixels, text->pitch,
            SDL_MapRGB(surface->format, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF),
            SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
        SDL_SoftStretchLinear(text, nullptr, surface, &target);
    }
    SDL_FreeSurface(text);
    SDL_UpdateWindowSurface(window_);
    full_update_ = true;  // the picture, when it comes back, is drawn in full
    return output;
}

}  // namespace

std::unique_ptr<WindowDrawing> open_surface_drawing(SDL_Window* window, bool crt) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        return nullptr;
    }
    // Black until the show draws: the window shows no stale desktop contents.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
    return std::make_unique<SurfaceDrawing>(window, crt);
}

}  // namespace tw
