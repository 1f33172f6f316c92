#include "platform/machine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "system/signals.h"

namespace tw {
namespace {

// The name the error report gives for the module, eight characters.
constexpr std::string_view kModuleName = "THORNWHI";
// The code segment shown in the error report's address.
constexpr unsigned kCodeSegment = 0x0F2A;

// The console's warning tone.
constexpr double kBeepFrequency_hz = 800.0;
constexpr double kBeepLength_s = 0.25;

[[noreturn]] void illegal_function_call(ErrorSite site) {
    throw RunTimeError(ErrorCode::illegal_function_call, site);
}

// Real coordinates become pixels by rounding to the nearest, a half to even
// (the PC's FPU default rounding).
long long to_pixel(double v) {
    return static_cast<long long>(std::nearbyint(v));
}

std::uint8_t low_byte(int colour) {
    return static_cast<std::uint8_t>(colour & 0xFF);
}

bool on_screen(long long x, long long y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

}  // namespace

std::string error_text(ErrorCode code) {
    switch (code) {
        case ErrorCode::illegal_function_call:
            return "Illegal function call";
        case ErrorCode::bad_record_number:
            return "Bad record number";
    }
    return "Unknown error";
}

// A number as print_text writes it: a blank or a minus sign, the digits, a
// blank.
std::string number_form(double value) {
    std::string digits;
    const double magnitude = std::fabs(value);
    if (magnitude == std::floor(magnitude) && magnitude < 1e15) {
        digits = std::to_string(static_cast<long long>(magnitude));
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15G", magnitude);
        digits = buf;
        if (digits.starts_with("0.")) {
            digits.erase(0, 1);  // the PC wrote .5, not 0.5
        }
    }
    return (value < 0 ? "-" : " ") + digits + " ";
}

Machine::Machine(FrontEnd& front_end, std::unique_ptr<TimeSource> time, MachineConfig config,
                 std::vector<MachineOutput*> outputs)
    : front_end_(front_end),
      outputs_(std::move(outputs)),
      time_(std::move(time)),
      config_(std::move(config)),
      synth_(config_.mute ? 0 : config_.volume_percent) {
    start_mode_ = display_.mode();
    start_tick_ = time_->now_ticks();
    std::stable_sort(config_.keys.begin(), config_.keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.at_s < b.at_s; });
    reach_now();
}

Machine::~Machine() {
    close_files();
}

// ---- outputs ----------------------------------------------------------------

void Machine::output_failed(const OutputError& error) {
    shut_down();
    // A write that a signal cut short is that signal's end, not a fault.
    if (const int sig = take_pending_signal(); sig != 0) {
        throw ProgramEnd{128 + sig, sig, {}};
    }
    throw ProgramEnd{1, 0, std::string("thornwhistle: ") + error.what()};
}

// ---- display modes ----------------------------------------------------------

void Machine::set_graphics_mode() {
    display_.set_graphics_mode();
    front_end_.enter_graphics();
    cursor_row_ = 1;
    cursor_column_ = 1;
    text_colour_ = 15;
}

void Machine::set_text_mode() {
    display_.set_text_mode();
    front_end_.leave_graphics();
    cursor_row_ = 1;
    cursor_column_ = 1;
    text_colour_ = 7;
}

// ---- text -------------------------------------------------------------------

int Machine::text_columns() const {
    return display_.mode() == DisplayMode::graphics ? 40 : kTextColumns;
}

void Machine::set_text_cursor(int row) {
    if (row < 1 || row > kTextRows) {
        illegal_function_call(ErrorSite::text_cursor);
    }
    cursor_row_ = row;
}

void Machine::set_text_cursor(int row, int column) {
    if (row < 1 || row > kTextRows || column < 1 || column > text_columns()) {
        illegal_function_call(ErrorSite::text_cursor);
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

void Machine::set_text_colour(int colour) {
    if (colour < 0 || colour > 255) {
        illegal_function_call(ErrorSite::text_colour);
    }
    text_colour_ = colour;
}

void Machine::newline() {
    cursor_column_ = 1;
    if (++cursor_row_ > kTextRows) {
        // Printing past the bottom row scrolls the screen up one text row.
        cursor_row_ = kTextRows;
        if (display_.mode() == DisplayMode::graphics) {
            display_.scroll_up(8);
        } else {
            display_.scroll_text_up();
        }
    }
}

void Machine::put_char(std::uint8_t ch) {
    // The cursor may stand just past the last column after a full row; the
    // next character goes to the start of the next row.
    if (cursor_column_ > text_columns()) {
        newline();
    }
    const int row = cursor_row_ - 1;
    const int column = cursor_column_ - 1;
    if (display_.mode() == DisplayMode::text) {
        display_.put_text(row, column, static_cast<char>(ch));
    } else {
        display_.put_glyph(row, column, ch, low_byte(text_colour_), config_.font[ch]);
    }
    ++cursor_column_;
}

void Machine::print_item(std::string_view text) {
    // An item that does not fit in the rest of the row starts on the next
    // one, unless the row is still empty.
    const int room = text_columns() - cursor_column_ + 1;
    if (cursor_column_ != 1 && static_cast<int>(text.size()) > room) {
        newline();
    }
    for (char ch : text) {
        put_char(static_cast<std::uint8_t>(ch));
    }
}

void Machine::print_text(std::string_view text) {
    print_item(text);
}
void Machine::print_text(double number) {
    print_item(number_form(number));
}

void Machine::print_line(std::string_view text) {
    print_item(text);
    newline();
}

void Machine::print_line(double number) {
    print_item(number_form(number));
    newline();
}

// ---- drawing ----------------------------------------------------------------

void Machine::set_pixel(double x, double y, int colour) {
    const long long px = to_pixel(x);
    const long long py = to_pixel(y);
    if (on_screen(px, py)) {
        display_.set_pixel(static_cast<int>(px), static_cast<int>(py), low_byte(colour));
    }
}

int Machine::read_pixel(double x, double y) const {
    const long long px = to_pixel(x);
    const long long py = to_pixel(y);
    if (!on_screen(px, py)) {
        return -1;
    }
    return display_.pixel(static_cast<int>(px), static_cast<int>(py));
}

void Machine::draw_line(double x1, double y1, double x2, double y2, int colour) {
    long long x = to_pixel(x1);
    long long y = to_pixel(y1);
    const long long xe = to_pixel(x2);
    const long long ye = to_pixel(y2);
    const long long dx = std::llabs(xe - x);
    const long long dy = -std::llabs(ye - y);
    const long long sx = x < xe ? 1 : -1;
    const long long sy = y < ye ? 1 : -1;
    long long err = dx + dy;
    const auto c = low_byte(colour);
    for (;;) {
        if (on_screen(x, y)) {
            display_.set_pixel(static_cast<int>(x), static_cast<int>(y), c);
        }
        if (x == xe && y == ye) {
            break;
        }
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Machine::draw_box(double x1, double y1, double x2, double y2, int colour) {
    draw_line(x1, y1, x2, y1, colour);
    draw_line(x1, y2, x2, y2, colour);
    draw_line(x1, y1, x1, y2, colour);
    draw_line(x2, y1, x2, y2, colour);
}

void Machine::fill_box(double x1, double y1, double x2, double y2, int colour) {
    const long long left = std::max(0LL, std::min(to_pixel(x1), to_pixel(x2)));
    const long long right =
        std::min<long long>(kScreenWidth - 1, std::max(to_pixel(x1), to_pixel(x2)));
    const long long top = std::max(0LL, std::min(to_pixel(y1), to_pixel(y2)));
    const long long bottom =
        std::min<long long>(kScreenHeight - 1, std::max(to_pixel(y1), to_pixel(y2)));
    const auto c = low_byte(colour);
    for (long long y = top; y <= bottom; ++y) {
        for (long long x = left; x <= right; ++x) {
            display_.set_pixel(static_cast<int>(x), static_cast<int>(y), c);
        }
    }
}

void Machine::clear_screen() {
    if (display_.mode() == DisplayMode::graphics) {
        display_.clear_pixels();
    } else {
        for (int row = 0; row < kTextRows; ++row) {
            for (int col = 0; col < kTextColumns; ++col) {
                display_.put_text(row, col, ' ');
            }
        }
    }
    cursor_row_ = 1;
    cursor_column_ = 1;
}

// ---- bitmaps ----------------------------------------------------------------

void Machine::capture_block(int x1, int y1, int x2, int y2, std::vector<std::uint16_t>& buffer) {
    const int left = std::min(x1, x2);
    const int right = std::max(x1, x2);
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    if (!on_screen(left, top) || !on_screen(right, bottom)) {
        illegal_function_call(ErrorSite::capture_block);
    }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    const std::size_t bytes = 4 + static_cast<std::size_t>(width) * height;
    if (buffer.size() * 2 < bytes) {
        illegal_function_call(ErrorSite::capture_block);
    }
    // Words are little-endian, as in the PC's memory.
    auto put_byte = [&buffer](std::size_t at, std::uint8_t v) {
        auto& word = buffer[at / 2];
        word = (at % 2 == 0) ? static_cast<std::uint16_t>((word & 0xFF00) | v)
                             : static_cast<std::uint16_t>((word & 0x00FF) | (v << 8));
    };
    buffer[0] = static_cast<std::uint16_t>(width * 8);
    buffer[1] = static_cast<std::uint16_t>(height);
    std::size_t at = 4;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            put_byte(at++, display_.pixel(x, y));
        }
    }
    remember_captured_words(buffer, bytes, display_.printed_words(left, top, width, height));
}

void Machine::paste_block(int x, int y, const std::vector<std::uint16_t>& buffer,
                          PasteAction action) {
    if (buffer.size() < 2) {
        illegal_function_call(ErrorSite::paste_block);
    }
    const int width = buffer[0] / 8;
    const int height = buffer[1];
    if (x < 0 || y < 0 || x + width > kScreenWidth || y + height > kScreenHeight ||
        buffer.size() * 2 < 4 + static_cast<std::size_t>(width) * height) {
        illegal_function_call(ErrorSite::paste_block);
    }
    const bool labelled = begin_paste_label(buffer, 4 + static_cast<std::size_t>(width) * height);
    std::size_t at = 4;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col, ++at) {
            const auto s = static_cast<std::uint8_t>(buffer[at / 2] >> (8 * (at % 2)));
            const std::uint8_t d = display_.pixel(x + col, y + row);
            std::uint8_t v = s;
            switch (action) {
                case PasteAction::bit_or:
                    v = d | s;
                    break;
                case PasteAction::bit_and:
                    v = d & s;
                    break;
                case PasteAction::bit_not:
                    v = static_cast<std::uint8_t>(~s);
                    break;
                case PasteAction::copy:
                    v = s;
                    break;
                case PasteAction::bit_xor:
                    v = d ^ s;
                    break;
            }
            display_.set_pixel(x + col, y + row, v);
        }
    }
    if (labelled) {
        display_.end_label();
    }
}

// ---- keyboard and time --------------------------------------------------------

void Machine::push_key(const KeyText& key) {
    // The BIOS buffer holds 15 keys; a key typed into a full buffer is lost.
    if (!key.empty() && key_buffer_.size() < kKeyBufferSize) {
        key_buffer_.push_back(key);
    }
}

void Machine::request_end(int exit_code) {
    end_requested_ = exit_code;
}

void Machine::check_signals() {
    if (const int sig = take_pending_signal(); sig != 0) {
        shut_down();
        throw ProgramEnd{128 + sig, sig, {}};
    }
}

void Machine::pump_input() {
    // Keys typed while the clock catches up belong to no frame anyone saw.
    if (!time_->catching_up()) {
        front_end_.pump(*this);
    }
    check_signals();
    if (end_requested_) {
        const int code = *end_requested_;
        end_requested_.reset();
        shut_down();
        throw ProgramEnd{code, 0, {}};
    }
}

void Machine::time_passes() {
    pump_input();
    reach_now();
}

void Machine::reach_now() {
    const double elapsed_s = show_time_s();
    while (next_scripted_key_ < config_.keys.size() &&
           config_.keys[next_scripted_key_].at_s <= elapsed_s + 1e-9) {
        push_key(config_.keys[next_scripted_key_++].key);
    }
    to_outputs([&](MachineOutput& output) { output.time_reached(display_, elapsed_s); });
}

void Machine::present() {
    const double time_s = show_time_s();
    observe_text(time_s);
    // The front end skips frames while the clock catches up; the outputs,
    // on the show's clock, have every one.
    if (!time_->catching_up()) {
        front_end_.present(display_);
    }
    to_outputs([&](MachineOutput& output) { output.frame(display_, time_s); });
}

void Machine::wait_for_start() {
    if (time_->seconds_until_start() > 0) {
        // The wait shows a black screen, the front end's own (a terminal's
        // alternate screen), as the program says it will.
        front_end_.enter_graphics();
    }
    for (double left_s = time_->seconds_until_start(); left_s > 0;
         left_s = time_->seconds_until_start()) {
        front_end_.present(display_);
        front_end_.pump(*this);
        pump_input();
        front_end_.wait_for_input(std::min(left_s, 0.25));
    }
    // Keys typed before the show began are for no part of it.
    key_buffer_.clear();
}

void Machine::advance_to(std::int64_t tick) {
    for (;;) {
        present();
        time_passes();
        if (time_->now_ticks() >= tick) {
            return;
        }
        time_->sleep_toward(tick, front_end_);
    }
}

void Machine::run_until_key_or(std::int64_t tick) {
    while (key_buffer_.empty() && time_->now_ticks() < tick) {
        present();
        time_->sleep_toward(tick, front_end_);
        time_passes();
    }
}

KeyText Machine::poll_key() {
    time_passes();
    std::int64_t now = time_->now_ticks();
    if (key_buffer_.empty() && now == last_poll_tick_) {
        // On an infinitely fast PC the loop around this call spins until the
        // clock moves; let time run to the next tick instead, waking early
        // for a key.
        run_until_key_or(now + 1);
        now = time_->now_ticks();
    }
    last_poll_tick_ = now;
    if (key_buffer_.empty()) {
        return {};
    }
    KeyText key = key_buffer_.front();
    key_buffer_.pop_front();
    return key;
}

void Machine::end_without_keys(std::int64_t wait_start) {
    double hold_s = 0.0;
    for (const MachineOutput* output : outputs_) {
        hold_s = std::max(hold_s, output->key_wait_hold_s());
    }
    if (hold_s > 0.0) {
        advance_to(wait_start + ticks_lasting(hold_s));
    }
    shut_down();
    throw ProgramEnd{0, 0, "thornwhistle: the show waits for a key and none is left to press"};
}

std::uint8_t Machine::wait_key() {
    if (!pending_extended_.empty()) {
        const auto code = static_cast<std::uint8_t>(pending_extended_[0]);
        pending_extended_.clear();
        return code;
    }
    // For the span of the wait, however it ends (a key, the end of the program).
    struct Waiting {
        FrontEnd& front_end;
        explicit Waiting(FrontEnd& f) : front_end(f) { front_end.set_waiting_for_key(true); }
        ~Waiting() { front_end.set_waiting_for_key(false); }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
    } waiting(front_end_);
    time_passes();
    const std::int64_t wait_start = time_->now_ticks();
    while (key_buffer_.empty()) {
        const std::int64_t now = time_->now_ticks();
        std::int64_t next = now + 1;
        if (next_scripted_key_ < config_.keys.size()) {
            const double at_s = config_.keys[next_scripted_key_].at_s;
            next = std::max(next, start_tick_ + ticks_lasting(at_s));
        } else if (!front_end_.has_keyboard()) {
            end_without_keys(wait_start);
        } else if (time_->catching_up()) {
            // Straight on to the tick the real clock has reached.
            next = std::max(next, time_->caught_up_tick());
        }
        if (time_->is_virtual() && front_end_.has_keyboard() &&
            next_scripted_key_ >= config_.keys.size()) {
            // A fast run with a user at the keyboard still waits for the user.
            present();
            front_end_.wait_for_input(kTickSeconds);
            next = now + 1;
        }
        run_until_key_or(next);
    }
    const KeyText key = key_buffer_.front();
    key_buffer_.pop_front();
    if (key.size() == 2) {
        pending_extended_ = key.substr(1);
    }
    return static_cast<std::uint8_t>(key[0]);
}

float Machine::clock_seconds() const {
    return seconds_for_tick(time_->now_ticks());
}

double Machine::show_time_s() const {
    return static_cast<double>(time_->now_ticks() - start_tick_) * kTickSeconds;
}

std::int64_t Machine::first_tick_where(float mark, float threshold_s, WaitTest test) {
    std::int64_t tick = time_->now_ticks();
    for (;; ++tick) {
        const float elapsed = seconds_for_tick(tick) - mark;
        if (test == WaitTest::greater ? elapsed > threshold_s : elapsed >= threshold_s) {
            return tick;
        }
    }
}

void Machine::timed_wait(float mark, float threshold_s, WaitTest test) {
    // The wait measures from the clock as it stands, and the outputs hear
    // of each time the machine looks at it.
    reach_now();
    advance_to(first_tick_where(mark, threshold_s, test));
}

void Machine::wait_until_show_time(double time_s) {
    advance_to(start_tick_ + ticks_lasting(time_s));
}

// ---- random generator -----------------------------------------------------------

float Machine::random_unit() {
    // The PC's 24-bit linear congruential generator: state * 16598013 +
    // 12820163 modulo 2^24, the state over 2^24 as the number.
    random_state_ = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(random_state_) * 16598013u + 12820163u) & 0xFFFFFF);
    return static_cast<float>(random_state_) / 16777216.0f;
}

void Machine::skip_random(std::int64_t count) {
    // The generator's step s -> a s + c composed with itself by squaring.
    constexpr std::uint64_t mask = 0xFFFFFF;
    std::uint64_t step_mul = 16598013u, step_add = 12820163u;
    std::uint64_t mul = 1, add = 0;
    for (; count > 0; count >>= 1) {
        if ((count & 1) != 0) {
            mul = (mul * step_mul) & mask;
            add = (add * step_mul + step_add) & mask;
        }
        step_add = (step_add * step_mul + step_add) & mask;
        step_mul = (step_mul * step_mul) & mask;
    }
    random_state_ = static_cast<std::uint32_t>((mul * random_state_ + add) & mask);
}

void Machine::seed_random(double x) {
    // The seed's 16 bits fold the single's two halves together, so that both
    // the whole seconds and the hundredths of a clock value change it.
    const float f = static_cast<float>(x);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    const std::uint32_t folded = ((bits >> 16) ^ bits) & 0xFFFF;
    random_state_ = (random_state_ & 0xFF) | (folded << 8);
}

// ---- speaker ----------------------------------------------------------------

void Machine::start_sound(std::span<const Tone> tones) {
    double length_s = 0;
    for (const Tone& t : tones) {
        length_s += t.sound_s + t.silence_s;
    }
    const double start_s = std::max(show_time_s(), sound_end_s_);
    const std::vector<std::int16_t> samples = synth_.render(tones);
    if (!time_->catching_up()) {
        front_end_.play_samples(samples);
    }
    to_outputs([&](MachineOutput& output) { output.samples(start_s, samples); });
    sound_end_s_ = start_s + length_s;
}

void Machine::play_music(std::string_view text) {
    const std::vector<Tone> tones = parse_music(text, music_state_);
    start_sound(tones);
    if (!music_state_.background) {
        wait_until_show_time(sound_end_s_);
    }
}

void Machine::beep() {
    wait_until_show_time(sound_end_s_);
    const Tone tone{kBeepFrequency_hz, kBeepLength_s, 0};
    start_sound(std::span<const Tone>(&tone, 1));
    // Asked after the sound, which opens the device if there is one.
    if (!front_end_.has_audio() && !time_->catching_up()) {
        front_end_.ring_bell();
    }
    wait_until_show_time(sound_end_s_);
}

// ---- command line, end and errors ---------------------------------------------------

std::string Machine::command_tail() const {
    std::string tail = config_.command_line;
    const auto end = tail.find_first_of(std::string("\r\0", 2));
    if (end != std::string::npos) {
        tail.resize(end);
    }
    tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
    return upper_case_like_command_tail(tail);
}

std::string upper_case_like_command_tail(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

void Machine::warn_once(const std::string& text) {
    warn_once(text, text);
}

void Machine::warn_once(const std::string& kind, const std::string& text) {
    if (std::find(warning_kinds_.begin(), warning_kinds_.end(), kind) == warning_kinds_.end()) {
        warning_kinds_.push_back(kind);
        warnings_.push_back(text);
    }
}

void Machine::end_program() {
    shut_down();
    throw ProgramEnd{0, 0, {}};
}

void Machine::shut_down() {
    close_files();
    // The outputs end on the screen the program leaves (the quit ending's
    // text), not on the display mode of the start.
    const double time_s = show_time_s();
    observe_text(time_s);
    to_outputs([&](MachineOutput& output) { output.leaving(display_, time_s); });
    // Sound stops with the program; what is still queued is cut off.
    sound_end_s_ = std::min(sound_end_s_, time_s);
    if (display_.mode() != start_mode_) {
        if (start_mode_ == DisplayMode::text) {
            set_text_mode();
        } else {
            set_graphics_mode();
        }
    }
}

void Machine::report_error(const RunTimeError& error) {
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", kCodeSegment,
                  static_cast<unsigned>(error.site()));
    const std::string line = std::string(error.what()) + " in module " + std::string(kModuleName) +
                             " at address " + address;
    newline();
    print_item(error.what());
    print_item(" in ");
    print_item("module ");
    print_item(kModuleName);
    print_item(" at address ");
    print_item(address);
    newline();
    print_item("Hit any key to return to system");
    key_buffer_.clear();
    pending_extended_.clear();
    int signal = 0;
    try {
        wait_key();
    } catch (const ProgramEnd& end) {
        signal = end.signal;
    }
    shut_down();
    // Unlike the PC's run time, a failed run does not report success.
    throw ProgramEnd{signal != 0 ? 128 + signal : 1, signal, "thornwhistle: " + line};
}

void Machine::finish_run() {
    const double time_s = show_time_s();
    const double end_s = std::max(time_s, sound_end_s_);
    for (MachineOutput* output : outputs_) {
        output->finish(time_s, end_s);
    }
    for (const MachineOutput* output : outputs_) {
        for (const std::string& warning : output->warnings()) {
            warn_once(warning);
        }
    }
}

std::vector<std::string> Machine::output_failures() const {
    std::vector<std::string> failures;
    for (const MachineOutput* output : outputs_) {
        for (const std::string& failure : output->failures()) {
            failures.push_back(failure);
        }
    }
    return failures;
}

}  // namespace tw
