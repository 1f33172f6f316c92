// The picture through SDL's renderer: the screen in a 320x200 texture,
// scaled in two passes on the GPU.
#include <SDL.h>

#include <algorithm>

#include "frontends/window/window_drawing.h"

namespace tw {
namespace {

// Owns the renderer and up to three textures made from it. upload() fills the screen texture, and
// draw_picture() scales it to the window, mostly by way of prescaled_; the text has a texture of
// its own. The textures keep their contents between draws, so a picture can be shown again without
// a new upload.
class RendererDrawing final : public WindowDrawing {
public:
    explicit RendererDrawing(SDL_Renderer* renderer) : renderer_(renderer) {}
    // The textures go first: destroying a renderer frees its textures too, and the pointers held
    // here would then dangle.
    ~RendererDrawing() override {
        destroy_textures();
        SDL_DestroyRenderer(renderer_);
    }
    RendererDrawing(const RendererDrawing&) = delete;
    RendererDrawing& operator=(const RendererDrawing&) = delete;

    bool create_textures();
    bool upload(const Pixels& pixels, const Colours& colours) override;
    std::optional<PixelSize> draw_picture() override;
    std::optional<PixelSize> draw_text(const std::vector<std::uint8_t>& lit,
                                       std::uint32_t colour) override;
    void redraw_in_full() override {}  // every present draws it all
    // Only the screen texture is made again at once, and it holds no picture until the next
    // upload(). The other two are null afterwards, and the draw that needs them creates them.
    bool recreate() override {
        destroy_textures();
        return create_textures();
    }

private:
    void destroy_textures();
    PixelSize output_size() const;

    SDL_Renderer* renderer_;
    SDL_Texture* screen_texture_ = nullptr;  // 320x200, streaming
    SDL_Texture* prescaled_ = nullptr;       // integer multiple, render target
    // Zero while there is no prescaled_, so it describes the texture only when that exists.
    PixelSize prescaled_px_{};
    SDL_Texture* text_texture_ = nullptr;  // 640x400, streaming
};

// Expects screen_texture_ to be null, as it overwrites the pointer without freeing it. Nearest
// scaling keeps the source pixels hard-edged when they are enlarged.
bool RendererDrawing::create_textures() {
    screen_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    if (screen_texture_ == nullptr) {
        return false;
    }
    SDL_SetTextureScaleMode(screen_texture_, SDL_ScaleModeNearest);
    return true;
}

// Each pointer is set back to null, so a second call does nothing and the textures made on demand
// are created afresh.
void RendererDrawing::destroy_textures() {
    if (prescaled_ != nullptr) {
        SDL_DestroyTexture(prescaled_);
        prescaled_ = nullptr;
        prescaled_px_ = {};
    }
    if (screen_texture_ != nullptr) {
        SDL_DestroyTexture(screen_texture_);
        screen_texture_ = nullptr;
    }
    if (text_texture_ != nullptr) {
        SDL_DestroyTexture(text_texture_);
        text_texture_ = nullptr;
    }
}

PixelSize RendererDrawing::output_size() const {
    int output_w = 0;
    int output_h = 0;
    SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
    return {output_w, output_h};
}

// Replaces the whole picture. Locked memory needn't hold the old texels, so each pixel has to be
// written before the unlock. False means the lock failed and nothing was changed.
bool RendererDrawing::upload(const Pixels& pixels, const Colours& colours) {
    void* texels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(screen_texture_, nullptr, &texels, &pitch_bytes) != 0) {
        return false;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
        // Rows are stepped by the pitch SDL reports, in bytes, because it may be larger than 320 *
        // 4 = 1280.
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + y * pitch_bytes);
        const std::uint8_t* source = pixels.data() + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) {
            row[x] = colours[source[x]];
        }
    }
    SDL_UnlockTexture(screen_texture_);
    return true;
}

std::optional<PixelSize> RendererDrawing::draw_picture() {
    const PixelSize output = output_size();
    const PixelRect rect = picture_rect(output);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    // A limit of 0 means the renderer states none, and 4096 stands in for it. The smaller limit
    // bounds both sides: 16384 by 8192 gives 8192.
    const int max_side = std::min(info.max_texture_width > 0 ? info.max_texture_width : 4096,
                                  info.max_texture_height > 0 ? info.max_texture_height : 4096);
    const PixelSize prescale = integer_prescale_size({rect.w, rect.h}, max_side);

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
    // A target of 1600x1200 is 5 times 320 by 6 times 200, so one nearest-neighbour copy can fill
    // it evenly. At 1280x960 the height is 4.8 times 200, and the intermediate texture is needed.
    const bool exact = prescale.w == rect.w && prescale.h == rect.h;
    if (!exact && SDL_RenderTargetSupported(renderer_)) {
        // The texture is kept from frame to frame and replaced only when the size changes, as
        // after a resize. If creation fails, the size goes back to zero, this frame takes the
        // direct copy below, and the next draw tries again.
        if (prescaled_ == nullptr || prescaled_px_ != prescale) {
            if (prescaled_ != nullptr) {
                SDL_DestroyTexture(prescaled_);
            }
            prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_TARGET, prescale.w, prescale.h);
            prescaled_px_ = prescaled_ ? prescale : PixelSize{};
            if (prescaled_ != nullptr) {
                SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
            }
        }
    }
    if (!exact && prescaled_ != nullptr) {
        // Sharp pixels first, then a linear pass of less than one source
        // pixel: crisp edges without the uneven rows of a non-integer
        // nearest-neighbour scale.
        SDL_SetRenderTarget(renderer_, prescaled_);
        // This copy covers the whole target, so the texture needs no clear of its own.
        SDL_RenderCopy(renderer_, screen_texture_, nullptr, nullptr);
        // Back to the window before the clear, which would otherwise wipe the texture just filled.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &target);
    } else {
        // Also the way out when render targets aren't supported or the texture couldn't be made:
        // the picture still appears, with nearest-neighbour scaling straight to its final size.
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, screen_texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
    return output;
}

// Fills and shows the text in one call, with a single linear scale and no prescaled step. On
// nullopt nothing has been presented, so the window keeps its last frame. The screen texture isn't
// touched, and draw_picture() can still show the last upload.
std::optional<PixelSize> RendererDrawing::draw_text(const std::vector<std::uint8_t>& lit,
                                                    std::uint32_t colour) {
    // Made at the first text screen, so a run that shows none never allocates it.
    if (text_texture_ == nullptr) {
        text_texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kTextWidth_px, kTextHeight_px);
        if (text_texture_ == nullptr) {
            return std::nullopt;
        }
        SDL_SetTextureScaleMode(text_texture_, SDL_ScaleModeLinear);
    }
    void* texels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(text_texture_, nullptr, &texels, &pitch_bytes) != 0) {
        return std::nullopt;
    }
    fill_text_pixels(lit, texels, pitch_bytes, 0xFF000000u | colour, 0xFF000000u);
    SDL_UnlockTexture(text_texture_);
    const PixelSize output = output_size();
    const PixelRect rect = picture_rect(output);
    const SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, text_texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    return output;
}

}  // namespace

// Tries an accelerated renderer first and falls back to SDL's software one, which is requested
// without vsync even when `vsync` is set. Returns null with the reason in `error` if neither opens
// or the screen texture can't be made.
std::unique_ptr<WindowDrawing> open_renderer_drawing(SDL_Window* window, bool vsync,
                                                     std::string& error) {
    SDL_Renderer* renderer = SDL_CreateRenderer(
        window, -1, SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    if (renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
        return nullptr;
    }
    // The drawing owns the renderer from here. On the failure below, SDL's error text is copied
    // before the return destroys both.
    auto drawing = std::make_unique<RendererDrawing>(renderer);
    if (!drawing->create_textures()) {
        error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
        return nullptr;
    }
    // Black until the show draws: the window shows no stale desktop contents.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    return drawing;
}

}  // namespace tw
