// The message file qelvo.dat: records of up to three text lines, each behind
// the four-byte marker "NKNK", the text stored shifted by kTextShift. There is
// no header and no index; the reader probes random positions until one holds
// a marker. Only marker positions 1..L-100 are ever probed. The format is
// described in docs/message-file.md.
//
// The decoder here is shared by load_message and the thornwhistle-messages
// tool, so the tool lists and checks exactly what the show would print.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class Machine;

inline constexpr const char* kMessageFileName = "qelvo.dat";
inline constexpr std::string_view kRecordMarker = "NKNK";

// Every text byte is stored as (code + kTextShift) mod 256. 0x40 is chosen
// so that the marker's letters N (0x4E) and K (0x4B) are stored forms of the
// control codes 0x0E and 0x0B only, which messages do not hold: ordinary text
// can never spell the marker.
inline constexpr std::uint8_t kTextShift = 0x40;

// The last 100 bytes of the file never start a record that can be picked.
inline constexpr std::int32_t kUnreachableTail = 100;
inline constexpr int kMessageLineCount = 3;
// The width of the text row the countdown centres a line on.
inline constexpr std::size_t kMessageLineWidth = 40;

inline constexpr std::uint8_t kCarriageReturn = 13;
inline constexpr std::uint8_t kLineFeed = 10;
// Written after the last record so that its marker lies in reach: the DOS
// end-of-file byte, which is neither N nor K and so never forms a marker.
inline constexpr char kPaddingByte = 0x1A;

constexpr std::uint8_t decode_text_byte(std::uint8_t stored) {
    int code = stored - kTextShift;
    if (code < 0) {
        code += 256;
    }
    return static_cast<std::uint8_t>(code);
}

constexpr std::uint8_t encode_text_byte(std::uint8_t code) {
    return static_cast<std::uint8_t>((code + kTextShift) % 256);
}

// What can be wrong with one record. `offset` counts the bytes of text after
// the marker from 0: the byte where the fault shows.
struct RecordProblem {
    enum class Kind { cut_short, too_many_lines, line_too_long };
    Kind kind = Kind::cut_short;
    std::size_t offset = 0;
    int line = 0;  // 0-based line of the record
};

struct DecodedRecord {
    std::array<std::string, kMessageLineCount> lines;
    // Lines the record holds, dropped ones included (an empty first line
    // counts).
    int line_count = 0;
    // Bytes of text taken after the marker, the final CR included.
    std::size_t length = 0;
    bool complete = false;  // the final CR was read
    std::vector<RecordProblem> problems;
};

// Decodes one record a stored byte at a time, so that load_message can read
// the file with one-byte reads exactly as the show does. Mended against the
// PC: a line is cut at 40 characters, lines after the third are read and
// dropped, and the end of the file ends the record with what it has.
class RecordDecoder {
public:
    // Takes the next stored byte of the text; returns false once the record
    // is over (its final CR taken), true while it wants more.
    bool feed(std::uint8_t stored);
    // The file ended before the final CR.
    void end_of_file();
    bool wants_more() const { return step_ != Step::done; }
    const DecodedRecord& record() const { return record_; }

private:
    enum class Step { character, skip_after_cr, line_start, done };
    void take_character(std::uint8_t code);
    void problem(RecordProblem::Kind kind);

    Step step_ = Step::character;
    int line_index_ = 0;
    bool line_cut_ = false;  // the current line has passed 40 characters
    DecodedRecord record_;
};

// Decodes the record whose text starts at text[0] (the byte after the
// marker); the view ends where the file ends.
DecodedRecord decode_record(std::string_view text);

// The probe position for a random number r in [0, 1) and a file of `length`
// bytes: floor(r * (L - 100)) + 1, formed in double precision.
std::int32_t probe_position(float r, std::int32_t length);

// The largest number random_unit gives: (2^24 - 1) / 2^24.
inline constexpr float kLargestRandomUnit = 16777215.0f / 16777216.0f;

// The last position the marker search can land on in a file of `length`
// bytes: the probe position of the largest random number, L - 100, or 1 in a
// file of exactly 100 bytes. 0 for a file shorter than 100 bytes, in which the
// show does not search.
std::int64_t last_reachable_position(std::int64_t length);

// The show's reach test: whether a probe can land on `position`.
inline bool marker_in_reach(std::int64_t position, std::int64_t length) {
    return position >= 1 && position <= last_reachable_position(length);
}

// How many probes the marker search makes before it gives up. 64 (L - 100)
// + 1000 misses a single reachable marker with probability below e^-64. It is
// capped at 2^24, the period of the PC's random generator: by then every
// number it can give has been drawn.
std::int64_t probe_limit(std::int32_t length);

// What one load_message call met.
struct MessageLoad {
    enum class Outcome { shown, no_file, too_short, too_large, no_marker };
    Outcome outcome = Outcome::no_file;
    std::int64_t probes = 0;
    // The file was known from an earlier load to hold no marker in reach:
    // the generator was moved on by the probes instead of searching again.
    bool remembered = false;
    std::int32_t file_length = 0;
    DecodedRecord record;
};

// Fills the three message lines with a record picked at random from
// qelvo.dat. A file that is missing, unreadable, shorter than 100 bytes,
// larger than kFileSizeLimit or without a marker in reach leaves the three
// lines empty; the show goes on and a warning for the end of the run names
// the file and the fault. A signal ends the show even in the middle of a
// long search.
void load_message(Machine& machine, std::array<std::string, 3>& message_lines);
// The same, telling what happened (the benchmark counts the probes).
MessageLoad load_message_traced(Machine& machine, std::array<std::string, 3>& message_lines);

// ---- The whole file, for the tool ----

// A marker and the record the show reads behind it, at its 1-based position.
struct FileRecord {
    std::int64_t position = 0;
    bool in_reach = false;
    DecodedRecord record;
};

struct FileProblem {
    std::int64_t position = 0;  // 1-based byte position
    std::string text;
};

struct FileReport {
    std::int64_t length = 0;
    std::vector<FileRecord> records;    // in order of position
    std::vector<FileRecord> strays;     // stray markers, in order of position
    std::vector<FileProblem> problems;  // in order of position
    std::int64_t record_count = 0;
    std::int64_t stray_count = 0;
    // All the problems found, those not kept included.
    std::int64_t problem_count = 0;
};

// What a caller keeps of the walk. A hostile file may hold a stray marker
// every two bytes: a check keeps its first problems and counts the rest.
struct FileReportWants {
    bool markers = true;  // records and strays with what the show reads there
    // Called for each record and stray as the walk meets them, in order of
    // position, whether or not they are kept.
    std::function<void(const FileRecord& entry, bool stray)> visit;
    std::size_t problems = static_cast<std::size_t>(-1);  // the first ones by position
};

// Walks every "NKNK" of the file. One that lies inside the marker or the text
// of the record before it, or overlaps it, is a stray (a probe landing there
// would take it for a record start, and the show reads what follows it); every
// other one starts a record. Each byte is decoded a bounded number of times.
FileReport examine_message_file(std::string_view bytes, const FileReportWants& wants = {});

// The marker and the shifted text of one record. The lines are code page 437
// text; the caller keeps them valid (1-3 lines, only the first may be empty,
// no CR, at most 40 characters).
std::string encode_record(const std::vector<std::string>& lines);

// Records back to back, then padding so that the last marker lies in reach.
struct MessageFileImage {
    std::string bytes;
    std::vector<std::int64_t> record_positions;  // 1-based, one per record
};
MessageFileImage assemble_message_file(const std::vector<std::vector<std::string>>& messages);

}  // namespace tw
