#include "record/av_repeat.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tw {
namespace {

// ---- VP9: a frame header that shows a reference frame again.
class Vp9Repeats final : public RepeatPackets {
public:
    int prepare(AVCodecParameters*) override { return 0; }
    int saw(AVPacket*) override { return 0; }
    // Frame marker 2, profile 0, show_existing_frame, and the slot of the
    // last frame, which the encoder refreshes with every frame it shows.
    std::vector<std::uint8_t> repeat() override { return {0x88}; }
};

// ---- H.264's bits.

// A NAL unit's payload without its emulation prevention bytes, and back.
std::vector<std::uint8_t> unescaped(const std::uint8_t* p, std::size_t n) {
    std::vector<std::uint8_t> out;
    out.reserve(n);
    int zeros = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (zeros >= 2 && p[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = p[i] == 0 ? zeros + 1 : 0;
        out.push_back(p[i]);
    }
    return out;
}

std::vector<std::uint8_t> escaped(const std::vector<std::uint8_t>& rbsp) {
    std::vector<std::uint8_t> out;
    out.reserve(rbsp.size() + rbsp.size() / 64 + 4);
    int zeros = 0;
    for (const std::uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

class BitReader {
public:
    explicit BitReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    int bit() {
        if (at_ >= bytes_.size() * 8) {
            ok_ = false;
            return 0;
        }
        const int b = bytes_[at_ / 8] >> (7 - at_ % 8) & 1;
        ++at_;
        return b;
    }
    std::uint32_t bits(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = v << 1 | static_cast<std::uint32_t>(bit());
        }
        return v;
    }
    std::uint32_t ue() {
        int zeros = 0;
        while (ok_ && bit() == 0 && zeros < 32) {
            ++zeros;
        }
        return (1u << zeros) - 1 + bits(zeros);
    }
    std::size_t at() const { return at_; }
    bool ok() const { return ok_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

class BitWriter {
public:
    void bits(std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bit(static_cast<int>(v >> i & 1));
        }
    }
    void ue(std::uint32_t v) {
        const std::uint32_t x = v + 1;
        int n = 0;
        while ((x >> n) > 1) {
            ++n;
        }
        bits(0, n);
        bits(x, n + 1);
    }
    void se(int v) { ue(v <= 0 ? static_cast<std::uint32_t>(-2 * v) : 2 * v - 1); }
    // The stop bit and the byte's rest.
    std::vector<std::uint8_t> finished() {
        bit(1);
        while (count_ % 8 != 0) {
            bit(0);
        }
        return bytes_;
    }

private:
    void bit(int b) {
        if (count_ % 8 == 0) {
            bytes_.push_back(0);
        }
        bytes_.back() |= static_cast<std::uint8_t>(b << (7 - count_ % 8));
        ++count_;
    }
    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
};

// The NAL units of an Annex B stream: where each payload (after its header
// byte's start) begins and ends.
struct Nal {
    std::size_t begin;  // the header byte
    std::size_t end;
};
std::vector<Nal> nal_units(const std::uint8_t* p, std::size_t n) {
    std::vector<Nal> out;
    std::size_t i = 0;
    const auto next_start = [&](std::size_t from) {
        for (std::size_t j = from; j + 2 < n; ++j) {
            if (p[j] == 0 && p[j + 1] == 0 && p[j + 2] == 1) {
                return j;
            }
        }
        return n;
    };
    i = next_start(0);
    while (i < n) {
        const std::size_t begin = i + 3;
        std::size_t end = next_start(begin);
        const std::size_t following = end;
        while (end > begin && p[end - 1] == 0) {
            --end;  // a four-byte start code's first zero, or trailing zeros
        }
        out.push_back({begin, end});
        i = following;
    }
    return out;
}

constexpr int kRepeatPps = 1;

// ---- H.264: a reference P picture of skipped macroblocks, each a copy of
// the one before, through our own parameter set (CAVLC, deblocking off).
class H264Repeats final : public RepeatPackets {
public:
    // From the encoder's parameter sets; none when they are of a kind we do
    // not follow.
    static std::unique_ptr<H264Repeats> from(const std::uint8_t* extradata, std::size_t size) {
        auto r = std::make_unique<H264Repeats>();
        bool have_sps = false;
        for (const Nal& nal : nal_units(extradata, size)) {
            if (nal.end <= nal.begin) {
                continue;
            }
            const int type = extradata[nal.begin] & 0x1F;
            const std::vector<std::uint8_t> rbsp =
                unescaped(extradata + nal.begin + 1, nal.end - nal.begin - 1);
            if (type == 7) {
                have_sps = r->read_sps(rbsp);
                if (!have_sps) {
                    return nullptr;
                }
            } else if (type == 8) {
                BitReader pps(rbsp);
                if (pps.ue() == kRepeatPps) {
                    return nullptr;  // our number is taken
                }
            }
        }
        return have_sps ? std::move(r) : nullptr;
    }

    int prepare(AVCodecParameters* par) override {
        BitWriter w;
        w.ue(kRepeatPps);
        w.ue(sps_id_);
        w.bits(0, 1);  // CAVLC
        w.bits(0, 1);  // no field order
        w.ue(0);       // one slice group
        w.ue(0);       // one reference
        w.ue(0);
        w.bits(0, 1);  // no weighted prediction
        w.bits(0, 2);
        w.se(0);  // the picture's QP and QS: 26
        w.se(0);
        w.se(0);                                          // chroma QP offset
        w.bits(1, 1);                                     // deblocking control in the slice header
        w.bits(0, 1);                                     // no constrained intra
        w.bits(0, 1);                                     // no redundant pictures
        std::vector<std::uint8_t> nal{0, 0, 0, 1, 0x68};  // nal_ref_idc 3, a PPS
        const std::vector<std::uint8_t> payload = escaped(w.finished());
        nal.insert(nal.end(), payload.begin(), payload.end());
        const std::size_t old = static_cast<std::size_t>(par->extradata_size);
        auto* data =
            static_cast<std::uint8_t*>(av_mallocz(old + nal.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (data == nullptr) {
            return AVERROR(ENOMEM);
        }
        if (old > 0) {
            std::memcpy(data, par->extradata, old);
        }
        std::memcpy(data + old, nal.data(), nal.size());
        av_free(par->extradata);
        par->extradata = data;
        par->extradata_size = static_cast<int>(old + nal.size());
        return 0;
    }

    // The encoder's pictures are numbered on from ours since its last IDR.
    int saw(AVPacket* packet) override {
        std::vector<std::uint8_t> out;
        bool changed = false;
        for (const Nal& nal : nal_units(packet->data, static_cast<std::size_t>(packet->size))) {
            const int type = nal.end > nal.begin ? packet->data[nal.begin] & 0x1F : 0;
            std::vector<std::uint8_t> unit(packet->data + nal.begin, packet->data + nal.end);
            if (type == 5) {
                added_ = 0;
            }
            if (type == 1 || type == 5) {
                std::vector<std::uint8_t> rbsp = unescaped(unit.data() + 1, unit.size() - 1);
                BitReader r(rbsp);
                r.ue();  // first macroblock
                r.ue();  // slice type
                r.ue();  // parameter set
                const std::size_t at = r.at();
                const std::uint32_t number = r.bits(frame_num_bits_);
                if (!r.ok()) {
                    return AVERROR_INVALIDDATA;
                }
                const std::uint32_t renumbered = (number + added_) & frame_num_mask();
                last_frame_num_ = renumbered;
                if (renumbered != number) {
                    for (int i = 0; i < frame_num_bits_; ++i) {
                        const std::size_t bit = at + i;
                        const auto mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
                        if (renumbered >> (frame_num_bits_ - 1 - i) & 1) {
                            rbsp[bit / 8] |= mask;
                        } else {
                            rbsp[bit / 8] &= static_cast<std::uint8_t>(~mask);
                        }
                    }
                    const std::vector<std::uint8_t> payload = escaped(rbsp);
                    unit.resize(1);
                    unit.insert(unit.end(), payload.begin(), payload.end());
                    changed = true;
                }
            }
            out.insert(out.end(), {0, 0, 0, 1});
            out.insert(out.end(), unit.begin(), unit.end());
        }
        if (!changed) {
            return 0;
        }
        const int grow = static_cast<int>(out.size()) - packet->size;
        if (grow > 0) {
            if (const int r = av_grow_packet(packet, grow); r < 0) {
                return r;
            }
        } else {
            av_shrink_packet(packet, static_cast<int>(out.size()));
        }
        std::memcpy(packet->data, out.data(), out.size());
        return 0;
    }

    std::vector<std::uint8_t> repeat() override {
        ++added_;
        last_frame_num_ = (last_frame_num_ + 1) & frame_num_mask();
        BitWriter w;
        w.ue(0);  // from the first macroblock
        w.ue(0);  // P
        w.ue(kRepeatPps);
        w.bits(last_frame_num_, frame_num_bits_);
        w.bits(0, 1);                                     // the default number of references
        w.bits(0, 1);                                     // the list as it is
        w.bits(0, 1);                                     // the sliding window
        w.se(0);                                          // QP as the parameter set's
        w.ue(1);                                          // no deblocking
        w.ue(macroblocks_);                               // all skipped
        std::vector<std::uint8_t> out{0, 0, 0, 1, 0x41};  // nal_ref_idc 2, a non-IDR slice
        const std::vector<std::uint8_t> payload = escaped(w.finished());
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }

private:
    std::uint32_t frame_num_mask() const { return (1u << frame_num_bits_) - 1; }

    // What the slices need of the sequence: its number, the bits of a
    // picture's number and the macroblocks. Only progressive frames,
    // pictures in decoding order (no picture order counts in the slices),
    // one reference and no scaling lists: what the encoder's settings make.
    bool read_sps(const std::vector<std::uint8_t>& rbsp) {
        BitReader r(rbsp);
        const std::uint32_t profile = r.bits(8);
        r.bits(16);
        sps_id_ = r.ue();
        constexpr std::uint32_t kHighProfiles[] = {100, 110, 122, 244, 44,  83, 86,
                                                   118, 128, 138, 139, 134, 135};
        if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) !=
            std::end(kHighProfiles)) {
            if (r.ue() == 3) {
                r.bit();
            }
            r.ue();
            r.ue();
            r.bit();
            if (r.bit() != 0) {
                return false;  // scaling lists
            }
        }
        frame_num_bits_ = static_cast<int>(r.ue()) + 4;
        if (r.ue() != 2) {
            return false;  // picture order counts in the slices
        }
        if (r.ue() != 1) {
            return false;  // more than one reference
        }
        r.bit();
        const std::uint32_t w = r.ue() + 1;
        const std::uint32_t h = r.ue() + 1;
        if (r.bit() != 1) {
            return false;  // fields
        }
        macroblocks_ = w * h;
        return r.ok() && frame_num_bits_ <= 16;
    }

    std::uint32_t sps_id_ = 0;
    int frame_num_bits_ = 4;
    std::uint32_t macroblocks_ = 0;
    std::uint32_t added_ = 0;  // our pictures since the last IDR
    std::uint32_t last_frame_num_ = 0;
};

}  // namespace

std::unique_ptr<RepeatPackets> repeat_packets_for(const AVCodecContext* codec) {
    switch (codec->codec_id) {
        case AV_CODEC_ID_VP9:
            return codec->profile <= 0 ? std::make_unique<Vp9Repeats>() : nullptr;
        case AV_CODEC_ID_H264:
            return H264Repeats::from(codec->extradata,
                                     static_cast<std::size_t>(codec->extradata_size));
        default:
            return nullptr;
    }
}

}  // namespace tw
