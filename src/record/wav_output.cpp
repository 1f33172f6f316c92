#include "record/wav_output.h"

#include "platform/errors.h"

namespace tw {

WavOutput::WavOutput(const std::string& path) : wav_(std::make_unique<WavWriter>(path)) {
    if (!wav_->ok()) {
        throw OutputError(wav_->error());
    }
}

void WavOutput::samples(double start_s, std::span<const std::int16_t> samples) {
    if (wav_) {
        wav_->write_at(start_s, samples);
    }
}

void WavOutput::finish(double /*time_s*/, double end_s) {
    if (!wav_) {
        return;
    }
    wav_->finish(end_s);
    // Cut short by a signal, the run is ending anyway: not a fault to tell.
    if (!wav_->ok() && !wav_->interrupted()) {
        failure_ = wav_->error();
    }
    wav_.reset();
}

std::vector<std::string> WavOutput::failures() const {
    if (failure_.empty()) {
        return {};
    }
    return {failure_};
}

}  // namespace tw
