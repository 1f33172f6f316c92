// The message file's record decoder, the index that decodes strays in one
// pass, and the whole-file examination that the message tool's list and check
// use, on any bytes.
#include <cstddef>
#include <cstdint>

#include "data/message_file.h"
#include "data/record_index.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = tw::fuzz::text_of(data, size);
    const tw::DecodedRecord record = tw::decode_record(bytes);
    for (const std::string& line : record.lines) {
        if (line.size() > tw::kMessageLineWidth) {
            __builtin_trap();  // lines are cut to the width of the message area
        }
    }
    if (record.length > size) {
        __builtin_trap();
    }
    // The index decodes every start as the byte-by-byte decoder does.
    const tw::RecordIndex index(bytes);
    for (std::size_t start = 0; start <= size; ++start) {
        const tw::DecodedRecord by_index = index.decode_at(start);
        const tw::DecodedRecord by_byte = tw::decode_record(bytes.substr(start));
        bool same = by_index.lines == by_byte.lines && by_index.line_count == by_byte.line_count &&
                    by_index.length == by_byte.length && by_index.complete == by_byte.complete &&
                    by_index.problems.size() == by_byte.problems.size();
        for (std::size_t i = 0; same && i < by_index.problems.size(); ++i) {
            same = by_index.problems[i].kind == by_byte.problems[i].kind &&
                   by_index.problems[i].offset == by_byte.problems[i].offset &&
                   by_index.problems[i].line == by_byte.problems[i].line;
        }
        if (!same) {
            __builtin_trap();
        }
    }
    const tw::FileReport report = tw::examine_message_file(bytes);
    for (const tw::FileRecord& entry : report.records) {
        if (entry.position < 1 || entry.position > static_cast<std::int64_t>(size)) {
            __builtin_trap();  // a record outside the file
        }
    }
    return 0;
}
