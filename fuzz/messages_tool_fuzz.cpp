// thornwhistle-messages on any input: the input is built as a source, and
// listed and checked as a message file; what a build writes must list and
// check clean. Its output goes nowhere.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "fuzz_input.h"
#include "messages_tool.h"

namespace {

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::ostringstream sink;
    static const bool quiet = [] {
        std::cout.rdbuf(sink.rdbuf());
        std::cerr.rdbuf(sink.rdbuf());
        return true;
    }();
    (void)quiet;
    const std::string dir = tw::fuzz::scratch_dir().string();
    const std::string input = dir + "/input";
    const std::string built = dir + "/built.dat";
    write_file(input, tw::fuzz::text_of(data, size));
    std::filesystem::remove(built);
    const int build = run_messages_tool({"build", input, built});
    if (build == 0 &&
        (run_messages_tool({"check", built}) != 0 || run_messages_tool({"list", built}) != 0)) {
        __builtin_trap();  // a file the tool built that the tool finds fault with
    }
    if (build != 0 && std::filesystem::exists(built)) {
        __builtin_trap();  // a refused build wrote something
    }
    run_messages_tool({"list", input});
    run_messages_tool({"check", input});
    sink.str({});
    return 0;
}
