// The --wav file as an output of the machine's speaker.
#pragma once

#include <memory>
#include <string>

#include "platform/outputs.h"
#include "platform/speaker.h"

namespace tw {

// Every sample the speaker plays, at its time on the show's clock, to a
// 16-bit mono WAV file that runs to the end of the show's sound.
class WavOutput final : public MachineOutput {
public:
    // Throws OutputError when the file cannot be made: better now than
    // after an hour of show.
    explicit WavOutput(const std::string& path);

    void samples(double start_s, std::span<const std::int16_t> samples) override;
    void finish(double time_s, double end_s) override;
    std::vector<std::string> failures() const override;

private:
    std::unique_ptr<WavWriter> wav_;  // none once finished
    std::string failure_;
};

}  // namespace tw
