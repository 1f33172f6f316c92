// The show's load of the message file: the input is qelvo.dat in the current
// directory, its first byte picks the second of the clock the search is
// seeded from. What is shown must be a record of the file.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "data/message_file.h"
#include "frontends/frontends.h"
#include "fuzz_input.h"
#include "platform/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool in_scratch = ::chdir(tw::fuzz::scratch_dir().c_str()) == 0;
    if (!in_scratch) {
        __builtin_trap();
    }
    {
        std::ofstream file("qelvo.dat", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const double start_s = 12 * 3600.0 + (size > 0 ? data[0] : 0);
    const auto front_end = tw::make_headless_front_end();
    tw::Machine machine(*front_end, tw::make_virtual_time(start_s), tw::MachineConfig{});
    std::array<std::string, 3> lines;
    const tw::MessageLoad load = tw::load_message_traced(machine, lines);
    if (load.outcome == tw::MessageLoad::Outcome::shown &&
        tw::fuzz::text_of(data, size).find(tw::kRecordMarker) == std::string_view::npos) {
        __builtin_trap();  // a record shown from a file without a marker
    }
    if (machine.message_file_open()) {
        __builtin_trap();  // the load closes the file again
    }
    return 0;
}
