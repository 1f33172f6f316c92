#include "record/wav_output.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/errors.h"
#include "platform/speaker.h"

namespace tw {
namespace {

constexpr double kSampleRate = kSampleRate_hz;
constexpr int kWavHeaderBytes = 44;
// The RIFF sizes are 32-bit; a longer recording stops there.
constexpr std::uint64_t kMaxWavSamples = (0xFFFFFFFFull - kWavHeaderBytes) / 2;

void put_u32(char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void put_u16(char* out, std::uint16_t v) {
    out[0] = static_cast<char>(v & 0xFF);
    out[1] = static_cast<char>(v >> 8);
}

std::uint64_t sample_index(double time_s) {
    return static_cast<std::uint64_t>(std::llround(std::max(time_s, 0.0) * kSampleRate));
}

}  // namespace

WavWriter::WavWriter(std::string path) : file_(std::move(path)) {
    write_header(false);
}

WavWriter::~WavWriter() {
    finish(0);
}

void WavWriter::write_at(double show_time_s, std::span<const std::int16_t> samples) {
    if (finished_ || !ok()) {
        return;
    }
    const std::uint64_t start = sample_index(show_time_s);
    if (start > samples_written_) {
        put_silence(start - samples_written_);
    }
    put_samples(samples);
}

void WavWriter::finish(double end_time_s) {
    if (finished_) {
        return;
    }
    finished_ = true;
    if (!ok()) {
        return;  // the temporary file goes with file_
    }
    const std::uint64_t end = sample_index(end_time_s);
    if (end > samples_written_) {
        put_silence(end - samples_written_);
    }
    if (file_.seekable()) {
        write_header(true);
    }
    file_.commit();
}

bool WavWriter::ok() const {
    return file_.ok();
}

std::string WavWriter::error() const {
    return file_.error();
}

bool WavWriter::write_header(bool final_sizes) {
    // Until the end is known the sizes say "as long as it goes", which is
    // what a reader of a stream expects.
    const auto data_bytes =
        final_sizes ? static_cast<std::uint32_t>(2 * samples_written_) : 0xFFFFFFFFu - 36;
    std::array<char, kWavHeaderBytes> header{};
    char* h = header.data();
    std::copy_n("RIFF", 4, h);
    put_u32(h + 4, kWavHeaderBytes - 8 + data_bytes);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put_u32(h + 16, 16);  // size of the format chunk
    put_u16(h + 20, 1);   // PCM
    put_u16(h + 22, 1);   // mono
    put_u32(h + 24, kSampleRate_hz);
    put_u32(h + 28, 2 * kSampleRate_hz);  // bytes a second
    put_u16(h + 32, 2);                   // bytes a frame
    put_u16(h + 34, 16);                  // bits a sample
    std::copy_n("data", 4, h + 36);
    put_u32(h + 40, data_bytes);
    return final_sizes ? file_.write_at(0, header) : file_.write(header);
}

void WavWriter::put_samples(std::span<const std::int16_t> samples) {
    // Written little-endian byte by byte, whatever the host's order.
    std::array<char, 8192> bytes{};
    std::size_t done = 0;
    while (done < samples.size() && ok()) {
        const std::size_t room = kMaxWavSamples - samples_written_;
        const std::size_t count =
            std::min({samples.size() - done, bytes.size() / 2, static_cast<std::size_t>(room)});
        if (count == 0) {
            break;  // full: the recording stops at the longest a WAV file holds
        }
        for (std::size_t i = 0; i < count; ++i) {
            put_u16(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
        }
        file_.write(std::span<const char>(bytes.data(), 2 * count));
        samples_written_ += count;
        done += count;
    }
}

void WavWriter::put_silence(std::uint64_t count) {
    const std::array<std::int16_t, 4096> zeros{};
    while (count > 0 && ok() && samples_written_ < kMaxWavSamples) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
        put_samples(std::span(zeros.data(), n));
        count -= n;
    }
}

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
