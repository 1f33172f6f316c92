/*
 * Puts the show on a web page through the tw_web_ functions of the page's script and brings the
 * page's key events back to the program. A frame enters by present, which may put it off on the
 * virtual clock; draw turns palette indexes into RGBA, uploads the rows that changed and has
 * compose place the picture when its size is new. The version, mode and size of the last picture
 * drawn are kept between calls to tell what is still to do. In the other direction pump empties
 * the page's event queue into the sink. The functions in namespace page pass start, wait and end
 * notices on to the script.
 */
#include "frontends/web/web_frontend.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "frontends/crt_look.h"
#include "frontends/picture_geometry.h"
#include "frontends/web/dom_keys.h"
#include "platform/text_events.h"

// web_frontend.js
extern "C" {
void tw_web_init();
char* tw_web_query();
void tw_web_set_state(const char* state);
void tw_web_show_line(const char* id, const char* text);
void tw_web_show_link(const char* query);
void tw_web_show_device_line(const char* id, const char* keys_text, const char* touch_text);
void tw_web_show_wait(double begin_epoch_ms, int on_start_screen);
void tw_web_show_ended(double begin_epoch_ms);
void tw_web_drop_messages();
void tw_web_set_key_wanted(int wanted);
void tw_web_wait_for_gesture(const char* overlay_id, int any_key, int with_sound);
void tw_web_wait(double timeout_ms);
// Gives the event's type and fills buf, or gives 0 when none is left, which is what ends the loop
// in pump.
int tw_web_next_event(char* buf, int size);
void tw_web_note_key(const char* text);
void tw_web_note_text(const char* text);
void tw_web_say(double time_s, const char* text, const char* lines);
int tw_web_output_width();
int tw_web_output_height();
// rgba points at the top of the whole picture, not at first_row; first_row and rows only say which
// part of it is new.
void tw_web_upload(const std::uint32_t* rgba, int width, int height, int first_row, int rows);
void tw_web_compose(int out_w, int out_h, int x, int y, int w, int h);
int tw_web_has_audio();
void tw_web_play(const std::int16_t* samples, int count);
void tw_web_stop_sound();
void tw_web_offer_file(const char* path);
void tw_web_set_crt(int on, const char* vertex_shader, const char* fragment_shader);
}

namespace tw {
namespace {

// On the virtual clock: at most one picture per refresh, and a breath for
// the page (input, painting) every so often, so that a fast run stays a page.
constexpr double kFastDrawPeriod_ms = 16;
constexpr double kFastYieldPeriod_ms = 30;

// Key texts as the test hook lists them: bytes in decimal, "0:121".
std::string key_note(const KeyText& key) {
    std::string out;
    for (const char c : key) {
        // Without the cast a byte above 127 would come out negative, as char is signed here: 0xE0
        // must read 224, not -32.
        out += (out.empty() ? "" : ":") + std::to_string(static_cast<unsigned char>(c));
    }
    return out;
}

}  // namespace

WebFrontEnd::WebFrontEnd(const FrontEndOptions& options) : options_(options) {
    // The page draws the look with WebGL from the same shaders as the
    // window; its switch in Help turns it on and off from then on.
    tw_web_set_crt(options_.crt ? 1 : 0, crt_vertex_shader(true).c_str(),
                   crt_fragment_shader(true).c_str());
}

WebFrontEnd::~WebFrontEnd() {
    tw_web_stop_sound();
}

void WebFrontEnd::present(const Display& display) {
    // A frame put off below leaves shown_version_ as it was, so presenting the same frame again
    // gets past this test and has another chance to be drawn.
    if (shown_version_ == display.frame_version() && shown_mode_ == display.mode()) {
        return;
    }
    const double now_ms = emscripten_get_now();
    if (options_.fast) {
        // With the last draw at 100 ms, a frame at 110 ms is put off and one at 116 ms is drawn.
        // Only the pointer is kept, so the display must live until the next draw, which shows what
        // it holds by then.
        if (now_ms - last_draw_ms_ < kFastDrawPeriod_ms) {
            undrawn_ = &display;
        } else {
            draw(display);
        }
        if (now_ms - last_yield_ms_ >= kFastYieldPeriod_ms) {
            last_yield_ms_ = now_ms;
            tw_web_wait(0);
            // Read again after the wait, so that the time the page took for itself does not count
            // towards the next 30 ms.
            last_yield_ms_ = emscripten_get_now();
        }
        return;
    }
    draw(display);
}

void WebFrontEnd::show_text(const TextEvent& event) {
    // Read as one sentence; the lines as the screen breaks them, for tests.
    tw_web_say(event.start_s, event.text(" ").c_str(), event.text(" / ").c_str());
}

// Draws whatever the version already shown and however recent the last draw, since the tests for
// both are in present.
void WebFrontEnd::show_now(const Display& display) {
    undrawn_ = nullptr;
    draw(display);
}

void WebFrontEnd::draw(const Display& display) {
    undrawn_ = nullptr;
    const DacTable& dac = display.dac();
    std::array<std::uint32_t, 256> colours{};
    // Widened components 0x12, 0x34 and 0x56 make 0xFF563412, which lies in memory as 12 34 56 FF,
    // the last byte being full opacity.
    for (int e = 0; e < 256; ++e) {
        // RGBA in memory order, as ImageData holds it (wasm is little-endian).
        colours[e] = widen_component(dac[3 * e]) | widen_component(dac[3 * e + 1]) << 8 |
                     widen_component(dac[3 * e + 2]) << 16 | 0xFF000000u;
    }
    const auto put = [&](const std::uint8_t* pixels, int width, int height) {
        // Must be worked out before source_w_ and source_h_ are overwritten below. At another size
        // the old contents of rgba_ no longer line up with the rows, so every row then counts as
        // changed.
        const bool same_size = width == source_w_ && height == source_h_;
        rgba_.resize(static_cast<std::size_t>(width) * height);
        // Only the rows whose colours changed go to the page: a palette
        // effect on a few lines of text then costs a few lines.
        int first = height;
        int last = -1;
        for (int y = 0; y < height; ++y) {
            std::uint32_t* row = rgba_.data() + static_cast<std::size_t>(y) * width;
            const std::uint8_t* source = pixels + static_cast<std::size_t>(y) * width;
            bool changed = !same_size;
            for (int x = 0; x < width; ++x) {
                // Colours are compared, not palette indexes: a DAC change shows up though the
                // pixels are the same, and a change to an entry that no pixel uses sends nothing.
                const std::uint32_t c = colours[source[x]];
                changed = changed || row[x] != c;
                row[x] = c;
            }
            if (changed) {
                first = std::min(first, y);
                last = y;
            }
        }
        source_w_ = width;
        source_h_ = height;
        // One band goes out, from the first changed row to the last: changes in rows 10 and 20
        // send 11 rows, the unchanged ones between included. With no change, last stays -1, below
        // first, and nothing is sent.
        if (last >= first) {
            tw_web_upload(rgba_.data(), width, height, first, last - first + 1);
        }
        // The canvas is placed anew for a picture of another size; a change
        // of the page's own size comes as a redraw event (pump).
        if (!same_size) {
            compose();
        }
    };
    if (display.mode() == DisplayMode::graphics) {
        put(display.pixels().data(), kScreenWidth, kScreenHeight);
    } else {
        // As the window shows it: the VGA's text mode, every glyph row doubled.
        const std::vector<std::uint8_t> text = text_screen_picture(display, kTextShownLineRepeat);
        put(text.data(), kTextPictureWidth, kTextPictureHeight * kTextShownLineRepeat);
    }
    shown_version_ = display.frame_version();
    shown_mode_ = display.mode();
    // Taken after the work, so the time spent drawing is not part of the 16 ms that present waits
    // for.
    last_draw_ms_ = emscripten_get_now();
}

void WebFrontEnd::compose() {
    // No picture has been drawn yet, so a redraw event that comes this early has nothing to place.
    if (source_w_ == 0) {
        return;
    }
    // At least one pixel each way, so that picture_rect never gets an empty output from a page
    // without size.
    const PixelSize output{std::max(1, tw_web_output_width()), std::max(1, tw_web_output_height())};
    const PixelRect rect = picture_rect(output);
    tw_web_compose(output.w, output.h, rect.x, rect.y, rect.w, rect.h);
}

void WebFrontEnd::pump(InputSink& sink) {
    char buf[256];
    while (const int type = tw_web_next_event(buf, sizeof buf)) {
        if (type == 'R') {
            compose();
            continue;
        }
        // "mods\tcode\tkey"
        const std::string_view event(buf);
        // For "1\tKeyA\tA" the tabs are at 1 and 6, which gives the code "KeyA" (4 characters from
        // 2) and the key "A". An event without both tabs is skipped.
        const auto tab1 = event.find('\t');
        const auto tab2 = event.find('\t', tab1 + 1);
        if (tab1 == std::string_view::npos || tab2 == std::string_view::npos) {
            continue;
        }
        const int mods_bits = std::stoi(std::string(event.substr(0, tab1)));
        // Bits 1, 2 and 4 are Shift, Ctrl and Alt, and 8 is Num Lock, passed on by itself below: 9
        // is Shift with Num Lock on.
        const Modifiers mods{.shift = (mods_bits & 1) != 0,
                             .ctrl = (mods_bits & 2) != 0,
                             .alt = (mods_bits & 4) != 0};
        for (const KeyText& key :
             keys_for_dom_keydown(event.substr(tab1 + 1, tab2 - tab1 - 1), event.substr(tab2 + 1),
                                  mods, (mods_bits & 8) != 0)) {
            tw_web_note_key(key_note(key).c_str());
            sink.push_key(key);
        }
    }
}

void WebFrontEnd::wait_for_input(double timeout_s) {
    // A frame put off by present is drawn before the wait; otherwise the page would rest on an
    // older picture.
    if (undrawn_ != nullptr) {
        draw(*undrawn_);
    }
    tw_web_wait(timeout_s * 1000.0);
}

void WebFrontEnd::play_samples(std::span<const std::int16_t> samples) {
    // The count is in samples, not bytes.
    tw_web_play(samples.data(), static_cast<int>(samples.size()));
}

bool WebFrontEnd::has_audio() const {
    return tw_web_has_audio() != 0;
}

void WebFrontEnd::set_waiting_for_key(bool waiting) {
    tw_web_set_key_wanted(waiting ? 1 : 0);
}

namespace page {

void init() {
    tw_web_init();
}

std::string query() {
    // The text is this function's to release, and with free, so the script must allocate it with
    // malloc; it is copied first.
    char* text = tw_web_query();
    std::string out(text);
    std::free(text);
    return out;
}

void set_state(const char* state) {
    tw_web_set_state(state);
}

void show_line(const char* id, const std::string& text) {
    tw_web_show_line(id, text.c_str());
}

void show_link(const std::string& query) {
    tw_web_show_link(query.c_str());
}

void show_device_line(const char* id, const std::string& keys_text, const std::string& touch_text) {
    tw_web_show_device_line(id, keys_text.c_str(), touch_text.c_str());
}

void show_wait(double begin_epoch_s, bool on_start_screen) {
    // The script counts in milliseconds: 1.5 s goes out as 1500.
    tw_web_show_wait(begin_epoch_s * 1000.0, on_start_screen ? 1 : 0);
}

void show_ended(double begin_epoch_s) {
    tw_web_show_ended(begin_epoch_s * 1000.0);
}

void offer_own_messages_back(bool with_sound) {
    tw_web_show_device_line("messages-line",
                            "Press Enter or click to watch the show with its own messages",
                            "Tap to watch the show with its own messages");
    // The messages are dropped only after this call, and the line that offers them is emptied
    // last.
    tw_web_wait_for_gesture("", 0, with_sound ? 1 : 0);
    tw_web_drop_messages();
    tw_web_show_line("messages-line", "");
}

void wait_for_start(bool with_sound) {
    tw_web_wait_for_gesture("start", 1, with_sound ? 1 : 0);
}

void wait_for_restart() {
    tw_web_wait_for_gesture("", 0, 0);
}

void note_text_screen(const Display& display) {
    std::string text;
    // In graphics mode the script is still called, with an empty text; in text mode each row ends
    // in a newline, the last one too.
    if (display.mode() == DisplayMode::text) {
        for (int row = 0; row < kTextRows; ++row) {
            text += utf8_from_cp437(display.text_row(row));
            text += '\n';
        }
    }
    tw_web_note_text(text.c_str());
}

void offer_file(const std::string& path) {
    tw_web_offer_file(path.c_str());
}

}  // namespace page
}  // namespace tw
