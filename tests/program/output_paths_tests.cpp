// Two outputs, or an output and --messages, on one file: a usage error
// before anything is read or written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program/command_line.h"
#include "program/output_paths.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// A case passes when its error text is found inside the exception's message. Options that spell a
// path alike are said to "name the same file"; those whose different spellings lead to one place
// are said to "name one file".
TEST(OutputPaths, TwoOptionsOnOneFileAreAUsageError) {
    const fs::path dir = fs::temp_directory_path() / ("output_paths_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string mine = (dir / "mine.srt").string();
    // The file has to exist before the symlink case, so that the link leads to something real.
    std::ofstream(mine) << "1\n";
    const std::string link = (dir / "link.srt").string();
    fs::create_symlink(mine, link);
    // This spelling and the plain one below meet at new.wav, which is never created: an output
    // that does not exist yet has to be recognised as well. The sub directory is made so that the
    // step through ".." can be resolved on disk.
    const std::string dotted = (dir / "sub" / ".." / "new.wav").string();
    fs::create_directories(dir / "sub");
    const std::string plain = (dir / "new.wav").string();
    struct Case {
        std::vector<std::string> args;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {{"--wav=x.vtt", "--captions=x.vtt"},
         "--wav and --captions name the same file, x.vtt; each needs its own"},
        {{"--wav=x.wav", "--shot=end:x.wav"}, "--wav and --shot name the same file, x.wav"},
        {{"--messages=" + mine, "--captions=" + mine},
         "--messages and --captions name the same file"},
        {{"--messages=" + mine, "--captions=" + link}, "--messages and --captions name one file, "},
        {{"--wav=" + dotted, "--record=" + plain}, "--wav and --record name one file"},
        {{"--wav=a.wav", "--captions=a.vtt", "--record=a.mkv", "--shot=1:a.png"}, ""},
        {{"--shot=1:a.png", "--shot=2:a.png"}, ""},
        {{"--wav=/dev/null", "--shot=end:/dev/null"}, ""},
    };
    for (const Case& c : cases) {
        // Parsing stands outside the try block, so a UsageError from the parser fails the test
        // instead of passing for the refusal under test.
        const CommandLine cl = parse_command_line(c.args);
        const std::string shown = ::testing::PrintToString(c.args);
        if (c.error.empty()) {
            EXPECT_NO_THROW(refuse_shared_output_paths(cl)) << shown;
            continue;
        }
        try {
            refuse_shared_output_paths(cl);
            ADD_FAILURE() << shown << " accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
                << shown << ": " << e.what();
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tw
