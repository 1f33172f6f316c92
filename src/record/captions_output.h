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

// Follows the words on every frame the machine presents, as the machine's
// own text events do, and writes the file when the run is over.
class CaptionsOutput final : public MachineOutput {
public:
    // Throws OutputError when the file cannot be made: better now than after
    // an hour of show.
    explicit CaptionsOutput(const std::string& path);

    void frame(const Display& display, double time_s) override { observe(display, time_s); }
    void leaving(const Display& display, double time_s) override { observe(display, time_s); }
    void finish(double time_s, double end_s) override;
    std::vector<std::string> failures() const override;

private:
    void observe(const Display& display, double time_s);

    OutputFile file_;
    CaptionFormat format_;
    TextEvents events_;
    std::vector<TextEvent> history_;
    bool finished_ = false;
    std::string failure_;
};

}  // namespace tw
