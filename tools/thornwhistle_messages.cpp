// thornwhistle-messages: builds, lists and checks the message file qelvo.dat.
// The source is UTF-8 text in the fortune format (messages separated by lines
// holding only "%"); the file holds code page 437. Listing and checking go
// through the show's own decoder, so what they print is what the show prints.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/message_file.h"
#include "messages_tool.h"
#include "platform/keys.h"
#include "platform/run_time.h"
#include "system/utf8.h"
#include "version.h"

namespace {

constexpr const char* kProgram = "thornwhistle-messages";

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

enum ExitCode { kSuccess = 0, kFailure = 1, kUsageError = 2 };

int usage_error(const std::string& text) {
    std::cerr << kProgram << ": " << text << " (try --help)\n";
    return kUsageError;
}

// Bounds on what the tool reads, so that an endless input such as /dev/zero
// is refused instead of filling the memory: a message file is at most what
// the show reads (kFileSizeLimit); its source, UTF-8 with line breaks, may be
// a few times that.
constexpr std::size_t kFileLimitBytes = tw::kFileSizeLimit;
constexpr std::size_t kSourceLimitBytes = 4 * kFileLimitBytes;

std::string mebibytes(std::size_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

std::optional<std::string> read_whole_file(const std::string& path, std::size_t limit_bytes,
                                           const char* what) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::cerr << kProgram << ": cannot read " << path << ": " << std::strerror(errno) << '\n';
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 65536> chunk{};
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > limit_bytes) {
            ::close(fd);
            std::cerr << kProgram << ": cannot read " << path << ": larger than the "
                      << mebibytes(limit_bytes) << " " << what << " may hold\n";
            return std::nullopt;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error != 0) {
        std::cerr << kProgram << ": cannot read " << path << ": " << std::strerror(error) << '\n';
        return std::nullopt;
    }
    return bytes;
}

// Why OUT must not be written, or empty: the new file replaces whatever
// stands under OUT, so that must be a plain file (not a device, FIFO or
// symlink, which root would otherwise replace) and not the source itself.
std::string refusal_to_write(const std::string& source_path, const std::string& out_path) {
    struct stat out {};
    if (::lstat(out_path.c_str(), &out) != 0) {
        return {};  // a new file
    }
    if (!S_ISREG(out.st_mode)) {
        return out_path + " is not a regular file";
    }
    struct stat source {};
    if (::stat(source_path.c_str(), &source) == 0 && source.st_dev == out.st_dev &&
        source.st_ino == out.st_ino) {
        return out_path + " is the source itself";
    }
    return {};
}

// ---- UTF-8 ----

// The code points of a UTF-8 text; std::nullopt when any sequence in it is
// malformed.
std::optional<std::u32string> code_points_of(std::string_view text) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::optional<char32_t> cp = tw::decode_utf8(text, pos);
        if (!cp) {
            return std::nullopt;
        }
        out.push_back(*cp);
    }
    return out;
}

std::string utf8_from_cp437(std::string_view line) {
    std::string out;
    for (const char ch : line) {
        tw::append_utf8(out, tw::unicode_from_cp437(static_cast<std::uint8_t>(ch)));
    }
    return out;
}

std::string code_point_name(char32_t cp) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
    return name;
}

// ---- The source ----

struct SourceLine {
    int line_number = 0;  // in the source file, from 1
    std::string text;     // UTF-8 as written
};

struct SourceMessage {
    int number = 0;  // from 1, in the order of the source
    std::vector<SourceLine> lines;
};

std::vector<SourceMessage> parse_fortune(std::string_view text) {
    std::vector<SourceMessage> messages;
    SourceMessage current;
    const auto finish = [&] {
        // Empty entries (a leading or doubled %) are no messages.
        if (!current.lines.empty()) {
            current.number = static_cast<int>(messages.size()) + 1;
            messages.push_back(std::move(current));
        }
        current = SourceMessage{};
    };
    int line_number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line_number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line.remove_prefix(3);
        }
        if (line == "%") {
            finish();
        } else {
            current.lines.push_back({line_number, std::string(line)});
        }
    }
    finish();
    return messages;
}

class BuildProblems {
public:
    explicit BuildProblems(std::string source) : source_(std::move(source)) {}
    void add(const SourceMessage& message, const SourceLine& line, int line_index,
             const std::string& text) {
        std::cerr << source_ << ':' << line.line_number << ": message " << message.number
                  << ", line " << line_index + 1 << ": " << text << '\n';
        ++count_;
    }
    int count() const { return count_; }

private:
    std::string source_;
    int count_ = 0;
};

// The line in code page 437, or std::nullopt after reporting what is wrong.
std::optional<std::string> convert_line(const SourceMessage& message, int index,
                                        BuildProblems& problems) {
    const SourceLine& line = message.lines[static_cast<std::size_t>(index)];
    const std::optional<std::u32string> code_points = code_points_of(line.text);
    if (!code_points) {
        problems.add(message, line, index, "not valid UTF-8");
        return std::nullopt;
    }
    std::string converted;
    bool ok = true;
    for (const char32_t cp : *code_points) {
        // Controls would show as the PC's symbols (a tab as a circle), so the
        // source writes the symbols themselves. NUL stays: it is what list
        // writes for code 0, which the PC shows blank.
        if ((cp >= 0x01 && cp <= 0x1F) || cp == 0x7F) {
            problems.add(message, line, index,
                         "control character " + code_point_name(cp) +
                             "; write the symbol the PC shows for it instead");
            ok = false;
            continue;
        }
        const std::optional<std::uint8_t> code = tw::cp437_from_unicode(cp);
        if (!code) {
            problems.add(message, line, index,
                         "character " + code_point_name(cp) + " has no code page 437 form");
            ok = false;
            continue;
        }
        converted.push_back(static_cast<char>(*code));
    }
    if (converted.size() > tw::kMessageLineWidth) {
        problems.add(message, line, index,
                     std::to_string(converted.size()) + " characters, at most 40");
        ok = false;
    }
    if (!ok) {
        return std::nullopt;
    }
    return converted;
}

std::optional<std::vector<std::string>> convert_message(const SourceMessage& message,
                                                        BuildProblems& problems) {
    std::vector<std::string> lines;
    bool ok = true;
    const int count = static_cast<int>(message.lines.size());
    if (count > tw::kMessageLineCount) {
        problems.add(message, message.lines[tw::kMessageLineCount], tw::kMessageLineCount,
                     std::to_string(count) + " lines, at most 3");
        ok = false;
    }
    for (int i = 0; i < count; ++i) {
        if (i > 0 && message.lines[static_cast<std::size_t>(i)].text.empty()) {
            problems.add(message, message.lines[static_cast<std::size_t>(i)], i,
                         "empty; only the first line of a message may be empty");
            ok = false;
            continue;
        }
        if (std::optional<std::string> line = convert_line(message, i, problems)) {
            lines.push_back(std::move(*line));
        } else {
            ok = false;
        }
    }
    if (!ok) {
        return std::nullopt;
    }
    return lines;
}

// Reports every "NKNK" of the image that is not a record's own marker.
void find_stray_markers(const tw::MessageFileImage& image,
                        const std::vector<SourceMessage>& messages,
                        const std::vector<std::vector<std::string>>& converted,
                        BuildProblems& problems) {
    const std::string_view bytes = image.bytes;
    for (std::size_t i = bytes.find(tw::kRecordMarker); i != std::string_view::npos;
         i = bytes.find(tw::kRecordMarker, i + 1)) {
        const auto position = static_cast<std::int64_t>(i) + 1;
        const auto& starts = image.record_positions;
        const auto after = std::upper_bound(starts.begin(), starts.end(), position);
        const auto record = static_cast<std::size_t>(after - starts.begin()) - 1;
        if (starts[record] == position) {
            continue;
        }
        // Find the line whose stored bytes hold the stray's first byte; one
        // that overlaps the marker belongs to the first line.
        std::int64_t offset = position - (starts[record] + 4);
        std::size_t line = 0;
        const std::vector<std::string>& lines = converted[record];
        while (line + 1 < lines.size() &&
               offset >= static_cast<std::int64_t>(lines[line].size()) + 2) {
            offset -= static_cast<std::int64_t>(lines[line].size()) + 2;
            ++line;
        }
        const SourceMessage& message = messages[record];
        problems.add(message, message.lines[line], static_cast<int>(line),
                     "its text would put \"NKNK\" into the file, which the show takes for a "
                     "record marker");
    }
}

bool write_file_atomically(const std::string& path, std::string_view bytes) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        std::cerr << kProgram << ": cannot write " << path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    bool ok = ::fchmod(fd, 0644) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        if (ok) {
            done += static_cast<std::size_t>(n);
        }
    }
    const int saved_errno = errno;
    ok = (::close(fd) == 0) && ok;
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
    const std::vector<SourceMessage> messages = parse_fortune(*text);
    if (messages.empty()) {
        std::cerr << kProgram << ": " << source_path << " holds no messages; nothing written\n";
        return kFailure;
    }
    BuildProblems problems(source_path);
    std::vector<std::vector<std::string>> converted;
    for (const SourceMessage& message : messages) {
        std::optional<std::vector<std::string>> lines = convert_message(message, problems);
        converted.push_back(lines ? std::move(*lines) : std::vector<std::string>{});
    }
    if (problems.count() == 0) {
        find_stray_markers(tw::assemble_message_file(converted), messages, converted, problems);
    }
    if (problems.count() > 0) {
        std::cerr << kProgram << ": " << source_path << ": " << problems.count()
                  << (problems.count() == 1 ? " problem" : " problems") << "; " << out_path
                  << " not written\n";
        return kFailure;
    }
    const tw::MessageFileImage image = tw::assemble_message_file(converted);
    if (image.bytes.size() > kFileLimitBytes) {
        std::cerr << kProgram << ": " << source_path << ": the file would be " << image.bytes.size()
                  << " bytes, larger than the " << mebibytes(kFileLimitBytes) << " the show reads; "
                  << out_path << " not written\n";
        return kFailure;
    }
    return write_file_atomically(out_path, image.bytes) ? kSuccess : kFailure;
}

int list(const std::string& path) {
    const std::optional<std::string> bytes =
        read_whole_file(path, kFileLimitBytes, "a message file");
    if (!bytes) {
        return kFailure;
    }
    const tw::FileReport report = tw::examine_message_file(*bytes);
    // Every marker a probe can land on, the stray ones too: each is a record
    // the show may print.
    std::vector<const tw::FileRecord*> picks;
    for (const auto* entries : {&report.records, &report.strays}) {
        for (const tw::FileRecord& entry : *entries) {
            picks.push_back(&entry);
        }
    }
    std::sort(picks.begin(), picks.end(),
              [](const auto* a, const auto* b) { return a->position < b->position; });
    const int out_of_reach = static_cast<int>(
        std::count_if(report.records.begin(), report.records.end(),
                      [](const tw::FileRecord& entry) { return !entry.in_reach; }));
    std::string out;
    std::string notes;
    for (const tw::FileRecord* entry : picks) {
        if (!entry->in_reach) {
            continue;
        }
        const int shown = std::min(entry->record.line_count, tw::kMessageLineCount);
        for (int i = 0; i < shown; ++i) {
            out += utf8_from_cp437(entry->record.lines[static_cast<std::size_t>(i)]);
            out += '\n';
        }
        out += "%\n";
    }
    for (const tw::FileRecord& stray : report.strays) {
        if (stray.in_reach) {
            notes += path + ": byte " + std::to_string(stray.position) +
                     ": stray \"NKNK\" listed as the show would print it (see check)\n";
        }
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
    const tw::FileReport report = tw::examine_message_file(*bytes);
    for (const tw::FileProblem& problem : report.problems) {
        std::cout << path << ": byte " << problem.position << ": " << problem.text << '\n';
    }
    if (!report.problems.empty()) {
        return kFailure;
    }
    std::cout << path << ": " << report.records.size()
              << (report.records.size() == 1 ? " record" : " records")
              << ", all usable by the show\n";
    return kSuccess;
}

// A listing or report that did not reach its reader (a full disk, a closed
// pipe) is a failure, not a success.
int with_output_checked(int exit_code) {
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
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return with_output_checked(kSuccess);
    }
    if (command == "--version") {
        std::cout << kProgram << ' ' << THORNWHISTLE_VERSION_TEXT << '\n';
        return kSuccess;
    }
    const auto want = [&](std::size_t count) { return args.size() == count + 1; };
    if (command == "build") {
        return want(2) ? build(args[1], args[2]) : usage_error("build needs SOURCE.txt OUT.dat");
    }
    if (command == "list") {
        return want(1) ? with_output_checked(list(args[1])) : usage_error("list needs FILE.dat");
    }
    if (command == "check") {
        return want(1) ? with_output_checked(check(args[1])) : usage_error("check needs FILE.dat");
    }
    return usage_error("unknown command '" + command + "'");
}
