// The program run from a test as a user runs it: the build's binary (the
// test run names it in THORNWHISTLE_BIN), its output thrown away.
#pragma once

#include <cstdlib>
#include <string>

namespace tw::test {

struct ProgramRun {
    int status = -1;      // as std::system gives it: 0 for a clean exit
    std::string command;  // the whole line, for a failure's message
};

// `options` are put on the command line as they are, so they may hold the
// shell's quotes.
inline ProgramRun run_program(const std::string& options) {
    const char* bin = std::getenv("THORNWHISTLE_BIN");
    ProgramRun run;
    run.command =
        std::string("'") + (bin ? bin : "build/thornwhistle") + "' " + options + " >/dev/null 2>&1";
    run.status = std::system(run.command.c_str());
    return run;
}

}  // namespace tw::test
