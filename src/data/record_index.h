// Decoding the records behind many markers of one file, each exactly as the
// show's byte-by-byte decoder would, in time linear in the file. A stray
// marker lies inside another record's text, and a file dense with them (one
// every two bytes in "NKNKNK...") would cost a pass over the rest of the file
// for each: the index holds where every line ends and where every chain of
// dropped lines ends, so a record costs its three kept lines and a few jumps.
//
// It is small beside the file, which may be 16 MiB of strays: a bit a byte for
// the line ends and a bit a byte for the lines that follow one, a word per 64
// bytes to jump over a stretch without a line end and one to count the lines
// before, and two words only for each line that follows a line end. That is
// 3/8 of a byte a byte for a file without line ends, and at most 4 3/8 (for
// "\r\rxx" over and over, half its bytes starting such a line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/message_file.h"

namespace tw {

class RecordIndex {
public:
    // `bytes` is the whole file, under 4 GiB, and must outlive the index.
    explicit RecordIndex(std::string_view bytes);
    // The record whose text starts at bytes[text_start]: the same as
    // decode_record(bytes.substr(text_start)).
    DecodedRecord decode_at(std::size_t text_start) const;
    // What the index holds beside the file, for the benchmark's figure.
    std::size_t held_bytes() const;

private:
    static constexpr std::size_t kBlockBytes = 64;

    // One per 64 bytes of the file; bit k of a mask stands for the byte at
    // 64 * block + k.
    struct Block {
        std::uint64_t line_ends = 0;  // bytes that decode to CR
        // Line starts: bytes two after a CR that are not a CR themselves,
        // where a line that is not its record's first may start.
        std::uint64_t line_starts = 0;
        // The first CR at or after the next block's first byte, or the
        // file's size.
        std::uint32_t next_line_end = 0;
        std::uint32_t line_starts_before = 0;  // in all the blocks before
    };

    // The first index at or after `from` that decodes to CR, or the file's
    // size.
    std::size_t next_line_end(std::size_t from) const;
    bool is_line_end(std::size_t at) const;
    // The ordinal of the line start at `at` among all of them.
    std::size_t line_start_ordinal(std::size_t at) const;

    std::string_view bytes_;
    std::vector<Block> blocks_;
    // By line start ordinal: how many lines from there the record still
    // holds, that one included, and where it ends: the index of its final CR,
    // or the file's size when the file cuts it short.
    struct Chain {
        std::uint32_t lines_left = 0;
        std::uint32_t record_end = 0;
    };
    std::vector<Chain> chains_;
};

}  // namespace tw
