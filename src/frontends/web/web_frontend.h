// The page: the screen through the DAC into a canvas, scaled crisp to 4:3 as
// the window does (or, with crt, drawn with the CRT look through WebGL); the PC keyboard from DOM
// key events; the speaker through WebAudio. Its JavaScript is web_frontend.js, with the page's own
// controls in web_controls.js; host types stay in the .cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontends/frontends.h"
#include "platform/display.h"
#include "platform/frontend.h"

namespace tw {

class WebFrontEnd final : public FrontEnd {
public:
    explicit WebFrontEnd(const FrontEndOptions& options);
    ~WebFrontEnd() override;  // the sound still queued stops with the show
    WebFrontEnd(const WebFrontEnd&) = delete;
    WebFrontEnd& operator=(const WebFrontEnd&) = delete;

    void present(const Display& display) override;
    void pump(InputSink& sink) override;
    void wait_for_input(double timeout_s) override;
    void play_samples(std::span<const std::int16_t> samples) override;
    bool has_audio() const override;
    bool has_keyboard() const override { return true; }
    // A tap is Enter while the show waits for a key.
    void set_waiting_for_key(bool waiting) override;
    // Into the page's live region, for screen readers.
    void show_text(const TextEvent& event) override;
    bool wants_words() const override { return true; }  // the live region

    // Draws the display as it stands, even a frame already shown: what the
    // show leaves on the page at its end.
    void show_now(const Display& display);

private:
    void draw(const Display& display);
    // The canvas laid out over the picture's rectangle of the page.
    void compose();

    FrontEndOptions options_;
    std::optional<std::uint64_t> shown_version_;
    DisplayMode shown_mode_ = DisplayMode::text;
    int source_w_ = 0;
    int source_h_ = 0;
    std::vector<std::uint32_t> rgba_;  // the picture in its colours, as ImageData holds it
    // On the virtual clock frames come far faster than a page shows them;
    // the latest one waits here (the machine's display) for the next draw.
    const Display* undrawn_ = nullptr;
    double last_draw_ms_ = -1e9;
    double last_yield_ms_ = 0;
};

// The page around the show.
namespace page {

void init();
// location.search, the options.
std::string query();
// "loading", "start", "running", "ended", "error": for tests and benchmarks.
void set_state(const char* state);
// A line of text on the page: the error line, the end line, notes.
void show_line(const char* id, const std::string& text);
// A line in the words of the device: keys_text with a keyboard, touch_text
// on a touch screen.
void show_device_line(const char* id, const std::string& keys_text, const std::string& touch_text);
// The line that counts down, once a second, to a show still to come; on the
// start screen, its note, which says the begin once for screen readers.
void show_wait(double begin_epoch_s, bool on_start_screen);
// The start screen of an old link: the show it names has ended, and the
// start plays it from its beginning.
void show_ended(double begin_epoch_s);
// After a faulty file in the link: Enter, a click or a tap takes the
// messages out of the address and the show goes on with its own.
void offer_own_messages_back(bool with_sound);
// The link that starts everyone's page on the same show.
void show_link(const std::string& query);
// The start screen: waits for a click or any key. With sound, the audio
// output opens in that gesture, as browsers allow sound only after one.
void wait_for_start(bool with_sound);
// The end: waits for Enter, a click or a tap.
void wait_for_restart();
// The text screen the show left, as UTF-8 rows (for tests).
void note_text_screen(const Display& display);
// A file the show wrote, offered for download.
void offer_file(const std::string& path);

}  // namespace page
}  // namespace tw
