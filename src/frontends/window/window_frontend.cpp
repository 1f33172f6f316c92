// The window's life: opening it (and again after the text screen), the
// screen from the DAC to the way of drawing, frames paced to the display's
// refresh, and the notes for the end. Events and waits are in
// window_events.cpp, the ways of drawing in window_*_drawing.cpp, X11's
// quirks in window_x11.cpp.
#include "frontends/window/window_frontend.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "frontends/window/stderr_muting.h"
#include "frontends/window/window_drawing.h"
#include "frontends/window/window_icon.h"
#include "frontends/window/window_x11.h"

namespace tw {
namespace {

constexpr const char* kTitle = "Thornwhistle";

// A DAC component has 6 bits; the full range 0-63 spreads over 0-255 so that
// 63 is white, not 252.
constexpr std::uint32_t component_8bit(std::uint8_t c6) {
    return (c6 * 255u + 31u) / 63u;
}

// The task bar's and the window switcher's picture of the window.
void set_window_icon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(kWindowIconPixels), kWindowIconSize, kWindowIconSize, 32,
        kWindowIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon != nullptr) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
}

// Why no display opened, naming what the environment pointed at.
std::string no_display_text() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x11 == nullptr && wayland == nullptr) {
        return "no display (set DISPLAY or WAYLAND_DISPLAY)";
    }
    std::string names;
    if (x11 != nullptr) {
        names = std::string("DISPLAY=") + x11;
    }
    if (wayland != nullptr) {
        names += (names.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
    }
    return "cannot open the display (" + names + ")";
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(const FrontEndOptions& options)
    : options_(options), fullscreen_(options.fullscreen) {
    // SIGINT and SIGTERM end the show through the machine, not through SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const bool named_driver = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!named_driver && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        error_ = no_display_text();
        return;
    }
    {
        // SDL's drivers and the libraries under them report on stderr as
        // they try the display ("XDG_RUNTIME_DIR is invalid", ...); the
        // user gets our one line instead.
        const StderrMuted muted;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = no_display_text() + " (" + SDL_GetError() + ")";
            return;
        }
        video_ready_ = true;
        // Without a display SDL falls back to drawing nowhere; that is no
        // window for a user, unless SDL_VIDEODRIVER asked for it by name.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if ((driver == "offscreen" || driver == "dummy") && !named_driver) {
            error_ = no_display_text();
            return;
        }
        open_window();
    }
    if (error_.empty() && !scale_note_.empty()) {
        std::fprintf(stderr, "%s\n", scale_note_.c_str());
    }
    if (error_.empty() && !crt_note_.empty()) {
        std::fprintf(stderr, "%s\n", crt_note_.c_str());
    }
}

WindowFrontEnd::~WindowFrontEnd() {
    audio_.wait_closed();
    if (x_ != nullptr && x_->lost()) {
        // SDL would wait for the server's answers to the window's end, which
        // never come; the program is ending, and the system frees it all.
        static_cast<void>(drawing_.release());
        return;
    }
    close_window();
    if (video_ready_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    x_.reset();
}

bool WindowFrontEnd::open_window() {
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    const PixelSize size_pt = initial_window_size_pt({usable.w, usable.h}, options_.scale);
    const int scale = window_scale({usable.w, usable.h}, options_.scale);
    if (options_.scale > 0 && scale < options_.scale) {
        scale_note_ = "thornwhistle: --scale=" + std::to_string(options_.scale) +
                      " does not fit the display's usable " + std::to_string(usable.w) + "x" +
                      std::to_string(usable.h) +
                      "; the window opens at --scale=" + std::to_string(scale);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.crt) {
        flags |= SDL_WINDOW_OPENGL;  // for our shader's context
    }
    if (fullscreen_) {
        // Shown once it is known who makes it fullscreen (see
        // cover_display): a window moved after it is mapped may be put
        // back by the events of its mapping.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN;
    }
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size_pt.w,
                               size_pt.h, flags);
    if (window_ == nullptr && (flags & SDL_WINDOW_OPENGL) != 0) {
        // No OpenGL library to load: a window all the same, with the CPU's look.
        crt_note_ = std::string("thornwhistle: --crt: no OpenGL (") + SDL_GetError() +
                    "); the look is drawn on the CPU";
        window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size_pt.w, size_pt.h, flags & ~SDL_WINDOW_OPENGL);
    }
    if (window_ == nullptr) {
        error_ = std::string("cannot open a window (") + SDL_GetError() + ")";
        return false;
    }
    SDL_SetWindowMinimumSize(window_, kShownWidth / 2, kShownHeight / 2);
    set_window_icon(window_);
    if (xlib_ == nullptr) {
        xlib_ = find_xlib(window_);
    }
    if (fullscreen_) {
        if (!has_window_manager(xlib_.get(), window_)) {
            SDL_SetWindowFullscreen(window_, 0);
            fullscreen_ = cover_display(true);
        }
        SDL_ShowWindow(window_);
    }
    if (x_ == nullptr) {  // else a window opened again, on the same connection
        x_ = XConnection::watch(xlib_, window_);
    }
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);

    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
        refresh_period_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / mode.refresh_rate));
    }
    // Our shader where OpenGL is a GPU's, or where SDL_RENDER_DRIVER names
    // OpenGL. Mesa's software rasteriser (no direct rendering, as in Xvfb)
    // spends some 25 times the CPU time of the CPU's own sums, which redraw
    // only the rows that changed, so there the surface draws the look.
    const char* render_driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool gl_named =
        render_driver != nullptr && std::string_view(render_driver).starts_with("opengl");
    if (options_.crt && !gl_named && !has_direct_rendering(xlib_.get(), window_)) {
        drawing_ = open_surface_drawing(window_, true);
    }
    if (options_.crt && drawing_ == nullptr) {
        std::string why;
        drawing_ = open_gl_drawing(window_, !options_.fast, why);
        if (drawing_ == nullptr) {
            drawing_ = open_surface_drawing(window_, true);
            if (drawing_ != nullptr && crt_note_.empty()) {
                crt_note_ = "thornwhistle: --crt: " + why + "; the look is drawn on the CPU";
            }
        }
    }
    // A renderer the user picked through SDL_RENDER_DRIVER is used as asked.
    if (drawing_ == nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr &&
        !has_direct_rendering(xlib_.get(), window_)) {
        drawing_ = open_surface_drawing(window_);
    }
    if (drawing_ == nullptr) {
        // The virtual clock must never wait for the display, so it gets no
        // vsync and relies on the frame pacing below alone.
        drawing_ = open_renderer_drawing(window_, !options_.fast, error_);
    }
    if (drawing_ == nullptr) {
        close_window();
        return false;
    }
    uploaded_version_.reset();
    has_frame_ = false;
    SDL_StartTextInput();
    return true;
}

void WindowFrontEnd::close_window() {
    drawing_.reset();
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (x_ != nullptr) {
            // The errors about a window destroyed from outside arrive now,
            // while the handler that drops them is still set; SDL puts
            // Xlib's own back before it closes the connection.
            x_->sync();
        }
    }
}

void WindowFrontEnd::present(const Display& display) {
    if (window_ == nullptr || window_lost_) {
        return;
    }
    if (uploaded_version_ != display.frame_version() || uploaded_mode_ != display.mode()) {
        if (display.mode() == DisplayMode::text) {
            draw_text_screen(display);
        } else {
            upload(display);
        }
    }
    present_if_due();
}

void WindowFrontEnd::draw_text_screen(const Display& display) {
    text_lit_ = text_screen_picture(display, kTextShownLineRepeat);
    // The show prints on the text screen in attribute 7, light grey: DAC
    // entry 7, which the mode switch has set to the BIOS's default.
    const DacTable& dac = display.dac();
    text_colour_ = component_8bit(dac[3 * 7]) << 16 | component_8bit(dac[3 * 7 + 1]) << 8 |
                   component_8bit(dac[3 * 7 + 2]);
    uploaded_version_ = display.frame_version();
    uploaded_mode_ = DisplayMode::text;
    has_frame_ = true;
    frame_pending_ = true;
}

void WindowFrontEnd::upload(const Display& display) {
    if (uploaded_mode_ != DisplayMode::graphics) {
        uploaded_mode_ = DisplayMode::graphics;
        drawing_->redraw_in_full();  // the text screen covered the picture
    }
    const DacTable& dac = display.dac();
    if (!colours_valid_ || dac != converted_dac_) {
        for (int entry = 0; entry < 256; ++entry) {
            colours_[entry] = 0xFF000000u | component_8bit(dac[3 * entry]) << 16 |
                              component_8bit(dac[3 * entry + 1]) << 8 |
                              component_8bit(dac[3 * entry + 2]);
        }
        converted_dac_ = dac;
        colours_valid_ = true;
    }
    if (!drawing_->upload(display.pixels(), colours_)) {
        return;
    }
    uploaded_version_ = display.frame_version();
    has_frame_ = true;
    frame_pending_ = true;
}

void WindowFrontEnd::present_if_due() {
    if (!frame_pending_ || window_ == nullptr || window_lost_ || Clock::now() < next_present_due_) {
        return;
    }
    render();
    // A millisecond of slack, so that timer jitter never costs a refresh.
    next_present_due_ = Clock::now() + refresh_period_ - std::chrono::milliseconds(1);
}

void WindowFrontEnd::render() {
    const std::optional<PixelSize> output = uploaded_mode_ == DisplayMode::text
                                                ? drawing_->draw_text(text_lit_, text_colour_)
                                                : drawing_->draw_picture();
    if (output) {
        output_px_ = *output;
    }
    frame_pending_ = false;
    x_read_along_ = true;
    ++frames_presented_;
}

void WindowFrontEnd::play_samples(std::span<const std::int16_t> samples) {
    // The device opens with each sound after a silence (sdl_audio.h).
    if (!audio_.has_device() && !audio_.failed() && !audio_.open() && audio_.failed()) {
        add_note("thornwhistle: no audio device; the show ran silent");
    }
    audio_.queue(samples);
    note_sound_lost();
}

void WindowFrontEnd::note_sound_lost() {
    if (audio_.lost() && !sound_lost_noted_) {
        sound_lost_noted_ = true;
        add_note("thornwhistle: the sound device went away during the show; the rest ran silent");
    }
}

void WindowFrontEnd::enter_graphics() {
    if (window_ == nullptr && video_ready_ && !window_lost_ && !open_window()) {
        add_note("thornwhistle: " + error_);
    }
}

void WindowFrontEnd::add_note(const std::string& line) {
    note_ += (note_.empty() ? "" : "\n") + line;
}

std::string WindowFrontEnd::end_note() const {
    if (x_ != nullptr && x_->lost()) {
        return note_ + (note_.empty() ? "" : "\n") +
               "thornwhistle: the connection to the X server was lost";
    }
    return note_;
}

std::unique_ptr<FrontEnd> make_window_front_end(const FrontEndOptions& options,
                                                std::string& error) {
    auto front_end = std::make_unique<WindowFrontEnd>(options);
    if (!front_end->error().empty()) {
        error = front_end->error();
        return nullptr;
    }
    return front_end;
}

}  // namespace tw
