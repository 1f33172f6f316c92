// What a recording tells the user: with --fast on a terminal, one line of
// progress on stderr, redrawn a few times a second and cleared at the end;
// and a one-line summary once the file is written.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "record/recorder.h"

namespace tw {

// H:MM:SS of show time.
std::string show_clock_text(double time_s);

// "recording FILE: 0:12:34 of the show (21%), 15 s taken, about 56 s left".
// total_s is how much show there is to record; the percentage stays below
// 100 until the end.
std::string progress_line(const std::string& path, double reached_s, double total_s,
                          double taken_s);

// Passes everything on to the recorder and keeps the user informed.
class ProgressRecorder final : public Recorder {
public:
    // live: draw the progress line on stderr (a terminal).
    ProgressRecorder(std::unique_ptr<Recorder> recorder, std::string path, double total_s,
                     bool live);
    ~ProgressRecorder() override;
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    void picture(const Display& display, double time_s) override;
    void sound(double start_s, std::span<const std::int16_t> samples) override;
    void finish(double end_s) override;
    double recorded_s() const override { return recorder_->recorded_s(); }

    // "recorded 1:00:53 of the show to FILE in 84 s", once finished.
    const std::string& summary() const { return summary_; }

private:
    using Clock = std::chrono::steady_clock;
    double taken_s() const;
    void clear_line();

    std::unique_ptr<Recorder> recorder_;
    std::string path_;
    double total_s_ = 0;
    bool live_ = false;
    bool line_shown_ = false;
    Clock::time_point started_ = Clock::now();
    Clock::time_point next_line_ = Clock::now();
    std::string summary_;
};

}  // namespace tw
