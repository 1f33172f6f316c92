// The picture on the window surface, straight to the X server and not
// through OpenGL: the same sharp scale in one pass on the CPU, redrawing
// only the rows that changed.
#include <SDL.h>

#include "frontends/sharp_scaler.h"
#include "frontends/window/window_drawing.h"

namespace tw {
namespace {

class SurfaceDrawing final : public WindowDrawing {
public:
    explicit SurfaceDrawing(SDL_Window* window) : window_(window) {}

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
    SDL_Window* window_;
    Pixels frame_{};  // the screen as last uploaded
    Colours colours_{};
    std::optional<SharpScaler> scaler_;
    PixelSize output_px_{};  // what scaler_ was made for
    PixelRect rect_{};
    bool full_update_ = true;
};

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
    const RowSpan drawn = scaler_->draw(frame_, mapped, picture, surface->pitch / 4);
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

std::unique_ptr<WindowDrawing> open_surface_drawing(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        return nullptr;
    }
    // Black until the show draws: the window shows no stale desktop contents.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
    return std::make_unique<SurfaceDrawing>(window);
}

}  // namespace tw
