// --captions=FILE: the show's words as a WebVTT or SubRip file, one cue for
// each text event from when its words appear to when they go.
#pragma once

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/outputs.h"
#include "platform/text_events.h"
#include "record/caption_file.h"
#include "system/output_file.h"

namespace tw {

// Keeps the text events the machine follows, and writes the file when the
// run is over.
class CaptionsOutput final : public MachineOutput {
public:
    // Throws OutputError when the file cannot be made: better now than after
    // an hour of show.
    explicit CaptionsOutput(const std::string& path);

    void text(const TextEvents& events) override;
    bool wants_words() const override { return true; }
    void finish(double time_s, double end_s) override;
    std::vector<std::string> failures() const override;

private:
    OutputFile file_;
    CaptionFormat format_;
    std::vector<TextEvent> history_;
    std::string failure_;
};

}  // namespace tw
