// The machine's part in telling the show in words: labels for pasted
// bitmaps of text, and the text events.
#include <algorithm>

#include "platform/machine.h"

namespace tw {
namespace {

// Only the bitmaps of the last few captures are remembered.
constexpr std::size_t kCapturesKept = 8;

// FNV-1a over a bitmap's bytes (the size words included).
std::uint64_t fingerprint(const std::vector<std::uint16_t>& buffer, std::size_t bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t at = 0; at < bytes; ++at) {
        h ^= static_cast<std::uint8_t>(buffer[at / 2] >> (8 * (at % 2)));
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

void Machine::remember_captured_words(const std::vector<std::uint16_t>& buffer, std::size_t bytes,
                                      std::string words) {
    if (words.empty()) {
        return;
    }
    if (captured_words_.size() == kCapturesKept) {
        captured_words_.erase(captured_words_.begin());
    }
    captured_words_.push_back({fingerprint(buffer, bytes), std::move(words)});
}

bool Machine::begin_paste_label(const std::vector<std::uint16_t>& buffer, std::size_t bytes) {
    if (captured_words_.empty()) {
        return false;
    }
    const std::uint64_t f = fingerprint(buffer, bytes);
    const auto it = std::find_if(captured_words_.rbegin(), captured_words_.rend(),
                                 [f](const CapturedWords& c) { return c.fingerprint == f; });
    if (it == captured_words_.rend()) {
        return false;
    }
    display_.begin_label(it->words);
    return true;
}

void Machine::observe_text(double time_s) {
    if (!follows_words_) {
        return;
    }
    const bool changed = text_events_.observe(display_, time_s);
    if (changed) {
        to_outputs([&](MachineOutput& output) { output.text(text_events_); });
        for (const TextEvent& event : text_events_.ended()) {
            text_history_[event.id].end_s = event.end_s;
        }
        for (const TextEvent& event : text_events_.started()) {
            text_history_.push_back(event);
        }
    }
    // A show joined late passes its past in no time: the front end is told
    // what stands once the clock has caught up, top to bottom, and not all
    // that went by on the way.
    if (time_->catching_up()) {
        front_end_behind_ = true;
        return;
    }
    if (front_end_behind_) {
        front_end_behind_ = false;
        std::vector<TextEvent> standing = text_events_.standing();
        std::stable_sort(standing.begin(), standing.end(),
                         [](const TextEvent& a, const TextEvent& b) { return a.top < b.top; });
        for (const TextEvent& event : standing) {
            front_end_.show_text(event);
        }
        return;
    }
    if (changed) {
        for (const TextEvent& event : text_events_.started()) {
            front_end_.show_text(event);
        }
    }
}

}  // namespace tw
