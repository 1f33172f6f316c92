// thornwhistle-messages, run as a program: build refusals, list and check on
// small files written for each case, and the round trip of the shipped
// messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/message_file.h"
#include "file_bytes.h"
#include "platform/machine.h"
#include "version.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Drives the built program through the shell and judges it by its exit code, its two output
// streams and the files it leaves. Tests put their inputs into a scratch directory with write(),
// start the program with run() and compare what came back, some of them also decoding the result
// with examine_message_file(). The program must exist before the tests start, and its path has to
// be absolute, since run() changes directory first.
const fs::path kTool = fs::path(TEST_BINARY_DIR) / "thornwhistle-messages";
const fs::path kShippedSource = fs::path(TEST_SOURCE_DIR) / "data" / "messages.txt";
const fs::path kShippedFile = fs::path(TEST_BINARY_DIR) / "qelvo.dat";

// Binary mode keeps CR LF pairs and control bytes as given. An existing file is replaced, and the
// stream closes on return, so a program started next reads the whole content.
void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// exit_code stays apart from real exit codes at -1 when the shell itself did not exit normally.
struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Google Test makes a new fixture object for each test, so no test sees files that another one
// left.
class MessagesTool : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep test processes that run at the same time
        // out of each other's directories.
        dir_ = fs::temp_directory_path() /
               ("tw_tool_" + std::to_string(::getpid()) + "_" + info->name());
        // A killed run may have left a directory of the same name, and files() would then list its
        // contents too. Removing a path that does not exist is no error.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Runs after a failed ASSERT as well, so a test that returns early still leaves nothing
    // behind.
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool in the scratch directory, its output caught in files
    // that are removed again, so the directory holds only what the test and
    // the tool wrote.
    ToolRun run(const std::string& args, int deadline_s = 30) {
        const fs::path out = dir_ / ".out", err = dir_ / ".err";
        // The shell splits args into words, which lets one string carry a command and its paths; a
        // blank inside a path would split it too. After the cd, plain names such as in.txt mean
        // files in the scratch directory. On a hang, timeout ends the program and exits with 124,
        // a code no test here expects, so the hang shows as a failure.
        const std::string command = "cd " + dir_.string() + " && timeout " +
                                    std::to_string(deadline_s) + " " + kTool.string() + " " + args +
                                    " >" + out.string() + " 2>" + err.string();
        const int status = std::system(command.c_str());
        ToolRun result;
        // std::system gives a wait status, not an exit code: an exit with 2 has to be unpacked
        // with WEXITSTATUS before it compares equal to 2.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = test::file_bytes(out);
        result.err = test::file_bytes(err);
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    // Absolute, so it names the same file for the test and for the program, whose directory
    // differs. Messages repeat the name as it was passed, hence the expected texts are built with
    // path() too.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Takes in directories, links, pipes and names with a leading dot, but does not descend, so a
    // forgotten temporary file shows up in the comparison.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no set order; sorted names can be compared with a literal list,
        // which must be in sorted order itself.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the sanitizer through __has_feature, GCC by defining __SANITIZE_ADDRESS__. The
// two #if lines stay nested, because a preprocessor without __has_feature could not parse the call
// in a joint condition.
#define TW_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TW_ADDRESS_SANITIZER)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Counts line ends, so a last line without its newline is not counted: a result of 1 for an error
// message also shows that the line was finished.
int count_lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(MessagesTool, HelpVersionAndUsageErrors) {
    const ToolRun help = run("--help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("build SOURCE.txt OUT.dat"), std::string::npos);
    const ToolRun version = run("--version");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out,
              std::string("thornwhistle-messages ") + THORNWHISTLE_VERSION_TEXT + "\n");
    // In turn: no command, an unknown one, build without its output, list without a file, check
    // with one file too many. Wrong usage exits with 2, while refused input and failed reads or
    // writes exit with 1.
    for (const char* args : {"", "frobnicate x", "build only-one.txt", "list", "check a b"}) {
        const ToolRun usage = run(args);
        EXPECT_EQ(usage.exit_code, 2) << args;
        EXPECT_EQ(count_lines(usage.err), 1) << args << ": " << usage.err;
        EXPECT_TRUE(usage.out.empty()) << args;
    }
}

TEST_F(MessagesTool, ShippedMessagesRoundTripThroughListAndBuild) {
    ASSERT_TRUE(fs::exists(kShippedFile)) << "the build makes qelvo.dat next to the program";
    const ToolRun built = run("build " + kShippedSource.string() + " " + path("a.dat"));
    ASSERT_EQ(built.exit_code, 0) << built.err;
    // The shipped file must be what the present source builds to; a stale file in the build
    // directory fails here.
    EXPECT_EQ(test::file_bytes(path("a.dat")), test::file_bytes(kShippedFile));

    const ToolRun listed = run("list " + path("a.dat"));
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    // The source is written in exactly the form list gives back.
    EXPECT_EQ(listed.out, test::file_bytes(kShippedSource));
    write(path("b.txt"), listed.out);
    ASSERT_EQ(run("build " + path("b.txt") + " " + path("c.dat")).exit_code, 0);
    // Closes the circle: binary to text to binary gives the same bytes, so list loses nothing that
    // build needs.
    EXPECT_EQ(test::file_bytes(path("c.dat")), test::file_bytes(path("a.dat")));

    const ToolRun checked = run("check " + kShippedFile.string());
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
    const FileReport report = examine_message_file(test::file_bytes(kShippedFile));
    // The comparisons above would hold for a nearly empty file as well; this floor makes sure that
    // there were real messages to compare.
    EXPECT_GE(report.records.size(), 80u);
}

TEST_F(MessagesTool, BuildKeepsUtf8AnEmptyFirstLineAndCrLfSources) {
    write(path("in.txt"), "%\r\n\r\nSecond line: caf\xC3\xA9 \xC2\xBD\r\n%\r\nOne\r\n");
    const ToolRun built = run("build " + path("in.txt") + " " + path("out.dat"));
    ASSERT_EQ(built.exit_code, 0);
    EXPECT_EQ(built.out, path("out.dat") + ": 2 records written (" +
                             std::to_string(fs::file_size(path("out.dat"))) + " bytes)\n");
    EXPECT_TRUE(built.err.empty()) << built.err;
    const FileReport report = examine_message_file(test::file_bytes(path("out.dat")));
    ASSERT_EQ(report.records.size(), 2u);
    EXPECT_EQ(report.records[0].record.lines[0], "");
    EXPECT_EQ(report.records[0].record.lines[1], "Second line: caf\x82 \xAB");  // code page 437
    // list writes UTF-8 with plain LF and a % after each message, so neither the leading % nor the
    // CRs of the source come back.
    EXPECT_EQ(run("list " + path("out.dat")).out,
              "\nSecond line: caf\xC3\xA9 \xC2\xBD\n%\nOne\n%\n");
}

TEST_F(MessagesTool, BuildWritesTypographicPunctuationPlainWithOneNote) {
    // One apostrophe, two quotation marks and one ellipsis make the 4 of the note: it counts the
    // characters replaced, not those written, since the ellipsis alone becomes three dots.
    write(path("typed.txt"), "It\xE2\x80\x99s \xE2\x80\x9Cok\xE2\x80\x9D\n%\nwait\xE2\x80\xA6\n");
    write(path("plain.txt"), "It's \"ok\"\n%\nwait...\n");
    const ToolRun typed = run("build " + path("typed.txt") + " " + path("typed.dat"));
    ASSERT_EQ(typed.exit_code, 0) << typed.err;
    EXPECT_EQ(typed.err, "thornwhistle-messages: " + path("typed.txt") +
                             ": 4 typographic characters written as the nearest the PC has "
                             "(\xE2\x80\x98 \xE2\x80\x99 as ', \xE2\x80\x9C \xE2\x80\x9D as \", "
                             "\xE2\x80\x93 \xE2\x80\x94 as -, \xE2\x80\xA6 as ...)\n");
    const ToolRun plain = run("build " + path("plain.txt") + " " + path("plain.dat"));
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.err, "") << "no note when nothing was changed";
    // The plain spelling is the reference: equal files show that the replacement happened before
    // encoding and left no other trace.
    EXPECT_EQ(test::file_bytes(path("typed.dat")), test::file_bytes(path("plain.dat")));
}

TEST_F(MessagesTool, BuildRefusesBadMessagesWithMessageAndLineAndWritesNothing) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> errors;  // each expected at the start of a line
    };
    // One character more than the 40 a line may hold.
    const std::string k41(41, 'x');
    const Case cases[] = {
        {"four lines", "ok\n%\na\nb\nc\nd\n", {"in.txt:6: message 2, line 4: 4 lines, at most 3"}},
        {"long line", "fine\n" + k41 + "\n", {"in.txt:2: message 1, line 2: 41 characters"}},
        {"empty later line", "a\n\nb\n%\n", {"in.txt:2: message 1, line 2: empty"}},
        {"no code page 437 form",
         "price: 5 \xE2\x82\xAC\n",
         {"in.txt:1: message 1, line 1: character '\xE2\x82\xAC' (U+20AC) has no code page 437 "
          "form; write EUR instead"}},
        {"no usual spelling",
         "\xC5\x91\n",
         {"in.txt:1: message 1, line 1: character '\xC5\x91' (U+0151) has no code page 437 form; "
          "write it with characters the PC has"}},
        {"tab", "tab\there\n", {"in.txt:1: message 1, line 1: a tab; write blanks instead"}},
        {"control character",
         "one\x01\n",
         {"in.txt:1: message 1, line 1: control character U+0001; take it out, or write "
          "'\xE2\x98\xBA' if that is what you mean"}},
        {"not UTF-8", "caf\xE9\n", {"in.txt:1: message 1, line 1: not valid UTF-8"}},
        // The music notes and the male sign are the codes 0x0E and 0x0B,
        // stored as N and K.
        {"spells the marker",
         "one\n%\nx\ny \xE2\x99\xAB\xE2\x99\x82\xE2\x99\xAB\xE2\x99\x82\n",
         {"in.txt:4: message 2, line 2: its text would put \"NKNK\""}},
        {"overlaps the marker",
         "\xE2\x99\xAB\xE2\x99\x82 at the start\n",
         {"in.txt:1: message 1, line 1: its text would put \"NKNK\""}},
        {"every problem at once",
         "a\n\n" + k41 + "\n%\n\xE2\x82\xAC\n",
         {"in.txt:2: message 1, line 2: empty", "in.txt:3: message 1, line 3: 41 characters",
          "in.txt:5: message 2, line 1: character '\xE2\x82\xAC' (U+20AC)"}},
        {"no messages", "%\n%\n", {"thornwhistle-messages: "}},
    };
    for (const Case& c : cases) {
        write(path("in.txt"), c.source);
        // Written anew for each case, so that damage done in one case is not carried into the
        // next.
        write(path("old.dat"), "previous contents");
        // Both ways a refused build could do harm: by making a new file and by replacing an old
        // one.
        for (const char* out : {"new.dat", "old.dat"}) {
            const ToolRun built = run("build in.txt " + std::string(out));
            EXPECT_EQ(built.exit_code, 1) << c.name;
            for (const std::string& error : c.errors) {
                // The newline put in front lets the first line match like the others, and an error
                // text found in the middle of a line does not count.
                EXPECT_NE(("\n" + built.err).find("\n" + error), std::string::npos)
                    << c.name << ": expected \"" << error << "\" in:\n"
                    << built.err;
            }
        }
        // No new file, no temporary left, the old file untouched.
        EXPECT_EQ(files(), (std::vector<std::string>{"in.txt", "old.dat"})) << c.name;
        EXPECT_EQ(test::file_bytes(path("old.dat")), "previous contents") << c.name;
    }
}

TEST_F(MessagesTool, CheckFindsEveryKindOfFaultWithItsBytePosition) {
    // The marker goes in as it is and the text through encode_text_byte, so the test can spell
    // records in decoded form, including faulty ones that build refuses to write.
    const auto record = [](std::string_view decoded) {
        std::string bytes(kRecordMarker);
        for (const char ch : decoded) {
            bytes.push_back(static_cast<char>(encode_text_byte(static_cast<std::uint8_t>(ch))));
        }
        return bytes;
    };
    std::string bytes = record("ok\r\n\r\n");            // 1-10
    // The marker takes 11 to 14 and x is at 15, so the four codes that encode to NKNK begin at 16.
    bytes += record("x\x0E\x0B\x0E\x0B\r\n\r\n");        // 11-23, stray at 16
    bytes += record("1\r\n2\r\n3\r\n4\r\n\r\n");         // 24-41, line 4 at 37
    bytes += record(std::string(41, 'L') + "\r\n\r\n");  // 42-90, 41st at 86
    // Without this padding the file would have 98 bytes, less than the 100 the show needs. With it
    // the record at 42 is still in reach and the one at 151 is not.
    bytes.append(60, kPaddingByte);                      // 91-150
    bytes += record("tail");                             // 151-158, no CR
    // The expected positions below rest on this layout; a slip in a record stops here and not in a
    // confusing mismatch later.
    ASSERT_EQ(bytes.size(), 158u);
    write(path("broken.dat"), bytes);

    const ToolRun checked = run("check " + path("broken.dat"));
    EXPECT_EQ(checked.exit_code, 1);
    const std::string prefix = path("broken.dat") + ": byte ";
    // In order of byte position, with two faults at 151. The loop below compares line by line, so
    // the order counts.
    const std::vector<std::string> expected = {
        prefix + "16: stray \"NKNK\" inside the record at 11",
        prefix + "37: the record at 24 has more than three lines",
        prefix + "86: line 1 of the record at 42 is longer than 40 characters",
        prefix + "151: marker out of reach",
        prefix + "151: the record at 151 is cut short",
    };
    std::istringstream lines(checked.out);
    std::string line;
    std::size_t i = 0;
    while (std::getline(lines, line)) {
        // Must end the test, since the next line would index past the end of expected.
        ASSERT_LT(i, expected.size()) << "unexpected: " << line;
        // rfind with position 0 tests for a prefix: what follows on the line may change without
        // breaking the test.
        EXPECT_EQ(line.rfind(expected[i], 0), 0u) << line;
        ++i;
    }
    // Catches the opposite case, an output that stops before all faults were named.
    EXPECT_EQ(i, expected.size());

    // list gives what the show can pick, the cut line as the show cuts it,
    // and the stray at 16, which the show reads as one empty line.
    const ToolRun listed = run("list " + path("broken.dat"));
    // Faults that make check exit with 1 are only notes for list, which succeeds with what it
    // could give.
    EXPECT_EQ(listed.exit_code, 0);
    EXPECT_EQ(listed.out,
              "ok\n%\nx\xE2\x99\xAB\xE2\x99\x82\xE2\x99\xAB\xE2\x99\x82\n%\n\n%\n1\n2\n3\n%\n" +
                  std::string(40, 'L') + "\n%\n");
    EXPECT_NE(listed.err.find(": byte 16: stray \"NKNK\" listed"), std::string::npos) << listed.err;
    EXPECT_NE(listed.err.find("1 record out of reach of the show not listed"), std::string::npos)
        << listed.err;
}

// In a file of exactly 100 bytes every probe lands on position 1, so the
// show picks a record there; one byte less and it searches nowhere.
TEST_F(MessagesTool, AHundredByteFileOffersPositionOne) {
    std::string bytes = std::string(kRecordMarker);
    for (const char ch : std::string("edge\r\n\r\n")) {
        bytes.push_back(static_cast<char>(encode_text_byte(static_cast<std::uint8_t>(ch))));
    }
    // The record takes 4 + 8 = 12 bytes, so 88 bytes of padding follow here and 87 in the short
    // file below.
    write(path("edge.dat"), std::string(bytes).append(100 - bytes.size(), kPaddingByte));
    const ToolRun checked = run("check " + path("edge.dat"));
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
    EXPECT_EQ(checked.out, path("edge.dat") + ": 1 record, all usable by the show\n");
    const ToolRun listed = run("list " + path("edge.dat"));
    EXPECT_EQ(listed.exit_code, 0);
    EXPECT_EQ(listed.out, "edge\n%\n");
    EXPECT_EQ(listed.err, "");

    write(path("short.dat"), std::string(bytes).append(99 - bytes.size(), kPaddingByte));
    EXPECT_EQ(run("check " + path("short.dat")).exit_code, 1);
    EXPECT_EQ(run("list " + path("short.dat")).out, "");
}

TEST_F(MessagesTool, CheckReportsShortAndMarkerlessFiles) {
    // The marker and three letters make the 7 bytes named in the message.
    write(path("short.dat"), std::string(kRecordMarker) + "abc");
    const ToolRun short_file = run("check " + path("short.dat"));
    EXPECT_EQ(short_file.exit_code, 1);
    EXPECT_NE(short_file.out.find(": byte 1: the file is 7 bytes long, shorter than the 100"),
              std::string::npos)
        << short_file.out;
    // Long enough not to be refused for its length, so the missing marker is the one fault left to
    // report.
    write(path("none.dat"), std::string(300, 'n'));
    const ToolRun none = run("check " + path("none.dat"));
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.out, path("none.dat") + ": byte 1: no record marker \"NKNK\" in the file\n");
}

TEST_F(MessagesTool, UnreadableFileIsOneLineNamingIt) {
    for (const char* command : {"list", "check"}) {
        const ToolRun missing = run(std::string(command) + " " + path("missing.dat"));
        EXPECT_EQ(missing.exit_code, 1) << command;
        EXPECT_EQ(count_lines(missing.err), 1) << missing.err;
        EXPECT_NE(missing.err.find("cannot read " + path("missing.dat")), std::string::npos);
    }
    const ToolRun build = run("build " + path("missing.txt") + " " + path("out.dat"));
    EXPECT_EQ(build.exit_code, 1);
    EXPECT_NE(build.err.find("cannot read " + path("missing.txt")), std::string::npos);
    // The source is good and the directory of the output does not exist, so the failure comes from
    // writing.
    const ToolRun unwritable =
        run("build " + kShippedSource.string() + " " + path("no/such/out.dat"));
    EXPECT_EQ(unwritable.exit_code, 1);
    EXPECT_NE(unwritable.err.find("cannot write " + path("no/such/out.dat")), std::string::npos);
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// The new file replaces whatever stands under OUT: anything but a plain
// file that is not the source is refused, and left as it was.
TEST_F(MessagesTool, BuildRefusesAnOutThatIsNotARegularFileOrIsTheSource) {
    const std::string source = test::file_bytes(kShippedSource);
    write(path("src.txt"), source);
    write(path("target.dat"), "kept");
    // The relative target is resolved from the directory of the link, so it means target.dat
    // beside it.
    fs::create_symlink("target.dat", path("link.dat"));
    // A second name for the same file: comparing paths would not recognise it as the source.
    fs::create_hard_link(path("src.txt"), path("same.txt"));
    // Opening a pipe for writing blocks while nobody reads it. A build that tried would hang until
    // the timeout and fail the exit code below.
    ASSERT_EQ(::mkfifo(path("fifo.dat").c_str(), 0644), 0);
    fs::create_directory(path("dir.dat"));
    struct Case {
        std::string out;
        std::string why;
    };
    const Case cases[] = {
        {path("fifo.dat"), "is not a regular file"}, {path("link.dat"), "is not a regular file"},
        {path("dir.dat"), "is not a regular file"},  {path("src.txt"), "is the source itself"},
        {path("same.txt"), "is the source itself"},
    };
    for (const Case& c : cases) {
        const ToolRun build = run("build " + path("src.txt") + " " + c.out);
        EXPECT_EQ(build.exit_code, 1) << c.out;
        EXPECT_EQ(build.err, "thornwhistle-messages: " + c.out + " " + c.why + "; not written\n");
    }
    EXPECT_EQ(test::file_bytes(path("src.txt")), source);
    EXPECT_EQ(test::file_bytes(path("target.dat")), "kept");
    EXPECT_TRUE(fs::is_symlink(path("link.dat")));
    EXPECT_TRUE(fs::is_fifo(path("fifo.dat")));
    // Nothing was added or taken away, so a refusal leaves no temporary file either.
    EXPECT_EQ(files(), (std::vector<std::string>{"dir.dat", "fifo.dat", "link.dat", "same.txt",
                                                 "src.txt", "target.dat"}));
}

TEST_F(MessagesTool, EndlessOrHugeInputIsRefusedWithOneLine) {
    const std::string prefix = "thornwhistle-messages: cannot read /dev/zero: larger than the ";
    // The device never ends and has no size to ask for beforehand, so the program has to stop
    // reading at its limit. Sources and message files have limits of their own.
    const std::pair<std::string, std::string> cases[] = {
        {"build /dev/zero " + path("out.dat"), "64 MiB a message source may hold\n"},
        {"list /dev/zero", "16 MiB a message file may hold\n"},
        {"check /dev/zero", "16 MiB a message file may hold\n"},
    };
    for (const auto& [command, why] : cases) {
        const ToolRun r = run(command);
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_EQ(r.err, prefix + why) << command;
    }
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// A file of nothing but markers has a stray every two bytes, each inside the
// record the first one starts: the check shows the first 100 and counts the
// rest, and the whole 16 MiB is done well within the deadline (each stray
// decoding the rest of the file took about 40 hours).
TEST_F(MessagesTool, AFileDenseWithMarkersIsCheckedInTimeWithItsFaultsCounted) {
    std::string bytes;
    // The marker has 4 bytes, so this fills the file exactly to the limit, which must still be
    // accepted.
    for (std::int64_t i = 0; i < kFileSizeLimit / 4; ++i) {
        bytes += kRecordMarker;
    }
    write(path("nk.dat"), bytes);
    const ToolRun r = run("check nk.dat", 60);
    ASSERT_EQ(r.exit_code, 1) << r.err;
    // The 100 problems shown and the line that counts the rest.
    EXPECT_EQ(count_lines(r.out), 101);
    // Strays at 3, 5, ...; one record at 1, cut short.
    const std::int64_t strays = static_cast<std::int64_t>(bytes.size()) / 2 - 1;
    // The expected total is half the length of the file: 8388608 problems for 16 MiB, of which
    // 8388508 are not shown.
    EXPECT_NE(
        r.out.find("nk.dat: " + std::to_string(strays + 1 - 100) + " more problems not shown\n"),
        std::string::npos)
        << r.out.substr(r.out.size() - 200);
    // Every stray is listed as the show would print it, but noted only 100
    // times.
    write(path("nk.dat"), bytes.substr(0, std::size_t{1} << 20));
    const ToolRun listed = run("list nk.dat", 60);
    EXPECT_EQ(listed.exit_code, 0);
    // Each marker in reach, at 1, 3, ... L - 100: its line and a %.
    EXPECT_EQ(count_lines(listed.out), 2 * (((1 << 20) - 100) / 2));
    EXPECT_EQ(count_lines(listed.err), 101) << listed.err.substr(0, 300);
}

// A source with a fault in every byte: the first 100 lines, the count of the
// rest and the summary, in memory of a few times the source (the 200 MB the
// run may take is 50 times the 4 MiB).
TEST_F(MessagesTool, AFaultInEveryByteOfASourceGivesAHundredLinesAndACount) {
    write(path("bad.txt"), std::string(std::size_t{4} << 20, '\x01'));
    // AddressSanitizer reserves terabytes of address space at start, so no
    // bound on it can tell a leak of memory there: the sanitizer tree checks
    // the lines alone.
    const std::string bound = kUnderAddressSanitizer ? "" : "ulimit -v 200000; ";
    // Built by hand because the limit must be set in the same shell before timeout starts. The
    // parentheses confine it to a subshell and let one redirection catch the output of the whole
    // group.
    const std::string command = "cd " + dir_.string() + " && (" + bound + "timeout 60 " +
                                kTool.string() + " build bad.txt out.dat) >" + path("out") + " 2>" +
                                path("err");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string err = test::file_bytes(path("err"));
    // 100 faults, the count of the rest and the summary. The condition keeps size() - 300 from
    // wrapping round when the output is short.
    EXPECT_EQ(count_lines(err), 102) << err.substr(err.size() > 300 ? err.size() - 300 : 0);
    // 4 MiB are 4194304 bytes with one fault each; less the 100 shown, 4194204 remain.
    EXPECT_NE(err.find("bad.txt: 4194204 more problems not shown\n"), std::string::npos);
    EXPECT_NE(err.find("bad.txt: 4194304 problems; out.dat not written\n"), std::string::npos);
}

// Output that never reached its reader is not a success.
TEST_F(MessagesTool, ListAndCheckOnAFullDiskExitOne) {
    // --help is among them because its text can be lost just like data; the file name after it
    // does not change the outcome.
    for (const char* command : {"list", "check", "--help"}) {
        // run() sends the output to a file in the scratch directory, so the command is put
        // together here. Writes to /dev/full fail with ENOSPC, the error named in the expected
        // message.
        const std::string line = kTool.string() + " " + command + " " + kShippedFile.string() +
                                 " >/dev/full 2>" + path("err");
        const int status = std::system(line.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << command;
        EXPECT_EQ(test::file_bytes(path("err")),
                  "thornwhistle-messages: cannot write the output: No space left on device\n")
            << command;
    }
}

}  // namespace
}  // namespace tw
