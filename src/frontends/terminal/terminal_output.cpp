// The terminal front end's writing and waiting: the frame's bytes written
// as the terminal takes them, without blocking; the pacing to the frame
// rate; the input pump; the sound or the bell.
#include "frontends/terminal/terminal_frontend_impl.h"

namespace tw {

// Writes what the terminal takes without waiting. Frame bytes are for the
// alternate screen only: after a stop they are dropped (the resume redraws).
void TerminalFrontEnd::flush_output() {
    const sigset_t main_only = signal_set(kMainThreadSignals);
    const SignalBlock block(main_only);
    if (!on_alternate_screen()) {
        out_.clear();
        out_cut_ = false;
        return;
    }
    std::size_t done = 0;
    while (done < out_.size()) {
        const ssize_t n = write(out_fd_, out_.data() + done, out_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EAGAIN: the rest when the terminal has room
        }
    }
    out_.erase(0, done);
    out_cut_ = !out_.empty() && (done > 0 || out_cut_);
}

// Small mode changes, written out in full (a second at most).
void TerminalFrontEnd::write_now(std::string_view bytes) {
    const auto give_up = SteadyClock::now() + std::chrono::seconds(1);
    while (!bytes.empty() && SteadyClock::now() < give_up) {
        const ssize_t n = write(out_fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd fd{out_fd_, POLLOUT, 0};
            poll(&fd, 1, 50);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

void TerminalFrontEnd::present(const Display& display) {
    if (graphics_) {
        display_ = &display;
    }
    draw_if_due();
}

void TerminalFrontEnd::pump(InputSink& sink) {
    handle_signal_flags();
    input_.read();
    for (const KeyText& key : input_.keys()) {
        sink.push_key(key);
    }
    input_.keys().clear();
    flush_output();
    sound_.tend(SteadyClock::now());
}

void TerminalFrontEnd::wait_for_input(double timeout_s) {
    const auto deadline =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                 std::chrono::duration<double>(std::max(timeout_s, 0.0)));
    for (;;) {
        draw_if_due();
        auto wake = deadline;
        if (out_.empty() && frame_waiting()) {
            wake = std::min(wake, next_frame_);
        }
        if (input_.pending()) {
            wake = std::min(wake, input_.due());
        }
        if (settle_at_) {
            wake = std::min(wake, *settle_at_);
        }
        if (start_note_until_ && !start_note_.empty()) {
            wake = std::min(wake, *start_note_until_);
        }
        std::array<pollfd, 4> fds{{
            {input_.closed() ? -1 : STDIN_FILENO, POLLIN, 0},
            {signal_wake_fd(), POLLIN, 0},
            {wake_pipe_[0], POLLIN, 0},
            {out_.empty() ? -1 : out_fd_, POLLOUT, 0},
        }};
        const auto left = wake - SteadyClock::now();
        const int timeout_ms = left.count() <= 0
                                   ? 0
                                   : static_cast<int>(std::ceil(
                                         std::chrono::duration<double, std::milli>(left).count()));
        const int ready = poll(fds.data(), fds.size(), timeout_ms);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
            (fds[0].revents & POLLIN) == 0) {
            input_.close();
        }
        if ((fds[0].revents & POLLIN) != 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            char buf[64];
            while (read(wake_pipe_[0], buf, sizeof buf) > 0) {
            }
        }
        if ((fds[3].revents & POLLOUT) != 0) {
            flush_output();
        }
        const auto now = SteadyClock::now();
        if (input_.pending() && now >= input_.due()) {
            return;  // the lone ESC is due: the machine's pump takes it
        }
        if (now >= deadline) {
            draw_if_due();
            return;
        }
    }
}

void TerminalFrontEnd::play_samples(std::span<const std::int16_t> samples) {
    sound_.play(samples);
}

bool TerminalFrontEnd::ring_bell() {
    write_now("\a");
    return true;
}

}  // namespace tw
