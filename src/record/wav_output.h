// The --wav file: the WAV writer, and the output of the machine's speaker
// that feeds it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/outputs.h"
#include "system/output_file.h"

namespace tw {

// Writes 16-bit mono 48 kHz WAV: sounds are placed at their time on the
// show's clock, with silence between them. A regular file gets its final
// name only once finish() has written its sizes; a pipe gets the sizes of a
// stream of unknown length, as a header cannot be rewritten there.
class WavWriter {
public:
    explicit WavWriter(std::string path);
    ~WavWriter();  // finishes the file
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    void write_at(double show_time_s, std::span<const std::int16_t> samples);
    void finish(double end_time_s);
    bool ok() const;
    // Cut short by a signal: the run is ending; not a fault to report.
    bool interrupted() const { return file_.interrupted(); }
    // "cannot write PATH: reason" once something failed, else empty.
    std::string error() const;

private:
    void put_samples(std::span<const std::int16_t> samples);
    void put_silence(std::uint64_t count);
    bool write_header(bool final_sizes);

    OutputFile file_;
    std::uint64_t samples_written_ = 0;
    bool finished_ = false;
};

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
