// The SDL2 window: the graphics screen through the DAC, scaled to 4:3 on a
// desktop window, the PC keyboard from SDL key events, the speaker through
// SDL audio. make_window_front_end (frontends.h) opens one.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/frontends.h"
#include "frontends/sdl_audio.h"
#include "frontends/window_layout.h"
#include "platform/display.h"
#include "platform/frontend.h"

struct SDL_Window;
union SDL_Event;

namespace tw {

class WindowDrawing;  // through SDL's renderer or on the window surface
struct Xlib;          // Xlib's functions, when SDL's window is on X11
class XConnection;    // the X server behind SDL's window, when there is one

class WindowFrontEnd final : public FrontEnd {
public:
    // Opens SDL video and the window (the audio device opens with each
    // sound); when there is no
    // display, error() says why and the object must not be used further.
    explicit WindowFrontEnd(const FrontEndOptions& options);
    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    const std::string& error() const { return error_; }

    void present(const Display& display) override;
    void pump(InputSink& sink) override;
    void wait_for_input(double timeout_s) override;
    void play_samples(std::span<const std::int16_t> samples) override;
    bool has_audio() const override { return audio_.has_device(); }
    void enter_graphics() override;
    bool has_keyboard() const override { return true; }
    void keep_text_screen(const Display& display) override;
    std::string end_note() const override;

    // Frames handed to the display so far, and the output size of the last
    // one: what the benchmark and a screenshot test look at.
    std::uint64_t frames_presented() const { return frames_presented_; }
    PixelSize output_size() const { return output_px_; }

private:
    using Clock = std::chrono::steady_clock;

    // The window and its life (window_frontend.cpp).
    bool open_window();
    void close_window();
    void draw_text_screen(const Display& display);
    void upload(const Display& display);
    void present_if_due();
    void render();
    // A line for the end note.
    void add_note(const std::string& line);
    // Once, when the sound device has gone during the show.
    void note_sound_lost();

    // Events and waits (window_events.cpp).
    void wait_on_x_connection(Clock::time_point deadline);
    bool x_may_have_sent();
    // SDL's waiting events to handle_event; skip_repeats drops key repeats.
    void read_events(InputSink& sink, bool skip_repeats);
    void wait_in_slices(Clock::time_point deadline);
    void handle_event(const SDL_Event& event, InputSink& sink);
    void toggle_fullscreen();
    // Fullscreen where no window manager makes it (a kiosk's bare X
    // server): the window itself covers its display, without a border, and
    // gets its place and size back when it leaves.
    bool cover_display(bool cover);
    void end_once(InputSink& sink);

    FrontEndOptions options_;
    std::string error_;
    std::string note_;
    bool sound_lost_noted_ = false;
    std::string scale_note_;  // for stderr once the window is open
    std::string crt_note_;    // the same: why --crt is drawn on the CPU
    bool video_ready_ = false;

    SDL_Window* window_ = nullptr;
    std::unique_ptr<WindowDrawing> drawing_;  // while the window is open
    PixelSize output_px_{};
    bool fullscreen_ = false;
    std::optional<PixelRect> windowed_;  // where cover_display found the window
    // The X server or the window manager destroyed the window: nothing more
    // is drawn in it, and the run ends as after a close.
    bool window_lost_ = false;
    std::shared_ptr<const Xlib> xlib_;  // looked up with the first window on X11
    std::unique_ptr<XConnection> x_;
    Clock::time_point last_sdl_pump_{};
    bool x_read_along_ = false;  // a frame was drawn since SDL last read events

    // The DAC as last converted, and its entries as 8-bit RGB.
    DacTable converted_dac_{};
    std::array<std::uint32_t, 256> colours_{};
    bool colours_valid_ = false;
    std::optional<std::uint64_t> uploaded_version_;
    DisplayMode uploaded_mode_ = DisplayMode::graphics;

    // The text screen, 80x25 cells of the 8x8 font with its rows doubled
    // (640x400, as the VGA's text mode is shown): non-zero where the glyph is lit.
    std::vector<std::uint8_t> text_lit_;
    std::uint32_t text_colour_ = 0;  // 8-bit RGB, from the DAC

    bool frame_pending_ = false;  // the drawing holds a picture not yet shown
    bool has_frame_ = false;      // the drawing holds a picture at all
    Clock::duration refresh_period_ = std::chrono::microseconds(16667);
    Clock::time_point next_present_due_{};
    std::uint64_t frames_presented_ = 0;

    bool drop_next_text_ = false;
    bool end_requested_ = false;

    SdlAudio audio_{options_.volume_percent, options_.mute};
};

}  // namespace tw
