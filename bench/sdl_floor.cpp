// The window's floor for bench/lean_bench.sh: a minimal SDL program that
// presents what the show's window presents while idle, one new frame a tick
// (18.2 Hz) in which one text row of the 320x200 screen changes (the
// countdown's clock, or a row the title's pulse recolours), scaled without
// blending into a window of W x H pixels, until it is killed. Like the show
// under Xvfb, it draws on the window surface on the CPU and hands over only
// the rows that changed.
//
//   sdl_floor [W H]
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kBandTop = 96;  // the changing text row, 8 pixels high

// Draws source rows [from, to) of the screen into the window surface, the
// picture's 4:3 area centred; returns the output rows they cover.
SDL_Rect draw_rows(SDL_Surface* surface, const std::vector<std::uint8_t>& screen,
                   const std::uint32_t* palette, int from, int to) {
    const int picture_h = surface->w * 3 / 4 * kHeight / 240;
    const int top = (surface->h - picture_h) / 2;
    const int y0 = top + from * picture_h / kHeight;
    const int y1 = top + to * picture_h / kHeight;
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                     y * surface->pitch);
        const std::uint8_t* source =
            &screen[static_cast<std::size_t>(((y - top) * kHeight / picture_h) * kWidth)];
        for (int x = 0; x < surface->w; ++x) {
            row[x] = palette[source[x * kWidth / surface->w]];
        }
    }
    return {0, y0, surface->w, y1 - y0};
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 640;
    const int height = argc > 2 ? std::atoi(argv[2]) : 480;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The surface straight to the X server, not through OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("sdl_floor: %s", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, 0);
    if (window == nullptr) {
        SDL_Log("sdl_floor: %s", SDL_GetError());
        return 1;
    }
    std::vector<std::uint8_t> screen(kWidth * kHeight, 0);
    std::uint32_t palette[256];
    for (std::uint32_t i = 0; i < 256; ++i) {
        palette[i] = 0xFF000000u | (i * 0x010101u);
    }
    const std::uint32_t tick_ms = 55;
    std::uint32_t next = SDL_GetTicks();
    bool first = true;
    for (std::uint32_t frame = 0;; ++frame) {
        for (int y = kBandTop; y < kBandTop + 8; ++y) {
            for (int x = 120; x < 200; ++x) {
                screen[static_cast<std::size_t>(y * kWidth + x)] =
                    static_cast<std::uint8_t>((x + y + frame) & 0x1F);
            }
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface != nullptr && SDL_LockSurface(surface) == 0) {
            const SDL_Rect rect = first
                                      ? draw_rows(surface, screen, palette, 0, kHeight)
                                      : draw_rows(surface, screen, palette, kBandTop, kBandTop + 8);
            SDL_UnlockSurface(surface);
            if (first) {
                SDL_UpdateWindowSurface(window);
            } else {
                SDL_UpdateWindowSurfaceRects(window, &rect, 1);
            }
            first = false;
        }
        next += tick_ms;
        for (;;) {
            SDL_Event event;
            while (SDL_PollEvent(&event) != 0) {
                if (event.type == SDL_QUIT) {
                    return 0;
                }
                first = first || event.type == SDL_WINDOWEVENT;
            }
            const auto now = SDL_GetTicks();
            if (static_cast<std::int32_t>(next - now) <= 0) {
                break;
            }
            SDL_WaitEventTimeout(nullptr, static_cast<int>(next - now));
        }
    }
}
