// The window's events and waits: SDL's events to keys and ends, fullscreen,
// and sleeping on the X socket and the wake pipe together.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>

#include "frontends/window/window_drawing.h"
#include "frontends/window/window_frontend.h"
#include "frontends/window/window_keys.h"
#include "frontends/window/window_x11.h"
#include "system/signals.h"

namespace tw {
namespace {

// Without an X connection to poll (Wayland, ...), a signal only writes to
// the wake pipe, which SDL's wait does not watch, so a wait is cut into
// slices this long to notice it.
constexpr auto kSignalSlice = std::chrono::milliseconds(50);

bool signal_waiting() {
    const int fd = signal_wake_fd();
    if (fd < 0) {
        return false;
    }
    pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
    return poll(&entry, 1, 0) > 0;
}

}  // namespace

void WindowFrontEnd::pump(InputSink& sink) {
    if (x_ == nullptr || x_may_have_sent()) {
        read_events(sink, false);
    }
    if (x_ != nullptr && x_->lost()) {
        // The window went with the connection: nothing more is drawn or
        // waited for in it (the quit ending's text either).
        window_lost_ = true;
        frame_pending_ = false;
        sink.request_end(1);
        return;
    }
    present_if_due();
    audio_.tend(Clock::now());
    note_sound_lost();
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
        SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || x_->queue_length() > 0) {
        return true;
    }
    pollfd entry{.fd = x_->fd(), .events = POLLIN, .revents = 0};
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
            // X11 only (see XConnection::watch): the window destroyed from
            // outside (xdotool windowclose, a window manager's kill) ends
            // the run as a close does.
            if (x_ != nullptr && x_->destroys(event.syswm.msg, window_)) {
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
            if (drawing_ != nullptr && drawing_->recreate()) {
                uploaded_version_.reset();
                has_frame_ = false;
            } else {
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
    const bool done = has_window_manager(xlib_.get(), window_)
                          ? SDL_SetWindowFullscreen(window_, flags) == 0
                          : cover_display(!fullscreen_);
    if (done) {
        fullscreen_ = !fullscreen_;
        SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    }
    frame_pending_ = has_frame_;
    if (drawing_ != nullptr) {
        drawing_->redraw_in_full();
    }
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
        x_->queue_length() > 0) {
        return;
    }
    x_->flush();  // what is drawn goes out before the sleep
    auto until = deadline;
    if (frame_pending_) {
        until = std::min(until, next_present_due_);
    }
    const auto now = Clock::now();
    const auto timeout_ms =
        until <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd entries[2] = {{.fd = x_->fd(), .events = POLLIN, .revents = 0},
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

}  // namespace tw
