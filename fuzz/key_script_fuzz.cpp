// The --keys script, the --start-time text and key names: each is taken or
// refused with a UsageError, and what is taken is in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "platform/keys.h"
#include "program/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(tw::fuzz::text_of(data, size));
    try {
        for (const tw::ScriptedKey& key : tw::parse_key_script(text)) {
            if (!(key.at_s >= 0 && key.at_s <= tw::kLatestScriptTime_s) || key.key.empty()) {
                __builtin_trap();
            }
        }
    } catch (const tw::UsageError&) {
    }
    if (const auto t = tw::parse_time_of_day(text); t && !(*t >= 0 && *t < 86400)) {
        __builtin_trap();
    }
    if (const auto key = tw::parse_key_name(text); key && (key->empty() || key->size() > 2)) {
        __builtin_trap();
    }
    return 0;
}
