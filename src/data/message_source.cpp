#include "data/message_source.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <span>

#include "platform/keys.h"
#include "system/utf8.h"

namespace tw {
namespace {

struct SourceLine {
    int line_number = 0;    // in the source file, from 1
    std::string_view text;  // UTF-8 as written, in the source's own text
};

struct SourceMessage {
    int number = 0;  // from 1, in the order of the source
    std::vector<SourceLine> lines;
};

// Whether every sequence of a UTF-8 text is well formed. Checked before
// the text's characters are looked at, so that a line that is not UTF-8 is
// said to be so and nothing else, and without a copy of the line: a line
// may be as long as the source.
bool is_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!decode_utf8(text, pos)) {
            return false;
        }
    }
    return true;
}

std::string code_point_name(char32_t cp) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
    return name;
}

// What phones and word processors type for quotes, dashes and the ellipsis,
// and the nearest the PC has; these a source may hold, and they are
// written as the plain forms (kPlainFormsNote says so).
struct PlainForm {
    char32_t typed;
    std::string_view plain;
};
constexpr std::array<PlainForm, 7> kPlainForms{{
    {U'\u2018', "'"},
    {U'\u2019', "'"},
    {U'\u201C', "\""},
    {U'\u201D', "\""},
    {U'\u2013', "-"},
    {U'\u2014', "-"},
    {U'\u2026', "..."},
}};

// Characters without a code page 437 form that have a usual spelling in
// the PC's characters, suggested when a source holds one.
constexpr std::array<PlainForm, 12> kSpellings{{
    {U'\u20AC', "EUR"},
    {U'\u2122', "(TM)"},
    {U'\u00A9', "(c)"},
    {U'\u00AE', "(R)"},
    {U'\u201A', ","},
    {U'\u201E', "\""},
    {U'\u2039', "<"},
    {U'\u203A', ">"},
    {U'\u2010', "-"},
    {U'\u2011', "-"},
    {U'\u2212', "-"},
    {U'\u2032', "'"},
}};

std::optional<std::string_view> found_in(std::span<const PlainForm> forms, char32_t cp) {
    for (const PlainForm& form : forms) {
        if (form.typed == cp) {
            return form.plain;
        }
    }
    return std::nullopt;
}

// The character itself in quotes beside its code point, where it shows as
// something: controls, marks of direction and other invisible ones only by
// their code point.
std::string character_name(char32_t cp) {
    const bool invisible =
        cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || (cp >= 0x200B && cp <= 0x200F) ||
        (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
        (cp >= 0xFFF0 && cp <= 0xFFFF) || (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000;
    if (invisible) {
        return code_point_name(cp);
    }
    std::string name = "'";
    append_utf8(name, cp);
    return name + "' (" + code_point_name(cp) + ")";
}

std::string no_form_problem(char32_t cp) {
    std::string text = "character " + character_name(cp) + " has no code page 437 form; ";
    if (const std::optional<std::string_view> spelling = found_in(kSpellings, cp)) {
        return text + "write " + std::string(*spelling) + " instead";
    }
    return text +
           "write it with characters the PC has: ASCII, or the accented letters, symbols and "
           "lines of code page 437";
}

std::string control_problem(char32_t cp) {
    std::string symbol;
    append_utf8(symbol, unicode_from_cp437(static_cast<std::uint8_t>(cp)));
    if (cp == '\t') {
        return "a tab; write blanks instead (the PC would show a tab as '" + symbol + "')";
    }
    return "control character " + code_point_name(cp) + "; take it out, or write '" + symbol +
           "' if that is what you mean (the PC shows it for code " + std::to_string(cp) + ")";
}

// Hands each message to `take` as soon as it is whole, so that no more than
// one is held in its source form.
template <typename Take>
void parse_fortune(std::string_view text, Take take) {
    SourceMessage current;
    int count = 0;
    const auto finish = [&] {
        // Empty entries (a leading or doubled %) are no messages.
        if (!current.lines.empty()) {
            current.number = ++count;
            take(std::move(current));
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
            current.lines.push_back({line_number, line});
        }
    }
    finish();
}

class Problems {
public:
    explicit Problems(BuiltSource& out) : out_(out) {}
    void add(const SourceMessage& message, const SourceLine& line, int line_index,
             std::string text) {
        if (++out_.problem_count <= kSourceProblemsShown) {
            out_.problems.push_back(
                {line.line_number, message.number, line_index + 1, std::move(text)});
        }
    }
    bool any() const { return out_.problem_count > 0; }

private:
    BuiltSource& out_;
};

// The line in code page 437, or std::nullopt after reporting what is wrong.
// `plain_forms` counts the typographic characters written as plain ones.
std::optional<std::string> convert_line(const SourceMessage& message, int index, Problems& problems,
                                        int& plain_forms) {
    const SourceLine& line = message.lines[static_cast<std::size_t>(index)];
    if (!is_utf8(line.text)) {
        problems.add(message, line, index, "not valid UTF-8");
        return std::nullopt;
    }
    // Past the longest line only the length is counted.
    std::string converted;
    std::size_t length = 0;
    const auto add = [&](std::string_view pc_text) {
        length += pc_text.size();
        if (length <= kMessageLineWidth) {
            converted += pc_text;
        }
    };
    bool ok = true;
    for (std::size_t pos = 0; pos < line.text.size();) {
        const char32_t cp = *decode_utf8(line.text, pos);
        // Controls would show as the PC's symbols (a tab as a circle), so the
        // source writes the symbols themselves. NUL stays: it is what list
        // writes for code 0, which the PC shows blank.
        if ((cp >= 0x01 && cp <= 0x1F) || cp == 0x7F) {
            problems.add(message, line, index, control_problem(cp));
            ok = false;
            continue;
        }
        if (const std::optional<std::string_view> plain = found_in(kPlainForms, cp)) {
            add(*plain);
            ++plain_forms;
            continue;
        }
        const std::optional<std::uint8_t> code = cp437_from_unicode(cp);
        if (!code) {
            problems.add(message, line, index, no_form_problem(cp));
            ok = false;
            continue;
        }
        const char pc = static_cast<char>(*code);
        add({&pc, 1});
    }
    if (length > kMessageLineWidth) {
        problems.add(message, line, index, std::to_string(length) + " characters, at most 40");
        ok = false;
    }
    if (!ok) {
        return std::nullopt;
    }
    return converted;
}

std::optional<std::vector<std::string>> convert_message(const SourceMessage& message,
                                                        Problems& problems, int& plain_forms) {
    std::vector<std::string> lines;
    bool ok = true;
    const int count = static_cast<int>(message.lines.size());
    if (count > kMessageLineCount) {
        problems.add(message, message.lines[kMessageLineCount], kMessageLineCount,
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
        if (std::optional<std::string> line = convert_line(message, i, problems, plain_forms)) {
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
void find_stray_markers(const MessageFileImage& image, const std::vector<SourceMessage>& messages,
                        const std::vector<std::vector<std::string>>& converted,
                        Problems& problems) {
    const std::string_view bytes = image.bytes;
    for (std::size_t i = bytes.find(kRecordMarker); i != std::string_view::npos;
         i = bytes.find(kRecordMarker, i + 1)) {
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

// Text as a source holds it: well-formed UTF-8 whose only control
// characters are the tab, the line ends and NUL.
bool is_text(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::optional<char32_t> cp = decode_utf8(bytes, pos);
        if (!cp) {
            return false;
        }
        const bool allowed_control = *cp == 0 || *cp == '\t' || *cp == '\n' || *cp == '\r';
        if ((*cp < 0x20 && !allowed_control) || *cp == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string source_problem_line(std::string_view source_name, const SourceProblem& problem) {
    return std::string(source_name) + ':' + std::to_string(problem.line_number) + ": message " +
           std::to_string(problem.message_number) + ", line " +
           std::to_string(problem.message_line) + ": " + problem.text;
}

std::string plain_forms_note(int count) {
    return std::to_string(count) +
           (count == 1 ? " typographic character" : " typographic characters") +
           " written as the nearest the PC has (\u2018 \u2019 as ', \u201C \u201D as \", "
           "\u2013 \u2014 as -, \u2026 as ...)";
}

std::string source_problems_left_out_line(std::string_view source_name, const BuiltSource& built) {
    if (built.problem_count <= built.problems.size()) {
        return {};
    }
    const std::size_t more = built.problem_count - built.problems.size();
    return std::string(source_name) + ": " + std::to_string(more) +
           (more == 1 ? " more problem" : " more problems") + " not shown";
}

BuiltSource build_message_source(std::string_view text) {
    BuiltSource built;
    Problems problems(built);
    // Kept only while every message so far is sound: after the first fault
    // no image is made, so a faulty source holds no more than its message.
    std::vector<SourceMessage> messages;
    std::vector<std::vector<std::string>> converted;
    parse_fortune(text, [&](SourceMessage&& message) {
        ++built.message_count;
        std::optional<std::vector<std::string>> lines =
            convert_message(message, problems, built.plain_forms);
        if (problems.any()) {
            messages.clear();
            converted.clear();
            return;
        }
        messages.push_back(std::move(message));
        converted.push_back(std::move(*lines));
    });
    if (built.message_count == 0 || problems.any()) {
        return built;
    }
    MessageFileImage image = assemble_message_file(converted);
    find_stray_markers(image, messages, converted, problems);
    if (!problems.any()) {
        built.image = std::move(image);
    }
    return built;
}

MessageFileKind message_file_kind(std::string_view bytes) {
    if (bytes.find(kRecordMarker) == std::string_view::npos) {
        return MessageFileKind::source;
    }
    if (!is_text(bytes)) {
        return MessageFileKind::data_file;
    }
    // Text that is a message file all the same, such as one of digits and
    // punctuation only, whose shifted bytes are printable ASCII: only a file
    // without a single fault counts, which no source of lines ever is.
    return examine_message_file(bytes, {.markers = false, .visit = nullptr, .problems = 0})
                       .problem_count == 0
               ? MessageFileKind::data_file
               : MessageFileKind::source;
}

}  // namespace tw
