// The command line, one argument per NUL-separated part: taken, or refused
// with a UsageError whose text is safe to echo to a terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "program/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = tw::fuzz::parts_of(tw::fuzz::text_of(data, size));
    try {
        const tw::CommandLine cl = tw::parse_command_line(args);
        if (!(cl.speed > 0 && cl.speed <= 1000)) {
            __builtin_trap();
        }
    } catch (const tw::UsageError& e) {
        for (const char c : std::string(e.what())) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                __builtin_trap();  // a control character echoed
            }
        }
    }
    return 0;
}
