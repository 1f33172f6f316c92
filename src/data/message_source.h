// The message source: UTF-8 text in the fortune format (messages separated by
// lines holding only "%"), each message up to three lines of at most 40
// characters with a code page 437 form. thornwhistle-messages builds the
// message file from it, and --messages takes it as it is; both build the
// records here, so that a source gives the same bytes to either.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/message_file.h"
#include "platform/machine.h"

namespace tw {

// Why a line of the source cannot become part of a record.
struct SourceProblem {
    int line_number = 0;     // in the source, from 1
    int message_number = 0;  // from 1, in the order of the source
    int message_line = 0;    // within the message, from 1
    std::string text;
};

// "SOURCE:LINE: message N, line K: TEXT", the form editors jump to.
std::string source_problem_line(std::string_view source_name, const SourceProblem& problem);

// A hostile source may hold a fault in every byte: the first ones are kept
// in full, the rest only counted.
inline constexpr std::size_t kSourceProblemsShown = 100;

struct BuiltSource {
    int message_count = 0;  // 0: the source holds no message at all
    // Typographic quotes, dashes and ellipses (what phones and word
    // processors type) written as the PC's plain ' " - and ...
    int plain_forms = 0;
    // The first kSourceProblemsShown problems, in the order of the source.
    std::vector<SourceProblem> problems;
    std::size_t problem_count = 0;  // all of them
    // The message file, when there is no problem.
    MessageFileImage image;
};

BuiltSource build_message_source(std::string_view text);
// The note that says how many typographic characters became plain ones.
std::string plain_forms_note(int count);

// "SOURCE: N more problems not shown", or nothing when every one was kept.
std::string source_problems_left_out_line(std::string_view source_name, const BuiltSource& built);

// Told apart by content: a data file holds the marker "NKNK" and is either no
// text (bytes that are not UTF-8, or control characters other than tab, the
// line ends and NUL) or a message file without a single fault. Everything
// else is read as a source, so that a faulty one gets the source's own
// errors rather than an empty message area.
enum class MessageFileKind { data_file, source };
MessageFileKind message_file_kind(std::string_view bytes);

// A bound on what is read of a source, so that an endless input such as
// /dev/zero is refused instead of filling the memory: the message file is at
// most what the show reads, and its source, UTF-8 with line breaks, may be a
// few times that.
inline constexpr std::size_t kMessageSourceLimitBytes =
    4 * static_cast<std::size_t>(kFileSizeLimit);

}  // namespace tw
