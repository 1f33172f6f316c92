#include "record/recording_output.h"

#include "platform/errors.h"
#include "system/signals.h"

namespace tw {

void RecordingOutput::frame(const Display& display, double time_s) {
    recorder_.picture(display, time_s);
}

void RecordingOutput::samples(double start_s, std::span<const std::int16_t> samples) {
    recorder_.sound(start_s, samples);
}

void RecordingOutput::leaving(const Display& display, double time_s) {
    // The recording ends on the picture the program leaves (the quit
    // ending's text), not on the display mode of the start.
    frame(display, time_s);
}

void RecordingOutput::finish(double /*time_s*/, double end_s) {
    try {
        recorder_.finish(end_s);
    } catch (const RecordError& e) {
        // Cut short by a signal: the run ends on that signal instead.
        if (!signal_pending()) {
            failure_ = e.what();
        }
    }
}

std::vector<std::string> RecordingOutput::failures() const {
    if (failure_.empty()) {
        return {};
    }
    return {failure_};
}

}  // namespace tw
