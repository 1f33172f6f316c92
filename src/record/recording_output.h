// The recording as an output of the machine. The encoder lives in a module
// that only --record loads; this side is linked into the program, and hands
// the module's recorder what the machine shows and plays.
#pragma once

#include <string>

#include "platform/outputs.h"
#include "record/recorder.h"

namespace tw {

// How long a recording holds the picture of a key wait that no key will
// end (the finale's prompt and password), in show time.
inline constexpr double kRecordedKeyWait_s = 5.0;

// Every frame and sample to the recorder, on the show's clock, and the
// picture the program leaves as the recording's last. A recording that
// cannot be written while the show runs throws its RecordError on through
// the machine, and the program ends on it (exit code 1, one line); one that
// cannot be finished is told as a failure, unless a signal cut it short, in
// which case the run ends on that signal.
class RecordingOutput final : public MachineOutput {
public:
    // The recorder must outlive the output.
    explicit RecordingOutput(Recorder& recorder) : recorder_(recorder) {}

    void frame(const Display& display, double time_s) override;
    // The subtitles, and the frames that a change of words moves on.
    bool wants_words() const override { return true; }
    void samples(double start_s, std::span<const std::int16_t> samples) override;
    void leaving(const Display& display, double time_s) override;
    void finish(double time_s, double end_s) override;
    std::vector<std::string> failures() const override;
    double key_wait_hold_s() const override { return kRecordedKeyWait_s; }

private:
    Recorder& recorder_;
    std::string failure_;
};

}  // namespace tw
