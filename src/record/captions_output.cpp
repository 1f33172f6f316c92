/*
 * Gathers text events while the show runs and turns them into one caption file at the end. An
 * event's id is its index in the history, so ids must count up from 0 in the order the events
 * start.
 */
#include "record/captions_output.h"

namespace tw {

CaptionsOutput::CaptionsOutput(const std::string& path)
    : file_(path), format_(caption_format_for(path).value_or(CaptionFormat::webvtt)) {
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

void CaptionsOutput::finish(double time_s, double /*end_s*/) {
    // The commit is tried only after a complete write.
    if (!file_.write(caption_file_text(history_, format_, time_s)) || !file_.commit()) {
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
