// The message file's record decoder and the whole-file examination that the
// message tool's list and check use, on any bytes.
#include <cstddef>
#include <cstdint>

#include "data/message_file.h"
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
    const tw::FileReport report = tw::examine_message_file(bytes);
    for (const tw::FileRecord& entry : report.records) {
        if (entry.position < 1 || entry.position > static_cast<std::int64_t>(size)) {
            __builtin_trap();  // a record outside the file
        }
    }
    return 0;
}
