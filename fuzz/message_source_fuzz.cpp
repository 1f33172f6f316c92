// The message source on any text: what it builds is a message file the
// whole-file walk finds fault-free with one record per message; a faulty
// source keeps at most the first 100 problems and counts them all.
#include <cstddef>
#include <cstdint>

#include "data/message_file.h"
#include "data/message_source.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = tw::fuzz::text_of(data, size);
    const tw::BuiltSource built = tw::build_message_source(text);
    if (built.problems.size() > tw::kSourceProblemsShown ||
        built.problems.size() > built.problem_count ||
        (built.problem_count > tw::kSourceProblemsShown &&
         built.problems.size() != tw::kSourceProblemsShown)) {
        __builtin_trap();
    }
    if (built.problem_count > 0 || built.message_count == 0) {
        if (!built.image.bytes.empty()) {
            __builtin_trap();  // an image from a faulty source
        }
        return 0;
    }
    const tw::FileReport report = tw::examine_message_file(built.image.bytes);
    if (report.problem_count != 0 || report.record_count != built.message_count ||
        tw::message_file_kind(built.image.bytes) != tw::MessageFileKind::data_file) {
        __builtin_trap();
    }
    return 0;
}
