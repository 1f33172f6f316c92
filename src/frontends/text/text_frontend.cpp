// The text show: no picture, no sound, no keyboard, no terminal mode; every
// text that appears is written to stdout as one line, its show time first
// ("00:23 first line / second line"), for a braille display, a log or a
// speech synthesizer reading a pipe.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontends/frontends.h"
#include "platform/text_events.h"
#include "system/signals.h"

namespace tw {
namespace {

// Minutes and seconds of show time, rounded down.
std::string show_clock(double time_s) {
    const auto s = static_cast<long long>(std::floor(std::max(time_s, 0.0) + 1e-9));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60, s % 60);
    return text;
}

class TextFrontEnd final : public FrontEnd {
public:
    void present(const Display&) override {}
    void pump(InputSink& sink) override {
        // The words are all this front end gives: once stdout refuses them
        // the run has failed, and says so at its end.
        if (write_error_ != 0 && !end_asked_) {
            end_asked_ = true;
            sink.request_end(1);
        }
    }
    std::string end_note() const override {
        if (write_error_ == 0) {
            return {};
        }
        return std::string("thornwhistle: cannot write the show's words to stdout: ") +
               std::strerror(write_error_);
    }
    void wait_for_input(double timeout_s) override {
        // Nothing can arrive but a signal, which wakes the sleep early.
        sleep_until_signal(timeout_s);
    }
    bool wants_words() const override { return true; }
    void show_text(const TextEvent& event) override {
        const std::string line = show_clock(event.start_s) + " " + event.text() + "\n";
        for (std::size_t done = 0; done < line.size() && !broken_;) {
            const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                break;  // a signal: the program is ending
            } else {
                broken_ = true;
                // A reader that went away has sent SIGPIPE, which ends the
                // run quietly, as a pipe's writer should; anything else is
                // a failure to tell.
                if (!(errno == EPIPE && signal_pending())) {
                    write_error_ = n < 0 ? errno : EIO;
                }
            }
        }
    }

private:
    bool broken_ = false;
    int write_error_ = 0;
    bool end_asked_ = false;
};

}  // namespace

std::unique_ptr<FrontEnd> make_text_front_end() {
    return std::make_unique<TextFrontEnd>();
}

}  // namespace tw
