#include "record/captions_output.h"

namespace tw {

CaptionsOutput::CaptionsOutput(const std::string& path, double from_s)
    : file_(path),
      format_(caption_format_for(path).value_or(CaptionFormat::webvtt)),
      from_s_(from_s) {
    if (!file_.ok()) {
        throw OutputError(file_.error());
    }
}

void CaptionsOutput::text(const TextEvents& events) {
    for (const TextEvent& event : events.ended()) {
        history_[event.id].end_s = event.end_s;
    }
    for (const TextEvent& event : events.started()) {
        history_.push_back(event);
    }
}

void CaptionsOutput::leaving(const Display& display, double /*time_s*/) {
    text_left_standing_ = false;
    if (display.mode() == DisplayMode::text) {
        for (int row = 0; row < kTextRows; ++row) {
            text_left_standing_ = text_left_standing_ || !display.text_row(row).empty();
        }
    }
}

void CaptionsOutput::finish(double time_s, double /*end_s*/) {
    // The text screen the program leaves (the quit ending's) stays in the
    // window and the terminal after the show's clock has stopped: its words
    // are given the time to be read.
    const double end_s = time_s + (text_left_standing_ ? kSaidFor_s : 0);
    if (!file_.write(caption_file_text(history_, format_, end_s, from_s_)) || !file_.commit()) {
        if (!file_.interrupted()) {
            failure_ = file_.error();
        }
    }
}

std::vector<std::string> CaptionsOutput::failures() const {
    if (failure_.empty()) {
        return {};
    }
    return {failure_};
}

}  // namespace tw
