// The machine's time and keys: where it lets time pass (the waits, the key
// polls, the frames it presents on the way) and what comes due when it
// does.
#include <algorithm>

#include "platform/machine.h"
#include "system/signals.h"

namespace tw {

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

}  // namespace tw
