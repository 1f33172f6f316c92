/*
 * Wraps a recorder, passing pictures and sound straight on, and reports how far it has come.
 * Pictures drive the progress line, so it is redrawn only when one arrives and the period has
 * passed. A flag remembers whether a line stands on the terminal, so that clearing writes nothing
 * when there is none.
 */
#include "record/record_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tw {
namespace {

constexpr auto kLinePeriod = std::chrono::milliseconds(250);

void write_stderr(const std::string& text) {
    // Straight to the descriptor: the line must show at once, unbuffered.
    std::size_t done = 0;
    // A write may take only part of the text, so the rest is sent again; on an error the remainder
    // is given up, as losing a progress line does no harm to the recording.
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string seconds_text(double s) {
    return std::to_string(static_cast<long long>(std::llround(std::max(s, 0.0)))) + " s";
}

}  // namespace

std::string show_clock_text(double time_s) {
    const long long t = static_cast<long long>(std::floor(std::max(time_s, 0.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", t / 3600, t / 60 % 60, t % 60);
    return text;
}

std::string progress_line(const std::string& path, double reached_s, double total_s,
                          double taken_s) {
    const double part = total_s > 0 ? std::clamp(reached_s / total_s, 0.0, 1.0) : 0.0;
    // Rounded down and capped, so even a full part of 1.0 shows 99%.
    const int percent = std::min(99, static_cast<int>(std::floor(part * 100)));
    std::string line = "recording " + path + ": " + show_clock_text(reached_s) + " of the show (" +
                       std::to_string(percent) + "%), " + seconds_text(taken_s) + " taken";
    if (part > 0) {
        // Assumes the pace so far holds: 30 s taken for a quarter of the show gives 30 * 0.75 /
        // 0.25 = 90 s left. The check on part keeps this from dividing by zero.
        line += ", about " + seconds_text(taken_s * (1 - part) / part) + " left";
    }
    return line;
}

ProgressRecorder::ProgressRecorder(std::unique_ptr<Recorder> recorder, std::string path,
                                   double total_s, bool live)
    : recorder_(std::move(recorder)), path_(std::move(path)), total_s_(total_s), live_(live) {}

// Clears the line also when the recording is abandoned before finish.
ProgressRecorder::~ProgressRecorder() {
    clear_line();
}

double ProgressRecorder::taken_s() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
}

void ProgressRecorder::clear_line() {
    if (line_shown_) {
        write_stderr("\r\x1b[K");
        line_shown_ = false;
    }
}

void ProgressRecorder::picture(const Display& display, double time_s) {
    recorder_->picture(display, time_s);
    if (live_ && Clock::now() >= next_line_) {
        // Counted from now, not from the last due time, so a slow stretch is not followed by a
        // burst of redraws.
        next_line_ = Clock::now() + kLinePeriod;
        write_stderr("\r" + progress_line(path_, recorder_->recorded_s(), total_s_, taken_s()) +
                     "\x1b[K");
        line_shown_ = true;
    }
}

void ProgressRecorder::sound(double start_s, std::span<const std::int16_t> samples) {
    recorder_->sound(start_s, samples);
}

void ProgressRecorder::finish(double end_s) {
    // Cleared first, so that a message about a failing finish starts on an empty line. If the
    // recorder throws, the summary stays empty.
    clear_line();
    recorder_->finish(end_s);
    summary_ = "thornwhistle: recorded " + show_clock_text(recorder_->recorded_s()) +
               " of the show to " + path_ + " in " + seconds_text(taken_s());
}

}  // namespace tw
