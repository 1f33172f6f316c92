/*
 * Decodes records from arbitrary offsets of one file with the help of tables built once. The
 * constructor decodes the bytes to find line ends, derives the possible line starts from them,
 * then walks backwards twice: first to link each block to the next line end, then to chain each
 * line start to the end of its record. decode_at copies the kept lines from the file and takes the
 * rest of an overlong record from its chain. The chains are filled through next_line_end and
 * line_start_ordinal, so the block tables must be complete before that step.
 */
#include "data/record_index.h"

#include <algorithm>
#include <bit>

namespace tw {

namespace {

// The bit of the byte at `at` in its block's masks.
std::uint64_t bit(std::size_t at) {
    return std::uint64_t{1} << (at % 64);
}

}  // namespace

bool RecordIndex::is_line_end(std::size_t at) const {
    return (blocks_[at / kBlockBytes].line_ends & bit(at)) != 0;
}

std::size_t RecordIndex::next_line_end(std::size_t from) const {
    // decode_at may ask from the file's very end, where a file of whole blocks has no block to
    // look in.
    if (from >= bytes_.size()) {
        return bytes_.size();
    }
    const Block& block = blocks_[from / kBlockBytes];
    // bit(from) - 1 sets the bits below `from`, so its complement drops earlier line ends but
    // keeps one at `from` itself. With from = 70 and a CR at 75, bit 11 is left and the result is
    // 64 + 11.
    const std::uint64_t here_or_after = block.line_ends & ~(bit(from) - 1);
    if (here_or_after == 0) {
        return block.next_line_end;
    }
    return from - from % kBlockBytes + static_cast<std::size_t>(std::countr_zero(here_or_after));
}

std::size_t RecordIndex::line_start_ordinal(std::size_t at) const {
    const Block& block = blocks_[at / kBlockBytes];
    // Counts only the starts below `at`, so ordinals begin at 0. The result names a chain of `at`
    // only when `at` is itself a line start.
    return block.line_starts_before +
           static_cast<std::size_t>(std::popcount(block.line_starts & (bit(at) - 1)));
}

RecordIndex::RecordIndex(std::string_view bytes)
    : bytes_(bytes), blocks_((bytes.size() + kBlockBytes - 1) / kBlockBytes) {
    const std::size_t size = bytes.size();
    std::uint32_t starts = 0;
    std::uint64_t previous_line_ends = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        // The one pass that decodes the bytes.
        const std::size_t first = b * kBlockBytes;
        const std::size_t in_block = std::min(kBlockBytes, size - first);
        std::uint64_t line_ends = 0;
        for (std::size_t k = 0; k < in_block; ++k) {
            if (decode_text_byte(static_cast<std::uint8_t>(bytes[first + k])) == kCarriageReturn) {
                line_ends |= std::uint64_t{1} << k;
            }
        }
        // A shift by 64 would be undefined, hence the full block's own case.
        const std::uint64_t in_file =
            in_block == kBlockBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << in_block) - 1;
        // A CR in the last two bits of a block puts its line start into the next block: bit 62
        // carries to bit 0, bit 63 to bit 1.
        const std::uint64_t two_after_line_end = (line_ends << 2) | (previous_line_ends >> 62);
        Block& block = blocks_[b];
        block.line_ends = line_ends;
        block.line_starts = two_after_line_end & ~line_ends & in_file;
        block.line_starts_before = starts;
        starts += static_cast<std::uint32_t>(std::popcount(block.line_starts));
        previous_line_ends = line_ends;
    }
    auto after = static_cast<std::uint32_t>(size);
    for (std::size_t b = blocks_.size(); b-- > 0;) {
        // Stored before this block's own line ends are considered, so that it speaks of later
        // blocks only.
        blocks_[b].next_line_end = after;
        if (blocks_[b].line_ends != 0) {
            after = static_cast<std::uint32_t>(
                b * kBlockBytes + static_cast<std::size_t>(std::countr_zero(blocks_[b].line_ends)));
        }
    }
    // From the end backwards, so that the line after this one is known: the
    // line starts are visited from the last, whose ordinal is starts - 1.
    chains_.resize(starts);
    std::size_t ordinal = starts;
    for (std::size_t b = blocks_.size(); b-- > 0;) {
        for (std::uint64_t left = blocks_[b].line_starts; left != 0;) {
            const int high = 63 - std::countl_zero(left);
            left &= ~(std::uint64_t{1} << high);
            const std::size_t i = b * kBlockBytes + static_cast<std::size_t>(high);
            Chain& chain = chains_[--ordinal];
            const std::size_t cr = next_line_end(i);
            // The byte after the CR is skipped; the one after that ends the
            // record (a CR) or starts the next line.
            const std::size_t next = cr + 2;
            if (cr == size || next >= size) {
                chain = {1, static_cast<std::uint32_t>(size)};
            } else if (is_line_end(next)) {
                chain = {1, static_cast<std::uint32_t>(next)};
            } else {
                // `next` is in the file, two after a CR and no CR itself, so it has an ordinal; as
                // it lies above i, its chain is already filled.
                const Chain& rest = chains_[line_start_ordinal(next)];
                chain = {rest.lines_left + 1, rest.record_end};
            }
        }
    }
}

std::size_t RecordIndex::held_bytes() const {
    return sizeof(Block) * blocks_.capacity() + sizeof(Chain) * chains_.capacity();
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
        // An empty first line is not counted yet: text that ends without any CR holds no line at
        // all.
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
    // `start` meets every condition of a marked line start, so its chain exists. With two lines
    // dropped, lines_left is 2, line_count becomes 5 and a cut is reported at line index 4.
    const Chain& chain = chains_[line_start_ordinal(start)];
    const auto lines_after_third = static_cast<int>(chain.lines_left);
    const std::size_t end = chain.record_end;
    record.line_count = kMessageLineCount + lines_after_third;
    // A final CR has an index below size, so equality can only mean a cut.
    if (end == size) {
        return cut_short(kMessageLineCount + lines_after_third - 1);
    }
    record.length = end + 1 - s;
    record.complete = true;
    return record;
}

}  // namespace tw
