// thornwhistle-messages: builds, lists and checks the message file qelvo.dat.
// The source is UTF-8 text in the fortune format (messages separated by lines
// holding only "%"); the file holds code page 437. Building goes through the
// data layer's source builder, which thornwhistle --messages uses as well;
// listing and checking go through the show's own decoder, so what they print
// is what the show prints.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/message_file.h"
#include "data/message_source.h"
#include "messages_tool.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "system/utf8.h"
#include "system/whole_file.h"
#include "version.h"

namespace {

constexpr const char* kProgram = "thornwhistle-messages";

// The tests look for the build line's wording in this text.
constexpr const char* kUsage =
    "Usage: thornwhistle-messages COMMAND ARGS\n"
    "\n"
    "Builds, lists and checks qelvo.dat, the message file of thornwhistle.\n"
    "\n"
    "Commands:\n"
    "  build SOURCE.txt OUT.dat  write the message file from a UTF-8 text in the\n"
    "                            fortune format (messages separated by lines\n"
    "                            holding only %; up to three lines of at most 40\n"
    "                            characters each, only the first may be empty)\n"
    "  list FILE.dat             print every record the show can pick (stray\n"
    "                            markers too) as it decodes it, in the same\n"
    "                            format, in order of position\n"
    "  check FILE.dat            report every fault that keeps the show from\n"
    "                            using a record, with its byte position\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n"
    "\n"
    "Exit status: 0 success, 1 a refused build, a faulty file or an unreadable\n"
    "file, 2 a usage error.\n";

// The numbers are the exit status promised in the help text, so they are written out and must stay
// as they are.
enum ExitCode { kSuccess = 0, kFailure = 1, kUsageError = 2 };

// Returns the status along with printing, so that run_messages_tool can return the call itself.
// The message must stay on one line.
int usage_error(const std::string& text) {
    std::cerr << kProgram << ": " << text << " (try --help)\n";
    return kUsageError;
}

// Bounds on what the tool reads, so that an endless input such as /dev/zero
// is refused instead of filling the memory: a message file is at most what
// the show reads (kFileSizeLimit); its source, UTF-8 with line breaks, may be
// a few times that.
constexpr std::size_t kFileLimitBytes = tw::kFileSizeLimit;
constexpr std::size_t kSourceLimitBytes = tw::kMessageSourceLimitBytes;
// A hostile file may hold millions of faults: the first ones in full, then
// their count.
constexpr std::size_t kProblemsShown = tw::kSourceProblemsShown;

// Reads a file or prints why it could not, so that callers only have to return kFailure on an
// empty result. what is put into the sentence for a file over its limit, as in "larger than the 16
// MiB a message file may hold".
std::optional<std::string> read_whole_file(const std::string& path, std::size_t limit_bytes,
                                           const char* what) {
    tw::WholeFile file = tw::read_whole_file(path, limit_bytes);
    if (!file.bytes) {
        std::cerr << kProgram << ": cannot read " << path << ": "
                  << tw::whole_file_failure(
                         file, "the " + tw::mebibytes_text(limit_bytes) + " " + what + " may hold")
                  << '\n';
    }
    // A member of a local variable is not moved by a plain return; without the move the whole text
    // would be copied.
    return std::move(file.bytes);
}

// Why OUT must not be written, or empty: the new file replaces whatever
// stands under OUT, so that must be a plain file (not a device, FIFO or
// symlink, which root would otherwise replace) and not the source itself.
std::string refusal_to_write(const std::string& source_path, const std::string& out_path) {
    struct stat out {};
    // lstat looks at a symlink itself, where stat would report the file behind it and let the link
    // pass. Any failure counts as a new file; if the real cause is a missing directory, creating
    // the temporary file fails later and reports it.
    if (::lstat(out_path.c_str(), &out) != 0) {
        return {};  // a new file
    }
    if (!S_ISREG(out.st_mode)) {
        return out_path + " is not a regular file";
    }
    struct stat source {};
    // Device and inode identify a file whatever its name, so a hard link to the source is caught.
    // stat follows links here, so a source given as a symlink to OUT is caught too. A source that
    // cannot be examined is left to the reader to report.
    if (::stat(source_path.c_str(), &source) == 0 && source.st_dev == out.st_dev &&
        source.st_ino == out.st_ino) {
        return out_path + " is the source itself";
    }
    return {};
}

// Turns each byte into one character, so a line can grow: 0x82 is é, which takes two bytes in
// UTF-8. The cast matters because char may be signed, and codes from 0x80 up would otherwise be
// negative.
std::string utf8_from_cp437(std::string_view line) {
    std::string out;
    for (const char ch : line) {
        tw::append_utf8(out, tw::unicode_from_cp437(static_cast<std::uint8_t>(ch)));
    }
    return out;
}

// Writes a temporary file beside the target and renames it over the target at the end. The same
// directory means the same file system, which rename needs, and whoever opens path finds either
// the old contents or the complete new ones.
bool write_file_atomically(const std::string& path, std::string_view bytes) {
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the six X in temp with the name it chose, which rename and unlink use
    // later.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        std::cerr << kProgram << ": cannot write " << path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    // mkstemp creates the file readable by its owner only; the message file should be readable by
    // everyone.
    bool ok = ::fchmod(fd, 0644) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        // write may take fewer bytes than offered, so each round goes on from what is done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal arrived before anything was written; that is no failure, so the same part is
        // tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 counts as failure too, since repeating it could loop without end.
        ok = n > 0;
        if (ok) {
            done += static_cast<std::size_t>(n);
        }
    }
    const int saved_errno = errno;
    // close stands first so that it runs even after a failed write. Its own result counts, because
    // some write errors show only then.
    ok = (::close(fd) == 0) && ok;
    // The target changes only here, after every step before has succeeded.
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::cerr << kProgram << ": cannot write " << path << ": "
                  << std::strerror(saved_errno ? saved_errno : errno) << '\n';
        ::unlink(temp.c_str());
    }
    return ok;
}

int build(const std::string& source_path, const std::string& out_path) {
    if (const std::string refusal = refusal_to_write(source_path, out_path); !refusal.empty()) {
        std::cerr << kProgram << ": " << refusal << "; not written\n";
        return kFailure;
    }
    const std::optional<std::string> text =
        read_whole_file(source_path, kSourceLimitBytes, "a message source");
    if (!text) {
        return kFailure;
    }
    const tw::BuiltSource built = tw::build_message_source(*text);
    if (built.message_count == 0) {
        std::cerr << kProgram << ": " << source_path << " holds no messages; nothing written\n";
        return kFailure;
    }
    for (const tw::SourceProblem& problem : built.problems) {
        std::cerr << tw::source_problem_line(source_path, problem) << '\n';
    }
    if (const std::string more = tw::source_problems_left_out_line(source_path, built);
        !more.empty()) {
        std::cerr << more << '\n';
    }
    const auto problems = built.problem_count;
    if (problems > 0) {
        std::cerr << kProgram << ": " << source_path << ": " << problems
                  << (problems == 1 ? " problem" : " problems") << "; " << out_path
                  << " not written\n";
        return kFailure;
    }
    const tw::MessageFileImage& image = built.image;
    if (image.bytes.size() > kFileLimitBytes) {
        std::cerr << kProgram << ": " << source_path << ": the file would be " << image.bytes.size()
                  << " bytes, larger than the " << tw::mebibytes_text(kFileLimitBytes)
                  << " the show reads; " << out_path << " not written\n";
        return kFailure;
    }
    if (!write_file_atomically(out_path, image.bytes)) {
        return kFailure;
    }
    if (built.plain_forms > 0) {
        std::cerr << kProgram << ": " << source_path << ": "
                  << tw::plain_forms_note(built.plain_forms) << '\n';
    }
    const auto records = image.record_positions.size();
    std::cout << out_path << ": " << records << (records == 1 ? " record" : " records")
              << " written (" << image.bytes.size() << " bytes)\n";
    return kSuccess;
}

int list(const std::string& path) {
    const std::optional<std::string> bytes =
        read_whole_file(path, kFileLimitBytes, "a message file");
    if (!bytes) {
        return kFailure;
    }
    // Every marker a probe can land on, the stray ones too: each is a record
    // the show may print. Written as the walk meets them, so that a file of
    // millions of strays is never held whole.
    int out_of_reach = 0;
    std::size_t strays_noted = 0;
    std::string notes;
    std::string out;
    const auto visit = [&](const tw::FileRecord& entry, bool stray) {
        if (!entry.in_reach) {
            out_of_reach += stray ? 0 : 1;
            return;
        }
        const int shown = std::min(entry.record.line_count, tw::kMessageLineCount);
        for (int i = 0; i < shown; ++i) {
            out += utf8_from_cp437(entry.record.lines[static_cast<std::size_t>(i)]);
            out += '\n';
        }
        out += "%\n";
        if (out.size() >= 1 << 16) {
            std::cout << out;
            out.clear();
        }
        if (stray && ++strays_noted <= kProblemsShown) {
            notes += path + ": byte " + std::to_string(entry.position) +
                     ": stray \"NKNK\" listed as the show would print it (see check)\n";
        }
    };
    tw::examine_message_file(*bytes, {.markers = false, .visit = visit, .problems = 0});
    if (strays_noted > kProblemsShown) {
        const std::size_t more = strays_noted - kProblemsShown;
        notes += path + ": " + std::to_string(more) + (more == 1 ? " more stray" : " more strays") +
                 " listed, not noted\n";
    }
    std::cout << out << std::flush;
    std::cerr << notes;
    if (out_of_reach > 0) {
        std::cerr << path << ": " << out_of_reach << (out_of_reach == 1 ? " record" : " records")
                  << " out of reach of the show not listed (see check)\n";
    }
    return kSuccess;
}

int check(const std::string& path) {
    const std::optional<std::string> bytes =
        read_whole_file(path, kFileLimitBytes, "a message file");
    if (!bytes) {
        return kFailure;
    }
    const tw::FileReport report = tw::examine_message_file(
        *bytes, {.markers = false, .visit = nullptr, .problems = kProblemsShown});
    for (const tw::FileProblem& problem : report.problems) {
        std::cout << path << ": byte " << problem.position << ": " << problem.text << '\n';
    }
    if (const std::int64_t more = report.problem_count - static_cast<std::int64_t>(kProblemsShown);
        more > 0) {
        std::cout << path << ": " << more << (more == 1 ? " more problem" : " more problems")
                  << " not shown\n";
    }
    if (report.problem_count > 0) {
        return kFailure;
    }
    std::cout << path << ": " << report.record_count
              << (report.record_count == 1 ? " record" : " records")
              << ", all usable by the show\n";
    return kSuccess;
}

// A listing or report that did not reach its reader (a full disk, a closed
// pipe) is a failure, not a success.
int with_output_checked(int exit_code) {
    // Text may still sit in the buffer, so a failed write might not show before the flush. The
    // stream stays failed after an earlier error, so one test at the end covers the whole output.
    if (std::cout.flush(); !std::cout) {
        std::cerr << kProgram << ": cannot write the output: " << std::strerror(errno) << '\n';
        return kFailure;
    }
    return exit_code;
}

}  // namespace

int run_messages_tool(const std::vector<std::string>& args) {
    if (args.empty()) {
        return usage_error("no command given");
    }
    const std::string& command = args[0];
    // Looks only at the first argument, so whatever follows --help is ignored.
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return with_output_checked(kSuccess);
    }
    if (command == "--version") {
        std::cout << kProgram << ' ' << THORNWHISTLE_VERSION_TEXT << '\n';
        return kSuccess;
    }
    // args includes the command itself, hence the one more: build with its two files makes three.
    const auto want = [&](std::size_t count) { return args.size() == count + 1; };
    if (command == "build") {
        return want(2) ? with_output_checked(build(args[1], args[2]))
                       : usage_error("build needs SOURCE.txt OUT.dat");
    }
    if (command == "list") {
        return want(1) ? with_output_checked(list(args[1])) : usage_error("list needs FILE.dat");
    }
    if (command == "check") {
        return want(1) ? with_output_checked(check(args[1])) : usage_error("check needs FILE.dat");
    }
    return usage_error("unknown command '" + command + "'");
}
