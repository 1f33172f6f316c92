/*
 * Loads, examines and writes files of messages, each stored as encoded text behind a four-byte
 * marker. One byte-fed decoder serves both readers: the show's load, which draws random positions
 * until it lands on a marker, and the whole-file walk, which goes from marker to marker and
 * gathers problems. The reach the walk reports comes from the same formula the search draws
 * positions with, so the two must change together. The writer mirrors the decoder and pads the
 * file until its last marker can be drawn. File positions count from 1, offsets within a record
 * from 0 just after its marker.
 */
#include "data/message_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "data/record_index.h"
#include "platform/machine.h"

namespace tw {

// ---- Decoding ----

void RecordDecoder::problem(RecordProblem::Kind kind) {
    // feed() has already counted the current byte in length, so length - 1 is that byte's 0-based
    // offset in the text after the marker.
    record_.problems.push_back({kind, record_.length - 1, line_index_});
}

// Stores one character of the current line, or drops it past the width or past the last line.
// line_count goes on counting dropped lines, so it can exceed the number of lines kept.
void RecordDecoder::take_character(std::uint8_t code) {
    const int lines_before = record_.line_count;
    record_.line_count = line_index_ + 1;
    if (line_index_ >= kMessageLineCount) {
        // Reported once, at the first character of the fourth line.
        if (lines_before == kMessageLineCount) {
            // Every line after the first starts with a character, since a CR there ends the
            // record. The count is therefore exactly at the maximum when the first surplus line
            // begins, and one higher from its next character on.
            problem(RecordProblem::Kind::too_many_lines);
        }
        return;
    }
    std::string& line = record_.lines[static_cast<std::size_t>(line_index_)];
    if (line.size() < kMessageLineWidth) {
        line.push_back(static_cast<char>(code));
    } else if (!line_cut_) {
        // Set until the next line starts, so an overlong line gives one problem, placed at the
        // first character that did not fit.
        line_cut_ = true;
        problem(RecordProblem::Kind::line_too_long);
    }
}

// Takes one stored byte and returns whether the record needs more. A record ends at a CR that
// stands first on a line: "AB" CR LF CR is complete after 5 bytes, and an LF behind that last CR
// is never read. Once done, further bytes are refused without being counted, so length stays the
// end of the text.
bool RecordDecoder::feed(std::uint8_t stored) {
    if (step_ == Step::done) {
        return false;
    }
    ++record_.length;
    const std::uint8_t code = decode_text_byte(stored);
    switch (step_) {
        case Step::character:
            if (code == kCarriageReturn) {
                // The first line exists even when it is empty.
                record_.line_count = std::max(record_.line_count, line_index_ + 1);
                step_ = Step::skip_after_cr;
            } else {
                take_character(code);
            }
            break;
        case Step::skip_after_cr:
            // Normally the LF; its value is never looked at.
            step_ = Step::line_start;
            break;
        case Step::line_start:
            // The index moves on here and not at the CR, so the CR that ends the record also
            // raises it, while line_count keeps the number of lines that really began.
            ++line_index_;
            line_cut_ = false;
            if (code == kCarriageReturn) {
                record_.complete = true;
                step_ = Step::done;
            } else {
                take_character(code);
                step_ = Step::character;
            }
            break;
        case Step::done:
            break;
    }
    return step_ != Step::done;
}

// Ends a record whose bytes ran out. It does nothing after a regular end, so callers may call it
// unconditionally. The offset is length itself, one past the last byte read.
void RecordDecoder::end_of_file() {
    if (step_ == Step::done) {
        return;
    }
    record_.problems.push_back({RecordProblem::Kind::cut_short, record_.length, line_index_});
    step_ = Step::done;
}

DecodedRecord decode_record(std::string_view text) {
    RecordDecoder decoder;
    for (const char byte : text) {
        if (!decoder.feed(static_cast<std::uint8_t>(byte))) {
            break;
        }
    }
    decoder.end_of_file();
    return decoder.record();
}

// ---- The marker search ----

std::int32_t probe_position(float r, std::int32_t length) {
    // For a length of 300 the range is 200, and r = 0.5 gives position 101. With r from 0 up to
    // but not including 1, the result runs from 1 to length - 100; a length of exactly 100 gives 1
    // for every r. Shorter files make the range negative, so callers test the length first.
    const std::int32_t range = length - kUnreachableTail;
    return static_cast<std::int32_t>(std::floor(static_cast<double>(r) * range)) + 1;
}

// The highest position the search can draw, or 0 when it can draw none: 99 bytes give 0, 100 bytes
// give 1.
std::int64_t last_reachable_position(std::int64_t length) {
    if (length < kUnreachableTail) {
        return 0;
    }
    // The show reads the length as a 32-bit integer; a longer file cannot be
    // its message file, so the length is held to that limit here.
    const auto length_read = static_cast<std::int32_t>(
        std::min<std::int64_t>(length, std::numeric_limits<std::int32_t>::max()));
    // Going through the search's own formula keeps the answer right even where the largest draw,
    // times a big range, falls short of the range's end.
    return probe_position(kLargestRandomUnit, length_read);
}

// How many probes to make before giving up. A length of 300 gives 64 * 200 + 1000 = 13800, about
// 64 chances for each position in range. From a range of 262129 on, the generator's period is the
// limit, since further draws would only repeat. The 64-bit type keeps 64 * range from overflowing
// for large files.
std::int64_t probe_limit(std::int32_t length) {
    constexpr std::int64_t generator_period = std::int64_t{1} << 24;
    const std::int64_t range = std::max<std::int64_t>(0, std::int64_t{length} - kUnreachableTail);
    return std::min(64 * range + 1000, generator_period);
}

namespace {

std::string file_warning(const Machine& machine, const std::string& fault) {
    return machine.message_file_name(kMessageFileName) + ": " + fault;
}

void warn_record_problems(Machine& machine, const DecodedRecord& record) {
    for (const RecordProblem& problem : record.problems) {
        switch (problem.kind) {
            case RecordProblem::Kind::cut_short:
                machine.warn_once(file_warning(
                    machine,
                    "a record is cut short by the end of the file; shown as far as it goes"));
                break;
            case RecordProblem::Kind::too_many_lines:
                machine.warn_once(file_warning(
                    machine,
                    "a record has more than three lines; the lines after the third are dropped"));
                break;
            case RecordProblem::Kind::line_too_long:
                machine.warn_once(file_warning(
                    machine, "a message line is longer than 40 characters; cut to 40"));
                break;
        }
    }
}

// Probes between two looks for a signal: well under a millisecond's work.
constexpr std::int64_t kProbesBetweenSignalChecks = 1 << 16;

// Steps 4-5 once the file is open and long enough: probe until a marker,
// then decode the record one byte at a time.
void search_and_decode(Machine& machine, MessageLoad& load) {
    // Read once: the file is open for reading only and nothing changes it
    // while the call runs, so every probe would see the same L.
    const std::int32_t length = load.file_length;
    const std::int64_t limit = probe_limit(length);
    if (machine.known_without_marker(machine.file_identity())) {
        // The search would draw as many numbers again and find nothing.
        machine.skip_random(limit);
        // Set to what a full search would have counted, so the warning names the same number of
        // probes either way.
        load.probes = limit;
        load.remembered = true;
        load.outcome = MessageLoad::Outcome::no_marker;
        return;
    }
    bool found = false;
    while (!found && load.probes < limit) {
        const float r = machine.random_unit();
        machine.seek_file(probe_position(r, length));
        ++load.probes;
        // The read leaves the file just behind the marker, which is where the decoding below
        // starts. A probe lies at least 100 bytes before the end, so four bytes are there to read.
        found = machine.read_bytes(4) == kRecordMarker;
        if (load.probes % kProbesBetweenSignalChecks == 0) {
            machine.check_signals();
        }
    }
    if (!found) {
        // Reached only after the full number of probes; a later load of a file with the same
        // identity then takes the short way above.
        machine.remember_file_without_marker(machine.file_identity());
        load.outcome = MessageLoad::Outcome::no_marker;
        return;
    }
    RecordDecoder decoder;
    // A record without its closing CR runs to the end of the file, surplus lines included, so this
    // loop looks for signals too. An empty read means the end of the file and finishes the
    // decoder, which ends the loop.
    for (std::int64_t taken = 1; decoder.wants_more(); ++taken) {
        const std::string byte = machine.read_bytes(1);
        if (byte.empty()) {
            decoder.end_of_file();
        } else {
            decoder.feed(static_cast<std::uint8_t>(byte[0]));
        }
        if (taken % kProbesBetweenSignalChecks == 0) {
            machine.check_signals();
        }
    }
    load.outcome = MessageLoad::Outcome::shown;
    load.record = decoder.record();
}

}  // namespace

// Loads one randomly picked message into message_lines and returns how it went. The lines are
// cleared before the outcome is known, so each failure leaves them empty.
MessageLoad load_message_traced(Machine& machine, std::array<std::string, 3>& message_lines) {
    MessageLoad load;
    machine.open_message_file(kMessageFileName);
    // Seeding from the clock's seconds makes the pick repeatable: the same file and the same
    // seconds give the same probes. It happens whether or not the file opened.
    machine.seed_random(machine.clock_seconds());
    for (std::string& line : message_lines) {
        line.clear();
    }
    if (!machine.message_file_open()) {
        load.outcome = MessageLoad::Outcome::no_file;
        machine.warn_once(file_warning(
            machine,
            "not found or not readable (looked in the current directory, next to the program "
            "and in the data directory); the message area stays empty"));
    } else {
        load.file_length = machine.file_length();
        // Asks whether even position 1 can be drawn. This keeps files too short for the position
        // formula away from the search.
        if (!marker_in_reach(1, load.file_length)) {
            load.outcome = MessageLoad::Outcome::too_short;
            machine.warn_once(
                "message file too short",
                file_warning(machine, "only " + std::to_string(load.file_length) +
                                          " bytes long, shorter than 100 bytes; the message "
                                          "area stays empty"));
        } else if (machine.file_size() > kFileSizeLimit) {
            // The size is tested apart from the length, which the show reads as a 32-bit integer.
            // The shift by 20 turns bytes into MiB for the message.
            load.outcome = MessageLoad::Outcome::too_large;
            machine.warn_once(file_warning(
                machine, std::to_string(machine.file_size()) + " bytes long, larger than the " +
                             std::to_string(kFileSizeLimit >> 20) +
                             " MiB a message file may hold; the message area stays empty"));
        } else {
            search_and_decode(machine, load);
            if (load.outcome == MessageLoad::Outcome::no_marker) {
                machine.warn_once(
                    "message file without a marker",
                    file_warning(machine, "no record marker found in reach after " +
                                              std::to_string(load.probes) +
                                              " probes; the message area stays empty"));
            } else {
                message_lines = load.record.lines;
                warn_record_problems(machine, load.record);
            }
        }
    }
    // Shared by all the outcomes above, so the file does not stay open after a refused or
    // fruitless load.
    machine.close_files();
    return load;
}

void load_message(Machine& machine, std::array<std::string, 3>& message_lines) {
    load_message_traced(machine, message_lines);
}

// ---- The whole file ----

namespace {

std::string record_problem_text(const RecordProblem& problem, std::int64_t marker_position,
                                std::int64_t file_length) {
    const std::string record = "the record at " + std::to_string(marker_position);
    switch (problem.kind) {
        case RecordProblem::Kind::cut_short:
            return record + " is cut short: the file ends at byte " + std::to_string(file_length) +
                   " before its final CR";
        case RecordProblem::Kind::too_many_lines:
            return record + " has more than three lines; the show drops the rest";
        case RecordProblem::Kind::line_too_long:
            return "line " + std::to_string(problem.line + 1) + " of " + record +
                   " is longer than 40 characters; the show cuts it to 40";
    }
    return {};
}

}  // namespace

namespace {

// The first problems by position (in the order found where two share one),
// however many the walk finds.
class KeptProblems {
public:
    KeptProblems(FileReport& report, std::size_t limit) : report_(report), limit_(limit) {}
    // Counts every problem but holds only a bounded number. With a limit of 100 the list grows to
    // 200 and is then sorted and cut back to 100, so sorting stays rare. A dropped entry cannot be
    // missed later, as 100 others already come before it. Halving the size, not doubling the
    // limit, avoids overflow for a huge limit. A limit of 0 only counts.
    void add(std::int64_t position, std::string text) {
        ++report_.problem_count;
        if (limit_ == 0) {
            return;
        }
        report_.problems.push_back({position, std::move(text)});
        if (report_.problems.size() / 2 >= limit_) {
            trim();
        }
    }
    void trim() {
        std::stable_sort(
            report_.problems.begin(), report_.problems.end(),
            [](const FileProblem& a, const FileProblem& b) { return a.position < b.position; });
        if (report_.problems.size() > limit_) {
            report_.problems.resize(limit_);
        }
    }

private:
    FileReport& report_;
    std::size_t limit_;
};

}  // namespace

// Walks all markers in file order and reports records, strays and problems. The wants decide what
// is kept or handed to the visitor; the counts are made regardless.
FileReport examine_message_file(std::string_view bytes, const FileReportWants& wants) {
    FileReport report;
    KeptProblems problems(report, wants.problems);
    report.length = static_cast<std::int64_t>(bytes.size());
    const std::int64_t last_reachable = last_reachable_position(report.length);
    if (report.length < kUnreachableTail) {
        problems.add(1, "the file is " + std::to_string(report.length) +
                            " bytes long, shorter than the 100 bytes the show needs");
    }
    std::int64_t covered_end = 0;  // 0-based end of the previous record's text
    std::int64_t previous_marker = 0;
    // Records do not overlap, so decoding each from its marker reads every
    // byte once; strays lie inside them and are decoded through the index,
    // made at the first one.
    std::optional<RecordIndex> index_of_lines;
    // Searching on from i + 1 also finds overlapping markers. In "NKNKNK" the second starts at
    // index 2, below 0 + 4, and counts as a stray overlapping the marker at 1.
    for (std::size_t i = bytes.find(kRecordMarker); i != std::string_view::npos;
         i = bytes.find(kRecordMarker, i + 1)) {
        const auto index = static_cast<std::int64_t>(i);
        const std::int64_t position = index + 1;
        if (index < covered_end) {
            const bool overlaps = index < previous_marker - 1 + 4;
            ++report.stray_count;
            if (wants.markers || wants.visit) {
                if (!index_of_lines) {
                    index_of_lines.emplace(bytes);
                }
                FileRecord stray{position, marker_in_reach(position, report.length),
                                 index_of_lines->decode_at(i + kRecordMarker.size())};
                if (wants.visit) {
                    wants.visit(stray, true);
                }
                if (wants.markers) {
                    report.strays.push_back(std::move(stray));
                }
            }
            problems.add(position,
                         std::string("stray \"NKNK\" ") +
                             (overlaps ? "overlapping the marker at " : "inside the record at ") +
                             std::to_string(previous_marker) +
                             "; a probe landing there takes it for a record");
            // A stray leaves previous_marker and covered_end alone, so later markers are still
            // measured against the record that encloses them.
            continue;
        }
        FileRecord entry;
        entry.position = position;
        entry.in_reach = marker_in_reach(position, report.length);
        entry.record = decode_record(bytes.substr(i + kRecordMarker.size()));
        if (!entry.in_reach) {
            problems.add(position,
                         last_reachable < 1
                             ? std::string("marker out of reach: the file is too short for any")
                             : "marker out of reach: the show only picks markers at positions "
                               "1 to " +
                                   std::to_string(last_reachable));
        }
        for (const RecordProblem& problem : entry.record.problems) {
            // A 41st character on the first line of a record at 1 has offset 40 and is reported at
            // 1 + 4 + 40 = 45. A cut-short record is reported at its marker, because its offset
            // points past the last byte of the file.
            const std::int64_t at =
                problem.kind == RecordProblem::Kind::cut_short
                    ? position
                    : position + static_cast<std::int64_t>(kRecordMarker.size() + problem.offset);
            problems.add(at, record_problem_text(problem, position, report.length));
        }
        previous_marker = position;
        // Must be worked out before the entry is moved into the report below.
        covered_end = index + static_cast<std::int64_t>(kRecordMarker.size() + entry.record.length);
        ++report.record_count;
        if (wants.visit) {
            wants.visit(entry, false);
        }
        if (wants.markers) {
            report.records.push_back(std::move(entry));
        }
    }
    if (report.record_count == 0) {
        problems.add(1, "no record marker \"NKNK\" in the file");
    }
    // Needed even when few problems were found: a record's own problems are added before those of
    // strays at lower positions inside it, and the missing-marker problem comes last with position
    // 1.
    problems.trim();
    return report;
}

// ---- Writing ----

std::string encode_record(const std::vector<std::string>& lines) {
    // The lines must suit the decoder, as nothing is checked here: an empty line after the first,
    // or a CR inside a line, would read back as the end of a line or of the record.
    std::string bytes(kRecordMarker);
    const auto put = [&bytes](std::uint8_t code) {
        // CR and LF pass through the encoding like any character, because the decoder decodes each
        // byte before comparing it with CR.
        bytes.push_back(static_cast<char>(encode_text_byte(code)));
    };
    for (const std::string& line : lines) {
        for (const char ch : line) {
            put(static_cast<std::uint8_t>(ch));
        }
        put(kCarriageReturn);
        put(kLineFeed);
    }
    if (lines.empty()) {
        // No line at all reads as one empty first line.
        put(kCarriageReturn);
        put(kLineFeed);
    }
    // This CR, first on its line, is what ends the record. {"HI"} thus takes 4 + 2 + 2 + 2 = 10
    // bytes.
    put(kCarriageReturn);
    put(kLineFeed);
    return bytes;
}

// Joins the encoded messages and notes each marker's 1-based position. No messages give an empty
// image without padding.
MessageFileImage assemble_message_file(const std::vector<std::vector<std::string>>& messages) {
    MessageFileImage image;
    for (const std::vector<std::string>& lines : messages) {
        image.record_positions.push_back(static_cast<std::int64_t>(image.bytes.size()) + 1);
        image.bytes += encode_record(lines);
    }
    if (!image.record_positions.empty()) {
        // L - 100 must reach the last marker.
        const std::int64_t needed = image.record_positions.back() + kUnreachableTail;
        const auto length = static_cast<std::int64_t>(image.bytes.size());
        if (length < needed) {
            // Two messages "HI" put the last marker at 11, so 111 bytes are needed; the 20 written
            // get 91 bytes of padding.
            image.bytes.append(static_cast<std::size_t>(needed - length), kPaddingByte);
        }
    }
    return image;
}

}  // namespace tw
