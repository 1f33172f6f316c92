#include "record/mp4_track_flags.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "system/output_file.h"

namespace tw {
namespace {

constexpr std::uint32_t fourcc(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// The handler types a text track is written with: QuickTime's and
// 3GPP's timed text, and ISO's subtitles.
constexpr std::array kTextHandlers = {fourcc("sbtl"), fourcc("text"), fourcc("subt")};

// The track header's flags, the last of its version-and-flags word.
constexpr std::uint8_t kTrackEnabled = 0x01;

std::uint64_t big_endian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::uint8_t b : bytes) {
        value = value << 8 | b;
    }
    return value;
}

struct BoxHeader {
    std::uint64_t size = 0;  // 0: up to the end of what holds it
    std::uint32_t type = 0;
    std::size_t length = 0;  // of the header itself
};

// The header at the start of `bytes`, when it is all there.
std::optional<BoxHeader> box_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8) {
        return std::nullopt;
    }
    BoxHeader header{big_endian(bytes.subspan(0, 4)),
                     static_cast<std::uint32_t>(big_endian(bytes.subspan(4, 4))), 8};
    if (header.size == 1) {
        if (bytes.size() < 16) {
            return std::nullopt;
        }
        header.size = big_endian(bytes.subspan(8, 8));
        header.length = 16;
    }
    return header;
}

struct Box {
    std::uint32_t type = 0;
    std::size_t body = 0;  // offsets in the bytes searched
    std::size_t end = 0;
};

// The box at `at`, when it fits before `limit`.
std::optional<Box> box_at(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t limit) {
    const auto header = box_header(bytes.subspan(at, limit - at));
    if (!header) {
        return std::nullopt;
    }
    const std::uint64_t size = header->size == 0 ? limit - at : header->size;
    if (size < header->length || size > limit - at) {
        return std::nullopt;
    }
    return Box{header->type, at + header->length, at + static_cast<std::size_t>(size)};
}

// The first box of `type` directly inside `parent`.
std::optional<Box> child(std::span<const std::uint8_t> bytes, const Box& parent,
                         std::uint32_t type) {
    for (auto box = box_at(bytes, parent.body, parent.end); box;
         box = box_at(bytes, box->end, parent.end)) {
        if (box->type == type) {
            return box;
        }
    }
    return std::nullopt;
}

bool is_text_track(std::span<const std::uint8_t> bytes, const Box& trak) {
    const auto media = child(bytes, trak, fourcc("mdia"));
    const auto handler = media ? child(bytes, *media, fourcc("hdlr")) : std::nullopt;
    // version and flags, pre_defined, then the handler type
    if (!handler || handler->end - handler->body < 12) {
        return false;
    }
    const auto type = static_cast<std::uint32_t>(big_endian(bytes.subspan(handler->body + 8, 4)));
    return std::find(kTextHandlers.begin(), kTextHandlers.end(), type) != kTextHandlers.end();
}

}  // namespace

int disable_text_tracks(std::span<std::uint8_t> moov) {
    const auto top = box_at(moov, 0, moov.size());
    if (!top || top->type != fourcc("moov")) {
        return 0;
    }
    int cleared = 0;
    for (auto trak = child(moov, *top, fourcc("trak")); trak;
         trak = box_at(moov, trak->end, top->end)) {
        if (trak->type != fourcc("trak") || !is_text_track(moov, *trak)) {
            continue;
        }
        const auto header = child(moov, *trak, fourcc("tkhd"));
        if (header && header->end - header->body >= 4 && (moov[header->body + 3] & kTrackEnabled)) {
            moov[header->body + 3] &= static_cast<std::uint8_t>(~kTrackEnabled);
            ++cleared;
        }
    }
    return cleared;
}

bool disable_text_tracks(OutputFile& file) {
    std::uint64_t at = 0;
    while (true) {
        std::array<std::uint8_t, 16> bytes{};
        const std::int64_t got =
            file.read_at(at, {reinterpret_cast<char*>(bytes.data()), bytes.size()});
        if (got < 0) {
            return false;
        }
        const auto header = box_header(std::span(bytes).first(static_cast<std::size_t>(got)));
        if (!header || (header->size != 0 && header->size < header->length)) {
            return true;
        }
        if (header->type == fourcc("moov")) {
            // The moov holds the index of every sample: a few megabytes for
            // the hour, read whole.
            if (header->size == 0) {
                return true;  // not as FFmpeg writes it, always sized
            }
            std::vector<std::uint8_t> moov(header->size);
            const std::int64_t read =
                file.read_at(at, {reinterpret_cast<char*>(moov.data()), moov.size()});
            if (read < 0) {
                return false;
            }
            if (static_cast<std::size_t>(read) != moov.size() || disable_text_tracks(moov) == 0) {
                return true;
            }
            return file.write_at(at, {reinterpret_cast<const char*>(moov.data()), moov.size()});
        }
        if (header->size == 0) {
            return true;  // the last box, and not the moov
        }
        at += header->size;
    }
}

std::span<const std::uint8_t> StreamedTextTracks::pass(std::span<const std::uint8_t> bytes) {
    if (passing_) {
        held_.clear();
        held_.shrink_to_fit();
        return bytes;
    }
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    while (true) {
        const auto header = box_header(std::span(held_).subspan(next_box_));
        if (!header) {
            break;  // the next box's header is still to come
        }
        if (header->size < header->length) {
            return rest();  // a box to the end, or no box at all: no moov to find
        }
        if (held_.size() - next_box_ < header->size) {
            break;
        }
        const auto box = std::span(held_).subspan(next_box_, header->size);
        next_box_ += header->size;
        if (header->type == fourcc("moov")) {
            disable_text_tracks(box);
            return rest();
        }
    }
    return held_.size() > kMostHeld ? rest() : std::span<const std::uint8_t>{};
}

std::span<const std::uint8_t> StreamedTextTracks::rest() {
    if (passing_) {
        held_.clear();  // sent on already
        return {};
    }
    passing_ = true;
    return held_;
}

}  // namespace tw
