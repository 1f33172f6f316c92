#include "frontends/window/window_frontend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/window/stderr_muting.h"
#include "frontends/window/window_icon.h"
#include "frontends/window/window_keys.h"
#include "system/signals.h"

namespace tw {
namespace {

constexpr const char* kTitle = "Thornwhistle";

// Without an X connection to poll (Wayland, ...), a signal only writes to
// the wake pipe, which SDL's wait does not watch, so a wait is cut into
// slices this long to notice it.
constexpr auto kSignalSlice = std::chrono::milliseconds(50);

// The text screen as the VGA's text mode shows it: 8x8 glyphs with every
// row doubled, 640x400 in all.
constexpr int kTextWidth_px = kTextPictureWidth;
constexpr int kTextHeight_px = kTextPictureHeight * kTextShownLineRepeat;

// Xlib's protocol errors go to one handler for the whole process, and the
// default one prints the error and exits. Requests on a window that the X
// server or the window manager destroyed fail with BadWindow or BadDrawable,
// until its DestroyNotify is read and when SDL lets the window go: those are
// expected and dropped. Other errors go on to the handler set before (SDL's,
// then Xlib's). Xlib gives a handler no context, so the one before is kept
// here, set once while the window opens.
using XErrorHandlerFunction = int (*)(::Display*, XErrorEvent*);
XErrorHandlerFunction g_previous_x_error_handler = nullptr;

int drop_lost_window_errors(::Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        return 0;
    }
    return g_previous_x_error_handler != nullptr ? g_previous_x_error_handler(display, error) : 0;
}

// A DAC component has 6 bits; the full range 0-63 spreads over 0-255 so that
// 63 is white, not 252.
constexpr std::uint32_t component_8bit(std::uint8_t c6) {
    return (c6 * 255u + 31u) / 63u;
}

bool signal_waiting() {
    const int fd = signal_wake_fd();
    if (fd < 0) {
        return false;
    }
    pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
    return poll(&entry, 1, 0) > 0;
}

// The X connection and window under an SDL window, in `info`; false when
// the window is not on X11.
bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
           info.subsystem == SDL_SYSWM_X11;
}

// Whether OpenGL can run on a GPU. An X server offers that through DRI2 or
// DRI3; without them (Xvfb, X over the network) Mesa rasterises in software.
// Other systems (Wayland, ...) are taken to have a GPU. Xlib comes with SDL
// but is not linked here, so it is looked up in the process.
bool has_direct_rendering(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) {
        return true;
    }
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return true;
    }
    using QueryExtension = int (*)(::Display*, const char*, int*, int*, int*);
    const auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
    bool direct = true;
    if (query != nullptr) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        direct = query(info.info.x11.display, "DRI3", &opcode, &event, &error) != 0 ||
                 query(info.info.x11.display, "DRI2", &opcode, &event, &error) != 0;
    }
    dlclose(xlib);
    return direct;
}

// The text screen's lit and dark pixels into 32-bit pixels of any format.
void fill_text_pixels(const std::vector<std::uint8_t>& lit, void* pixels, int pitch_bytes,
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

// The X window under an SDL window, or 0.
::Window x11_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    return x11_info(window, info) ? info.info.x11.window : 0;
}

// Whether a window manager runs, which is what acts on a request for
// fullscreen. One that follows the desktop's conventions (EWMH) names its
// own window on the root window. Not X11: the compositor manages windows.
bool has_window_manager(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) {
        return true;
    }
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return true;
    }
    using InternAtom = Atom (*)(::Display*, const char*, int);
    using DefaultRoot = ::Window (*)(::Display*);
    using GetProperty = int (*)(::Display*, ::Window, Atom, long, long, int, Atom, Atom*, int*,
                                unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    const auto intern = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
    const auto root = reinterpret_cast<DefaultRoot>(dlsym(xlib, "XDefaultRootWindow"));
    const auto get = reinterpret_cast<GetProperty>(dlsym(xlib, "XGetWindowProperty"));
    const auto release = reinterpret_cast<Free>(dlsym(xlib, "XFree"));
    bool managed = true;
    if (intern != nullptr && root != nullptr && get != nullptr && release != nullptr) {
        ::Display* display = info.info.x11.display;
        // Only if it exists: an atom nobody made means no manager either.
        const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
        managed = false;
        if (check != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            managed = get(display, root(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                          &count, &after, &data) == Success &&
                      data != nullptr && count == 1;
            if (data != nullptr) {
                release(data);
            }
        }
    }
    dlclose(xlib);
    return managed;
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

// The X connection under SDL's window: its socket to wait on, its queue, and
// the error handler for a window destroyed from outside. Xlib comes with SDL
// but is not linked here, so its functions are looked up in the process.
struct XConnection {
    void* xlib = nullptr;  // held, so that the functions stay loaded
    ::Display* display = nullptr;
    int fd = -1;
    int (*queue_length)(::Display*) = nullptr;
    int (*flush)(::Display*) = nullptr;
    int (*sync)(::Display*, int) = nullptr;
    XErrorHandlerFunction (*set_error_handler)(XErrorHandlerFunction) = nullptr;
    bool handler_set = false;
    // The connection broke (the server died): set by Xlib's exit handler,
    // which returns instead of calling exit(), so that the run ends through
    // the program's own path and its outputs are completed.
    bool lost = false;

    XConnection() = default;
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ~XConnection() {
        if (handler_set) {
            set_error_handler(g_previous_x_error_handler);
            g_previous_x_error_handler = nullptr;
        }
        if (xlib != nullptr) {
            dlclose(xlib);
        }
    }
};

// Xlib's I/O error handler (process-wide) prints its own line; the exit
// handler after it (per connection, libX11 1.7 on) would call exit(). Both
// are replaced: the one is silent, the other marks the connection lost.
int quiet_x_io_error(::Display*) {
    return 0;
}

void mark_x_connection_lost(::Display*, void* connection) {
    static_cast<XConnection*>(connection)->lost = true;
}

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
}

WindowFrontEnd::~WindowFrontEnd() {
    audio_.wait_closed();
    if (x_ != nullptr && x_->lost) {
        // SDL would wait for the server's answers to the window's end, which
        // never come; the program is ending, and the system frees it all.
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
    if (fullscreen_) {
        // Shown once it is known who makes it fullscreen (see
        // cover_display): a window moved after it is mapped may be put
        // back by the events of its mapping.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN;
    }
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size_pt.w,
                               size_pt.h, flags);
    if (window_ == nullptr) {
        error_ = std::string("cannot open a window (") + SDL_GetError() + ")";
        return false;
    }
    SDL_SetWindowMinimumSize(window_, kShownWidth / 2, kShownHeight / 2);
    set_window_icon(window_);
    if (fullscreen_) {
        if (!has_window_manager(window_)) {
            SDL_SetWindowFullscreen(window_, 0);
            fullscreen_ = cover_display(true);
        }
        SDL_ShowWindow(window_);
    }
    watch_x_connection();
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);

    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
        refresh_period_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / mode.refresh_rate));
    }
    // A renderer the user picked through SDL_RENDER_DRIVER is used as asked.
    cpu_scaling_ = SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && !has_direct_rendering(window_);
    if (cpu_scaling_) {
        // The window surface straight to the X server, not through OpenGL.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface != nullptr && surface->format->BytesPerPixel == 4) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(window_);
            cpu_full_update_ = true;
            uploaded_version_.reset();
            has_frame_ = false;
            SDL_StartTextInput();
            return true;
        }
        cpu_scaling_ = false;
    }

    // The virtual clock must never wait for the display, so it gets no vsync
    // and relies on the frame pacing below alone.
    const Uint32 vsync = options_.fast ? 0 : SDL_RENDERER_PRESENTVSYNC;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        error_ = std::string("cannot draw in the window (") + SDL_GetError() + ")";
        close_window();
        return false;
    }
    if (!create_textures()) {
        error_ = std::string("cannot draw in the window (") + SDL_GetError() + ")";
        close_window();
        return false;
    }
    // Black until the show draws: the window shows no stale desktop contents.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    SDL_StartTextInput();
    return true;
}

void WindowFrontEnd::watch_x_connection() {
    SDL_SysWMinfo info;
    if (!x11_info(window_, info)) {
        return;
    }
    if (x_ != nullptr) {
        return;  // a window opened again, on the same connection
    }
    auto x = std::make_unique<XConnection>();
    x->xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x->xlib == nullptr) {
        return;
    }
    const auto connection_number =
        reinterpret_cast<int (*)(::Display*)>(dlsym(x->xlib, "XConnectionNumber"));
    x->queue_length = reinterpret_cast<int (*)(::Display*)>(dlsym(x->xlib, "XQLength"));
    x->flush = reinterpret_cast<int (*)(::Display*)>(dlsym(x->xlib, "XFlush"));
    x->sync = reinterpret_cast<int (*)(::Display*, int)>(dlsym(x->xlib, "XSync"));
    x->set_error_handler = reinterpret_cast<XErrorHandlerFunction (*)(XErrorHandlerFunction)>(
        dlsym(x->xlib, "XSetErrorHandler"));
    if (connection_number == nullptr || x->queue_length == nullptr || x->flush == nullptr ||
        x->sync == nullptr || x->set_error_handler == nullptr) {
        return;
    }
    x->display = info.info.x11.display;
    x->fd = connection_number(x->display);
    using IoErrorExitHandler = void (*)(::Display*, void*);
    using IoErrorHandler = int (*)(::Display*);
    const auto set_io_error_exit_handler =
        reinterpret_cast<void (*)(::Display*, IoErrorExitHandler, void*)>(
            dlsym(x->xlib, "XSetIOErrorExitHandler"));
    const auto set_io_error_handler =
        reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(x->xlib, "XSetIOErrorHandler"));
    if (set_io_error_exit_handler != nullptr && set_io_error_handler != nullptr) {
        set_io_error_exit_handler(x->display, mark_x_connection_lost, x.get());
        set_io_error_handler(quiet_x_io_error);
    }
    const XErrorHandlerFunction previous = x->set_error_handler(drop_lost_window_errors);
    if (previous != drop_lost_window_errors) {
        g_previous_x_error_handler = previous;
    }
    x->handler_set = true;
    // X events as they come, for the window's DestroyNotify.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    x_ = std::move(x);
}

void WindowFrontEnd::close_window() {
    destroy_textures();
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (x_ != nullptr) {
            // The errors about a window destroyed from outside arrive now,
            // while the handler that drops them is still set; SDL puts
            // Xlib's own back before it closes the connection.
            x_->sync(x_->display, 0);
        }
    }
}

bool WindowFrontEnd::create_textures() {
    screen_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    if (screen_texture_ == nullptr) {
        return false;
    }
    SDL_SetTextureScaleMode(screen_texture_, SDL_ScaleModeNearest);
    uploaded_version_.reset();
    has_frame_ = false;
    return true;
}

void WindowFrontEnd::destroy_textures() {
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
        cpu_full_update_ = true;  // the text screen covered the picture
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
    if (cpu_scaling_) {
        frame_ = display.pixels();
        uploaded_version_ = display.frame_version();
        has_frame_ = true;
        frame_pending_ = true;
        return;
    }
    void* texels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(screen_texture_, nullptr, &texels, &pitch_bytes) != 0) {
        return;
    }
    const Pixels& pixels = display.pixels();
    for (int y = 0; y < kScreenHeight; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + y * pitch_bytes);
        const std::uint8_t* source = pixels.data() + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) {
            row[x] = colours_[source[x]];
        }
    }
    SDL_UnlockTexture(screen_texture_);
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
    if (uploaded_mode_ == DisplayMode::text) {
        render_text_screen();
    } else if (cpu_scaling_) {
        render_on_cpu();
    } else if (renderer_ != nullptr) {
        render_with_renderer();
    }
    frame_pending_ = false;
    x_read_along_ = true;
    ++frames_presented_;
}

void WindowFrontEnd::render_on_cpu() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // renewed after a resize
    if (surface == nullptr) {
        return;
    }
    const PixelSize output{surface->w, surface->h};
    const PixelRect rect = picture_rect(output);
    if (output != cpu_output_px_ || rect != cpu_rect_ || !cpu_scaler_) {
        cpu_scaler_.emplace(PixelSize{kScreenWidth, kScreenHeight}, PixelSize{rect.w, rect.h});
        cpu_output_px_ = output;
        cpu_rect_ = rect;
        cpu_full_update_ = true;
    }
    output_px_ = output;
    if (cpu_full_update_) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        cpu_scaler_->redraw_all();
    }
    if (rect.w <= 0 || rect.h <= 0) {
        return;
    }
    std::array<std::uint32_t, 256> mapped{};
    for (int entry = 0; entry < 256; ++entry) {
        const std::uint32_t c = colours_[entry];
        mapped[entry] = SDL_MapRGB(surface->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    auto* picture = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                     rect.y * surface->pitch) +
                    rect.x;
    const RowSpan drawn = cpu_scaler_->draw(frame_, mapped, picture, surface->pitch / 4);
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    if (drawn.empty() && !cpu_full_update_) {
        return;
    }
    const SDL_Rect changed = cpu_full_update_ ? SDL_Rect{0, 0, output.w, output.h}
                                              : SDL_Rect{rect.x, rect.y + drawn.top, rect.w,
                                                         drawn.bottom - drawn.top + 1};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    cpu_full_update_ = false;
}

void WindowFrontEnd::render_text_screen() {
    const std::uint8_t red = (text_colour_ >> 16) & 0xFF;
    const std::uint8_t green = (text_colour_ >> 8) & 0xFF;
    const std::uint8_t blue = text_colour_ & 0xFF;
    if (cpu_scaling_) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) {
            return;
        }
        output_px_ = {surface->w, surface->h};
        const PixelRect rect = picture_rect(output_px_);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_Surface* text = SDL_CreateRGBSurfaceWithFormat(0, kTextWidth_px, kTextHeight_px, 32,
                                                           surface->format->format);
        if (text != nullptr && rect.w > 0 && rect.h > 0) {
            fill_text_pixels(text_lit_, text->pixels, text->pitch,
                             SDL_MapRGB(surface->format, red, green, blue),
                             SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
            SDL_SoftStretchLinear(text, nullptr, surface, &target);
        }
        SDL_FreeSurface(text);
        SDL_UpdateWindowSurface(window_);
        cpu_full_update_ = true;  // the picture, when it comes back, is drawn in full
        return;
    }
    if (renderer_ == nullptr) {
        return;
    }
    if (text_texture_ == nullptr) {
        text_texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kTextWidth_px, kTextHeight_px);
        if (text_texture_ == nullptr) {
            return;
        }
        SDL_SetTextureScaleMode(text_texture_, SDL_ScaleModeLinear);
    }
    void* texels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(text_texture_, nullptr, &texels, &pitch_bytes) != 0) {
        return;
    }
    fill_text_pixels(text_lit_, texels, pitch_bytes, 0xFF000000u | text_colour_, 0xFF000000u);
    SDL_UnlockTexture(text_texture_);
    int output_w = 0;
    int output_h = 0;
    SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
    output_px_ = {output_w, output_h};
    const PixelRect rect = picture_rect(output_px_);
    const SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, text_texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void WindowFrontEnd::render_with_renderer() {
    int output_w = 0;
    int output_h = 0;
    SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
    output_px_ = {output_w, output_h};
    const PixelRect rect = picture_rect(output_px_);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    const int max_side = std::min(info.max_texture_width > 0 ? info.max_texture_width : 4096,
                                  info.max_texture_height > 0 ? info.max_texture_height : 4096);
    const PixelSize prescale = integer_prescale_size({rect.w, rect.h}, max_side);

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
    const bool exact = prescale.w == rect.w && prescale.h == rect.h;
    if (!exact && SDL_RenderTargetSupported(renderer_)) {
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
        SDL_RenderCopy(renderer_, screen_texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &target);
    } else {
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, screen_texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
}

void WindowFrontEnd::pump(InputSink& sink) {
    if (x_ == nullptr || x_may_have_sent()) {
        read_events(sink, false);
    }
    if (x_ != nullptr && x_->lost) {
        // The window went with the connection: nothing more is drawn or
        // waited for in it (the quit ending's text either).
        window_lost_ = true;
        frame_pending_ = false;
        sink.request_end(1);
        return;
    }
    present_if_due();
    audio_.tend(Clock::now());
}

void WindowFrontEnd::read_events(InputSink& sink, bool skip_repeats) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (skip_repeats && event.type == SDL_KEYDOWN && event.key.repeat != 0) {
            drop_next_text_ = true;
            continue;
        }
        handle_event(event, sink);
    }
    last_sdl_pump_ = Clock::now();
    x_read_along_ = false;
}

// SDL reads the X socket on every pump, twice or more, even when nothing
// came; most pumps of a tick would find nothing. A pump goes to SDL when X
// may have sent something: the socket is readable, Xlib or SDL hold events,
// a frame was drawn (its round trip may have read events along), or a
// second has passed (for SDL's own upkeep, such as keeping the screensaver
// off). None of these checks reads the socket.
bool WindowFrontEnd::x_may_have_sent() {
    if (x_read_along_ || Clock::now() - last_sdl_pump_ >= std::chrono::seconds(1) ||
        SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE ||
        x_->queue_length(x_->display) > 0) {
        return true;
    }
    pollfd entry{.fd = x_->fd, .events = POLLIN, .revents = 0};
    return poll(&entry, 1, 0) != 0;
}

void WindowFrontEnd::handle_event(const SDL_Event& event, InputSink& sink) {
    switch (event.type) {
        case SDL_QUIT:
            end_once(sink);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    end_once(sink);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    frame_pending_ = has_frame_;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN: {
            const int scancode = event.key.keysym.scancode;
            const int keymod = event.key.keysym.mod;
            if (is_fullscreen_toggle(scancode, keymod)) {
                if (event.key.repeat == 0) {
                    toggle_fullscreen();
                }
                drop_next_text_ = true;
                break;
            }
            const KeyDownResult result = key_for_keydown(scancode, keymod);
            if (!result.key.empty()) {
                sink.push_key(result.key);
            }
            drop_next_text_ = !result.text_follows;
            break;
        }
        case SDL_KEYUP:
            // A key's text comes between its key-down and its key-up. Text
            // after the release has no key-down of its own (a key the
            // layout has but SDL has no scancode for, such as an extra
            // key for é) and is kept, even after F10 or Enter.
            drop_next_text_ = false;
            break;
        case SDL_TEXTINPUT:
            if (drop_next_text_) {
                drop_next_text_ = false;
                break;
            }
            for (const KeyText& key : keys_for_text(event.text.text)) {
                sink.push_key(key);
            }
            break;
        case SDL_SYSWMEVENT: {
            // X11 only (see watch_x_connection): the window destroyed from
            // outside (xdotool windowclose, a window manager's kill) ends
            // the run as a close does. The window is asked for as it stands:
            // SDL replaces the first one when a renderer needs OpenGL.
            const SDL_SysWMmsg* message = event.syswm.msg;
            if (x_ != nullptr && message != nullptr && message->subsystem == SDL_SYSWM_X11 &&
                message->msg.x11.event.type == DestroyNotify &&
                message->msg.x11.event.xdestroywindow.window == x11_window(window_)) {
                window_lost_ = true;
                frame_pending_ = false;
                end_once(sink);
            }
            break;
        }
        case SDL_RENDER_TARGETS_RESET:
            frame_pending_ = has_frame_;
            break;
        case SDL_RENDER_DEVICE_RESET:
            // Every texture is gone: the next present() uploads the screen
            // again.
            destroy_textures();
            if (!create_textures()) {
                close_window();
            }
            frame_pending_ = false;
            break;
        default:
            break;
    }
}

void WindowFrontEnd::end_once(InputSink& sink) {
    if (!end_requested_) {
        end_requested_ = true;
        sink.request_end(0);
    }
}

void WindowFrontEnd::toggle_fullscreen() {
    if (window_ == nullptr) {
        return;
    }
    const Uint32 flags = fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
    const bool done = has_window_manager(window_) ? SDL_SetWindowFullscreen(window_, flags) == 0
                                                  : cover_display(!fullscreen_);
    if (done) {
        fullscreen_ = !fullscreen_;
        SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    }
    frame_pending_ = has_frame_;
    cpu_full_update_ = true;
}

bool WindowFrontEnd::cover_display(bool cover) {
    if (cover) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &bounds) != 0) {
            return false;
        }
        PixelRect windowed{};
        SDL_GetWindowPosition(window_, &windowed.x, &windowed.y);
        SDL_GetWindowSize(window_, &windowed.w, &windowed.h);
        windowed_ = windowed;
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    } else if (windowed_) {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_->w, windowed_->h);
        SDL_SetWindowPosition(window_, windowed_->x, windowed_->y);
        windowed_.reset();
    }
    return true;
}

void WindowFrontEnd::wait_for_input(double timeout_s) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeout_s));
    if (x_ != nullptr) {
        wait_on_x_connection(deadline);
    } else {
        wait_in_slices(deadline);
    }
}

// One poll, on the X socket and the wake pipe together, until the deadline
// or the refresh due for a frame that came too soon; then the caller pumps.
void WindowFrontEnd::wait_on_x_connection(Clock::time_point deadline) {
    present_if_due();
    // Events that SDL or Xlib have read already would never show on the
    // socket; neither check makes a system call.
    if (x_read_along_ || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE ||
        x_->queue_length(x_->display) > 0) {
        return;
    }
    x_->flush(x_->display);  // what is drawn goes out before the sleep
    auto until = deadline;
    if (frame_pending_) {
        until = std::min(until, next_present_due_);
    }
    const auto now = Clock::now();
    const auto timeout_ms =
        until <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd entries[2] = {{.fd = x_->fd, .events = POLLIN, .revents = 0},
                         {.fd = signal_wake_fd(), .events = POLLIN, .revents = 0}};
    poll(entries, entries[1].fd >= 0 ? 2 : 1, static_cast<int>(timeout_ms));
    present_if_due();
}

void WindowFrontEnd::wait_in_slices(Clock::time_point deadline) {
    while (true) {
        present_if_due();
        if (signal_waiting()) {
            return;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return;
        }
        auto slice = std::min<Clock::duration>(deadline - now, kSignalSlice);
        if (frame_pending_) {
            // Wake for the next refresh, to show the frame that came too soon.
            slice = std::min(slice, std::max<Clock::duration>(next_present_due_ - now,
                                                              std::chrono::milliseconds(1)));
        }
        const auto slice_ms = std::chrono::ceil<std::chrono::milliseconds>(slice).count();
        if (SDL_WaitEventTimeout(nullptr, static_cast<int>(std::max<long long>(slice_ms, 1))) !=
            0) {
            return;
        }
    }
}

void WindowFrontEnd::play_samples(std::span<const std::int16_t> samples) {
    // The device opens with each sound after a silence (sdl_audio.h).
    if (!audio_.has_device() && !audio_.failed() && !audio_.open() && audio_.failed()) {
        add_note("thornwhistle: no audio device; the show ran silent");
    }
    audio_.queue(samples);
}

void WindowFrontEnd::keep_text_screen(const Display& display) {
    if (window_ == nullptr || window_lost_ || end_requested_ ||
        display.mode() != DisplayMode::text) {
        return;
    }
    present(display);
    // Any key that gives a key text, a close or a signal lets it go.
    struct Dismissal final : InputSink {
        bool done = false;
        void push_key(const KeyText&) override { done = true; }
        void request_end(int) override { done = true; }
    } dismissal;
    while (!dismissal.done && !window_lost_ && !signal_waiting()) {
        if (x_ == nullptr || x_may_have_sent()) {
            // A key still held from the show (the quit key) is no answer.
            read_events(dismissal, true);
        }
        present_if_due();
        if (!dismissal.done) {
            wait_for_input(1.0);
        }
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
    if (x_ != nullptr && x_->lost) {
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
