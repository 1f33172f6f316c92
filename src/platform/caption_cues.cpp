#include "platform/caption_cues.h"

#include <algorithm>
#include <map>
#include <optional>

namespace tw {
namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
// Room a cue needs beyond its lines: the margin players keep from the
// picture's edge, and a gap to the words beside it.
constexpr double kCueRoom = 0.05;

double goes_s(const TextEvent& e) {
    return e.end_s.value_or(kForever);
}

}  // namespace

CuePlace place_for(std::vector<WordsBand> words, std::size_t lines) {
    if (words.empty()) {
        return {};
    }
    const double need = static_cast<double>(lines) * kCaptionLineShare + kCueRoom;
    std::sort(words.begin(), words.end(),
              [](const WordsBand& a, const WordsBand& b) { return a.top < b.top; });
    double lowest = 0;
    double highest = 1;
    for (const WordsBand& w : words) {
        lowest = std::max(lowest, w.bottom);
        highest = std::min(highest, w.top);
    }
    if (1 - lowest >= need) {
        return {CueBand::bottom, lowest, 1};
    }
    if (highest >= need) {
        return {CueBand::top, 0, highest};
    }
    // Between the words, a cue stands centred on the picture's middle, as
    // SubRip's players put one there.
    const double half = need / 2;
    const bool middle_free = std::none_of(words.begin(), words.end(), [half](const WordsBand& w) {
        return w.top < 0.5 + half && 0.5 - half < w.bottom;
    });
    if (middle_free) {
        return {CueBand::middle, 0.5 - half, 0.5 + half};
    }
    // Nowhere tall enough: the taller of the bottom and the top.
    if (1 - lowest >= highest) {
        return {CueBand::bottom, lowest, 1};
    }
    return {CueBand::top, 0, highest};
}

void CaptionCues::began(const TextEvent& event) {
    if (event.end_s && *event.end_s <= event.start_s) {
        return;  // gone as it came: no one saw it
    }
    if (event.kind == TextKind::words) {
        for (Item& item : items_) {
            if (item.event.kind == TextKind::words && item.event.start_s < event.start_s &&
                item.newer_s == kForever) {
                item.newer_s = event.start_s;
            }
        }
    }
    items_.push_back({event});
}

void CaptionCues::ended(std::size_t id, double end_s) {
    std::optional<double> gone_at_once;
    for (Item& item : items_) {
        if (item.event.id == id && !item.event.end_s) {
            item.event.end_s = end_s;
            if (item.event.kind == TextKind::words && end_s <= item.event.start_s) {
                gone_at_once = item.event.start_s;
            }
        }
    }
    // Words that came and went at once, which no one saw, are not newer.
    if (!gone_at_once) {
        return;
    }
    for (Item& item : items_) {
        if (item.newer_s != *gone_at_once) {
            continue;
        }
        item.newer_s = kForever;
        for (const Item& other : items_) {
            const TextEvent& o = other.event;
            if (o.kind == TextKind::words && o.start_s > item.event.start_s &&
                goes_s(o) > o.start_s) {
                item.newer_s = std::min(item.newer_s, o.start_s);
            }
        }
    }
}

bool CaptionCues::said(const Item& item, double time_s) const {
    const TextEvent& e = item.event;
    if (time_s < e.start_s || e.kind == TextKind::clock) {
        return false;
    }
    const double until_s =
        e.kind == TextKind::description
            ? goes_s(e)
            : std::min(goes_s(e), std::max(e.start_s + kSaidFor_s, item.newer_s));
    return time_s < until_s;
}

std::vector<std::size_t> CaptionCues::said_at(double time_s) const {
    std::vector<std::size_t> ids;
    for (const Item& item : items_) {
        if (said(item, time_s)) {
            ids.push_back(item.event.id);
        }
    }
    return ids;
}

CaptionCue CaptionCues::cue(double start_s, double end_s,
                            const std::vector<std::size_t>& ids) const {
    std::vector<const TextEvent*> words;
    std::vector<const TextEvent*> described;
    std::vector<WordsBand> standing;
    for (const Item& item : items_) {
        const TextEvent& e = item.event;
        const bool is_said = std::find(ids.begin(), ids.end(), e.id) != ids.end();
        if (e.kind != TextKind::description && e.start_s <= start_s && start_s < goes_s(e)) {
            standing.push_back({e.top, e.bottom});
        }
        if (is_said) {
            (e.kind == TextKind::description ? described : words).push_back(&e);
        }
    }
    // As the screen reads: top to bottom, and what came first first.
    std::stable_sort(words.begin(), words.end(), [](const TextEvent* a, const TextEvent* b) {
        return a->top != b->top ? a->top < b->top : a->id < b->id;
    });
    CaptionCue c{start_s, end_s, {}, {}};
    // Short texts that stand one under another share a line, so that a
    // title's words fit between its letters; a message keeps its lines.
    bool joinable = false;
    for (const TextEvent* e : words) {
        const bool short_text = e->lines.size() == 1;
        if (joinable && short_text &&
            c.lines.back().size() + 1 + e->lines[0].size() <= kCaptionLineChars) {
            c.lines.back() += " " + e->lines[0];
        } else {
            c.lines.insert(c.lines.end(), e->lines.begin(), e->lines.end());
        }
        joinable = short_text;
    }
    for (const TextEvent* e : described) {
        c.lines.insert(c.lines.end(), e->lines.begin(), e->lines.end());
    }
    c.place = place_for(std::move(standing), c.lines.size());
    return c;
}

void CaptionCues::move_to(double time_s, std::vector<CaptionCue>& out) {
    // What is said changes as events begin and end, and as a standing
    // text's time to be said runs out between two calls.
    std::vector<double> moments;
    for (const Item& item : items_) {
        const TextEvent& e = item.event;
        const double until_s =
            e.kind == TextKind::description
                ? goes_s(e)
                : std::min(goes_s(e), std::max(e.start_s + kSaidFor_s, item.newer_s));
        if (until_s > since_s_ && until_s < time_s) {
            moments.push_back(until_s);
        }
    }
    std::sort(moments.begin(), moments.end());
    moments.push_back(time_s);
    for (const double at_s : moments) {
        std::vector<std::size_t> ids = said_at(at_s);
        if (ids == saying_) {
            continue;
        }
        if (!saying_.empty() && at_s > since_s_) {
            out.push_back(cue(since_s_, at_s, saying_));
        }
        saying_ = std::move(ids);
        since_s_ = at_s;
    }
    // What went before the cue running is needed no more.
    std::erase_if(items_, [this](const Item& item) { return goes_s(item.event) <= since_s_; });
}

std::vector<CaptionCue> CaptionCues::reach(double time_s, double longest_s) {
    std::vector<CaptionCue> out;
    move_to(time_s, out);
    if (!saying_.empty() && time_s - since_s_ >= longest_s) {
        out.push_back(cue(since_s_, time_s, saying_));
        since_s_ = time_s;
    }
    return out;
}

std::vector<CaptionCue> CaptionCues::finish(double end_s) {
    for (Item& item : items_) {
        if (!item.event.end_s) {
            item.event.end_s = end_s;
        }
    }
    std::vector<CaptionCue> out = reach(end_s);
    if (!saying_.empty() && end_s > since_s_) {
        out.push_back(cue(since_s_, end_s, saying_));
        saying_.clear();
        since_s_ = end_s;
    }
    return out;
}

std::vector<CaptionCue> caption_cues(const std::vector<TextEvent>& events, double end_s) {
    // Each moment's ends, then its beginnings, then the moment itself.
    std::map<double, std::pair<std::vector<const TextEvent*>, std::vector<const TextEvent*>>> at;
    for (const TextEvent& e : events) {
        at[e.start_s].second.push_back(&e);
        if (e.end_s && *e.end_s > e.start_s && e.kind != TextKind::description) {
            at[*e.end_s].first.push_back(&e);
        }
    }
    CaptionCues cues;
    std::vector<CaptionCue> out;
    for (const auto& [time_s, changes] : at) {
        if (time_s > end_s) {
            break;
        }
        for (const TextEvent* e : changes.first) {
            cues.ended(e->id, *e->end_s);
        }
        for (const TextEvent* e : changes.second) {
            TextEvent begun = *e;
            if (begun.kind != TextKind::description && begun.end_s > begun.start_s) {
                begun.end_s.reset();  // told when it comes
            }
            cues.began(begun);
        }
        for (CaptionCue& c : cues.reach(time_s)) {
            out.push_back(std::move(c));
        }
    }
    for (CaptionCue& c : cues.finish(end_s)) {
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace tw
