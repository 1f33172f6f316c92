#include "data/record_index.h"

#include <algorithm>

namespace tw {

bool RecordIndex::is_line_end(std::size_t at) const {
    return decode_text_byte(static_cast<std::uint8_t>(bytes_[at])) == kCarriageReturn;
}

RecordIndex::RecordIndex(std::string_view bytes)
    : bytes_(bytes),
      next_cr_(bytes.size() + 1),
      lines_left_(bytes.size()),
      record_end_(bytes.size()) {
    const std::size_t size = bytes.size();
    next_cr_[size] = static_cast<std::uint32_t>(size);
    // From the end backwards, so that the line after this one is known.
    for (std::size_t i = size; i-- > 0;) {
        next_cr_[i] = is_line_end(i) ? static_cast<std::uint32_t>(i) : next_cr_[i + 1];
        if (is_line_end(i)) {
            continue;  // no line that is not the first starts with its CR
        }
        const std::size_t cr = next_cr_[i];
        // The byte after the CR is skipped; the one after that ends the
        // record (a CR) or starts the next line.
        const std::size_t next = cr + 2;
        if (cr == size || next >= size) {
            lines_left_[i] = 1;
            record_end_[i] = static_cast<std::uint32_t>(size);
        } else if (is_line_end(next)) {
            lines_left_[i] = 1;
            record_end_[i] = static_cast<std::uint32_t>(next);
        } else {
            lines_left_[i] = lines_left_[next] + 1;
            record_end_[i] = record_end_[next];
        }
    }
}

std::size_t RecordIndex::held_bytes() const {
    return sizeof(std::uint32_t) *
           (next_cr_.capacity() + lines_left_.capacity() + record_end_.capacity());
}

DecodedRecord RecordIndex::decode_at(std::size_t text_start) const {
    using Kind = RecordProblem::Kind;
    DecodedRecord record;
    const std::size_t size = bytes_.size();
    const std::size_t s = std::min(text_start, size);
    const auto cut_short = [&](int line_index) {
        record.length = size - s;
        record.problems.push_back({Kind::cut_short, record.length, line_index});
        return record;
    };
    std::size_t start = s;
    for (int line = 0; line < kMessageLineCount; ++line) {
        const std::size_t cr = next_line_end(start);
        const std::size_t characters = cr - start;
        if (line > 0 || characters > 0) {
            record.line_count = line + 1;
        }
        std::string& kept = record.lines[static_cast<std::size_t>(line)];
        for (std::size_t i = 0; i < std::min(characters, kMessageLineWidth); ++i) {
            kept.push_back(
                static_cast<char>(decode_text_byte(static_cast<std::uint8_t>(bytes_[start + i]))));
        }
        if (characters > kMessageLineWidth) {
            record.problems.push_back({Kind::line_too_long, start + kMessageLineWidth - s, line});
        }
        if (cr + 2 >= size) {
            // The file ends in the line, at its CR or at the skipped byte.
            if (cr < size) {
                record.line_count = line + 1;
            }
            return cut_short(line);
        }
        const std::size_t next = cr + 2;
        if (is_line_end(next)) {
            record.line_count = line + 1;
            record.length = next + 1 - s;
            record.complete = true;
            return record;
        }
        start = next;
    }
    // A fourth line: dropped with all that follow, reported once at its
    // first character.
    record.problems.push_back({Kind::too_many_lines, start - s, kMessageLineCount});
    const auto lines_after_third = static_cast<int>(lines_left_[start]);
    const std::size_t end = record_end_[start];
    record.line_count = kMessageLineCount + lines_after_third;
    if (end == size) {
        return cut_short(kMessageLineCount + lines_after_third - 1);
    }
    record.length = end + 1 - s;
    record.complete = true;
    return record;
}

}  // namespace tw
