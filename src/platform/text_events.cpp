/*
 * Compares what the display shows now with what it showed at the last look, so that texts that
 * appear begin events and texts that vanish end them. shown_texts gathers labels and printed rows,
 * key_of gives each an identity string, and TextEvents::observe matches those strings against the
 * keys kept in standing_. started_ and ended_ hold the outcome of the latest observe call alone,
 * so a caller has to read them before the next call. Flashes and descriptions go straight into
 * started_ and never enter standing_, as their end is known from the outset.
 */
#include "platform/text_events.h"

#include <algorithm>

#include "platform/keys.h"
#include "system/utf8.h"

namespace tw {
namespace {

bool blank_code(std::uint8_t code) {
    return code == ' ' || code == 0 || code == 0xFF;
}

std::string trimmed(const std::string& s) {
    // A string of nothing but blanks has to be caught here, since substr throws when it is given
    // npos as its start.
    const auto begin = s.find_first_not_of(' ');
    if (begin == std::string::npos) {
        return {};
    }
    return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

// Texts are the same text while their words, kind and (for printed rows)
// row stay; a label's box may move, as a wave moves it.
std::string key_of(const ShownText& t) {
    // The row comes from the pixel position, so a clock at 24 px gives "c3:59 minutes left", while
    // a label's key has no position in it. Two labels with the same words therefore share one key
    // and make one event.
    std::string key = t.kind == TextKind::clock ? "c" : t.pictured ? "p" : "t";
    if (!t.pictured) {
        key += std::to_string(t.top_px / 8);
    }
    key += ':';
    key += t.words;
    return key;
}

void printed_rows(const Display& display, std::vector<ShownText>& out) {
    const TextLayer& layer = display.text_layer();
    const DacTable& dac = display.dac();
    for (int row = 0; row < kCellRows; ++row) {
        std::string line;
        for (int column = 0; column < kCellColumns; ++column) {
            const TextCell& cell = layer[static_cast<std::size_t>(row * kCellColumns + column)];
            // A cell that can't be seen becomes a blank instead of being left out, so the words on
            // either side of it keep their distance.
            const bool shows =
                cell.printed && !blank_code(cell.code) && colour_shows(dac, cell.colour);
            line += shows ? static_cast<char>(cell.code) : ' ';
        }
        line = trimmed(line);
        if (line.empty()) {
            continue;
        }
        // This is reached only when the row has a visible character, so a clock row whose cells
        // are all black gives no text. Clock words, where there are any, replace the characters
        // read from the cells.
        const std::string& clock = display.clock_words(row);
        if (clock == minutes_left_words(60)) {
            // The full hour is there for the first second only: the hour's
            // start is told by the clock's first minute, not by two lines
            // a moment apart.
            continue;
        }
        if (!clock.empty()) {
            out.push_back({TextKind::clock, false, row * 8, 0, clock, row * 8 + 8});
        } else {
            out.push_back({TextKind::words, false, row * 8, 0, utf8_from_cp437(line), row * 8 + 8});
        }
    }
}

// The flashes' colours, by the DAC's components.
std::string colour_name(int red, int green, int blue) {
    struct Named {
        bool red, green, blue;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {true, false, true, "magenta"}, {true, true, true, "white"},   {false, false, true, "blue"},
        {false, true, true, "cyan"},    {true, true, false, "yellow"}, {true, false, false, "red"},
        {false, true, false, "green"},
    };
    // A component above 31 counts as lit: (63, 0, 63) is magenta. The table holds each combination
    // but the one with nothing lit, so a dim (20, 20, 20) falls through to grey.
    for (const Named& n : kNames) {
        if (n.red == (red > 31) && n.green == (green > 31) && n.blue == (blue > 31)) {
            return n.name;
        }
    }
    return "grey";
}

}  // namespace

bool colour_shows(const DacTable& dac, int colour) {
    // Each colour takes three neighbouring entries, so colour 5 starts at entry 15. The index must
    // be one the table holds, as nothing here checks it.
    const auto i = static_cast<std::size_t>(3 * colour);
    return colour != 0 && (dac[i] | dac[i + 1] | dac[i + 2]) != 0;
}

bool label_shows(const Label& label, const DacTable& dac) {
    // One visible colour is enough, and a label without colours doesn't show.
    return std::any_of(label.colours.begin(), label.colours.end(),
                       [&dac](const auto& c) { return colour_shows(dac, c.first); });
}

std::string utf8_from_cp437(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // Where char is signed, codes from 0x80 up would be negative without this cast.
        const auto code = static_cast<std::uint8_t>(ch);
        append_utf8(out, code == 0 ? U' ' : unicode_from_cp437(code));
    }
    return out;
}

std::vector<ShownText> shown_texts(const Display& display) {
    std::vector<ShownText> out;
    if (display.mode() == DisplayMode::text) {
        for (int row = 0; row < kTextRows; ++row) {
            const std::string line = trimmed(display.text_row(row));
            if (!line.empty()) {
                out.push_back(
                    {TextKind::words, false, row * 8, 0, utf8_from_cp437(line), row * 8 + 8});
            }
        }
        // The rows were read from the top down, one text each, so they need no sorting.
        return out;
    }
    for (const Label& label : display.labels()) {
        if (label_shows(label, display.dac())) {
            out.push_back({TextKind::words, true, label.box.top, label.box.left,
                           utf8_from_cp437(label.words), label.box.bottom + 1});
        }
    }
    printed_rows(display, out);
    // Labels were added before the printed rows, and the stable sort keeps them first where both
    // have the same position.
    std::stable_sort(out.begin(), out.end(), [](const ShownText& a, const ShownText& b) {
        return a.top_px != b.top_px ? a.top_px < b.top_px : a.left_px < b.left_px;
    });
    return out;
}

std::string TextEvent::text(std::string_view separator) const {
    std::string out;
    for (const std::string& line : lines) {
        // The test is on the text so far, not on the line's number, so empty lines at the start
        // bring no separator.
        if (!out.empty()) {
            out += separator;
        }
        out += line;
    }
    return out;
}

std::string minutes_left_words(int minutes) {
    // printed_rows compares the display's clock words with the result for 60, so a change of
    // wording here has to keep the two in step.
    if (minutes <= 0) {
        return "less than a minute left";
    }
    if (minutes == 1) {
        return "1 minute left";
    }
    return std::to_string(minutes) + " minutes left";
}

bool TextEvents::observe(const Display& display, double time_s) {
    // Both lists are emptied before the early return, so a look at an unchanged display doesn't
    // report old events again.
    started_.clear();
    ended_.clear();
    // seen_version_ is empty before the first look, which makes this comparison fail and the first
    // call go all the way.
    if (seen_version_ == display.frame_version() && seen_mode_ == display.mode() &&
        described_seen_ == display.described_count()) {
        return false;
    }
    seen_version_ = display.frame_version();
    seen_mode_ = display.mode();
    const std::vector<ShownText> texts = shown_texts(display);
    constexpr double kHeight = kScreenHeight;
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    for (const ShownText& t : texts) {
        keys.push_back(key_of(t));
    }
    const auto shown = [&keys](const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    // An event ends when the last of its texts has gone.
    for (auto it = standing_.begin(); it != standing_.end();) {
        // Only the keys shrink; the event keeps its lines. A message of three rows that loses one
        // still stands with all three lines until the last row has gone.
        std::erase_if(it->keys, [&shown](const std::string& key) { return !shown(key); });
        if (it->keys.empty()) {
            it->event.end_s = time_s;
            ended_.push_back(it->event);
            it = standing_.erase(it);
        } else {
            ++it;
        }
    }
    // This reads standing_ as it grows in the loop below, so a second text with the same key is
    // found there and skipped.
    const auto standing = [this](const std::string& key) {
        return std::any_of(standing_.begin(), standing_.end(), [&key](const Standing& s) {
            return std::find(s.keys.begin(), s.keys.end(), key) != s.keys.end();
        });
    };
    // New printed rows that come together, at most one empty row apart (a
    // message's lines), make one event; every other text is one of its own.
    const std::size_t first_new = standing_.size();
    const ShownText* last = nullptr;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const ShownText& t = texts[i];
        if (standing(keys[i])) {
            continue;
        }
        // `last` is the latest new text, so texts already standing in between don't break a
        // message. Rows at 40 and 56 px join, rows at 40 and 64 px don't. Each row is measured
        // from the one before it, so a message can be of any length.
        const bool joins = last != nullptr && !t.pictured && !last->pictured &&
                           t.kind == TextKind::words && last->kind == TextKind::words &&
                           t.top_px - last->top_px <= 2 * 8;
        if (joins) {
            standing_.back().event.lines.push_back(t.words);
            standing_.back().event.bottom = t.bottom_px / kHeight;
            standing_.back().keys.push_back(keys[i]);
        } else {
            Standing s;
            s.event.id = next_id_++;
            s.event.kind = t.kind;
            s.event.lines = {t.words};
            s.event.start_s = time_s;
            s.event.top = t.top_px / kHeight;
            s.event.bottom = t.bottom_px / kHeight;
            s.keys = {keys[i]};
            standing_.push_back(std::move(s));
        }
        last = &t;
    }
    // The copies are made after the grouping, when each event has all its lines.
    for (std::size_t i = first_new; i < standing_.size(); ++i) {
        started_.push_back(standing_[i].event);
    }
    // A description told at 10 s ends at 13 s. It draws its id from the same counter as the texts.
    const auto tell = [&](std::string words) {
        TextEvent e;
        e.id = next_id_++;
        e.kind = TextKind::description;
        e.lines = {"[" + std::move(words) + "]"};
        e.start_s = time_s;
        e.end_s = time_s + kDescribedFor_s;
        started_.push_back(std::move(e));
    };
    // The background lit is a flash of the whole screen.
    const DacTable& dac = display.dac();
    const bool flashing =
        display.mode() == DisplayMode::graphics && (dac[0] | dac[1] | dac[2]) != 0;
    // Only the change from dark to lit is told; a background that goes from one colour to another
    // while lit gives no second event.
    if (flashing && !flashing_) {
        tell("the screen flashes " + colour_name(dac[0], dac[1], dac[2]));
    }
    flashing_ = flashing;
    for (const Display::Described& d : display.described()) {
        // The numbers have to rise through the list, since a lower one after a higher one would be
        // skipped. The early return above compares the highest number told with described_count().
        if (d.number > described_seen_) {
            described_seen_ = d.number;
            tell(d.words);
        }
    }
    return !started_.empty() || !ended_.empty();
}

std::vector<TextEvent> TextEvents::standing() const {
    std::vector<TextEvent> out;
    for (const Standing& s : standing_) {
        out.push_back(s.event);
    }
    return out;
}

}  // namespace tw
