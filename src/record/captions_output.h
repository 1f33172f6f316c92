// --captions=FILE: the show's words as a WebVTT or SubRip file, the cues
// of caption_cues.h.
#pragma once

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/outputs.h"
#include "platform/text_events.h"
#include "record/caption_file.h"
#include "record/recording_output.h"
#include "system/output_file.h"

namespace tw {

// Keeps the text events the machine follows, and writes the file when the
// run is over.
class CaptionsOutput final : public MachineOutput {
public:
    // Throws OutputError when the file cannot be made: better now than after
    // an hour of show.
    // Times count from from_s, where the recording the file goes with
    // starts.
    explicit CaptionsOutput(const std::string& path, double from_s = 0);

    void text(const TextEvents& events) override;
    bool wants_words() const override { return true; }
    void leaving(const Display& display, double time_s) override;
    void finish(double time_s, double end_s) override;
    std::vector<std::string> failures() const override;
    // The prompt that no key will answer is held as long as in a recording,
    // which the file may go with, and is read meanwhile.
    double key_wait_hold_s() const override { return kRecordedKeyWait_s; }

private:
    OutputFile file_;
    CaptionFormat format_;
    double from_s_ = 0;
    bool text_left_standing_ = false;
    std::vector<TextEvent> history_;
    std::string failure_;
};

}  // namespace tw
