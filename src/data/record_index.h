// Decoding the records behind many markers of one file, each exactly as the
// show's byte-by-byte decoder would, in time linear in the file. A stray
// marker lies inside another record's text, and a file dense with them (one
// every two bytes in "NKNKNK...") would cost a pass over the rest of the file
// for each: the index holds where every line ends and where every chain of
// dropped lines ends, so a record costs its three kept lines and a few jumps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/message_file.h"

namespace tw {

class RecordIndex {
public:
    // `bytes` is the whole file and must outlive the index.
    explicit RecordIndex(std::string_view bytes);
    // The record whose text starts at bytes[text_start]: the same as
    // decode_record(bytes.substr(text_start)).
    DecodedRecord decode_at(std::size_t text_start) const;
    // What the index holds beside the file, for the benchmark's figure.
    std::size_t held_bytes() const;

private:
    std::size_t next_line_end(std::size_t from) const { return next_cr_[from]; }
    bool is_line_end(std::size_t at) const;

    std::string_view bytes_;
    // For every index, the first index at or after it that decodes to CR, or
    // the file's size; one more entry for the end itself.
    std::vector<std::uint32_t> next_cr_;
    // For a line that starts at an index (its first byte not a CR) and is
    // not the first of its record: how many lines from there the record
    // still holds, that one included, and where it ends: the index of its
    // final CR, or the file's size when the file cuts it short.
    std::vector<std::uint32_t> lines_left_;
    std::vector<std::uint32_t> record_end_;
};

}  // namespace tw
