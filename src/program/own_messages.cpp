/*
 * Turns the bytes of a user's file into the image the show reads messages from, or into lines
 * saying why it cannot. read_own_messages fetches the bytes under a size limit and hands them to
 * own_messages_from, which takes a message file unchanged once a record is known to be within
 * reach, and builds anything else as source. The image is set only when errors is empty.
 */
#include "program/own_messages.h"

#include "data/message_file.h"
#include "data/message_source.h"
#include "platform/machine.h"
#include "system/whole_file.h"

namespace tw {
namespace {

constexpr const char* kPrefix = "thornwhistle: --messages: ";

OwnMessages refused(std::string line) {
    OwnMessages own;
    own.errors.push_back(kPrefix + std::move(line));
    return own;
}

}  // namespace

OwnMessages own_messages_from(std::string_view name, std::string_view bytes,
                              std::string_view what_follows) {
    const std::string file(name);
    if (message_file_kind(bytes) == MessageFileKind::data_file) {
        if (static_cast<std::int64_t>(bytes.size()) > kFileSizeLimit) {
            return refused(file + ": larger than the " + mebibytes_text(kFileSizeLimit) +
                           " a message file may hold");
        }
        // A file no probe can find a record in would leave the message area
        // empty for the whole hour: refused now, like a faulty source.
        const auto length = static_cast<std::int64_t>(bytes.size());
        // Position 1 is the earliest a marker can stand at, so when even that is out of reach the
        // file is too short for any marker.
        if (!marker_in_reach(1, length)) {
            return refused(file + ": " + std::to_string(length) +
                           " bytes long, shorter than the 100 bytes a message file needs");
        }
        // Positions count from 1. With no marker, find gives npos, which the cast turns into -1,
        // so the position asked about is 0, below the range the message names. Testing the first
        // marker is enough, as later ones lie further along.
        if (const std::size_t first = bytes.find(kRecordMarker);
            !marker_in_reach(static_cast<std::int64_t>(first) + 1, length)) {
            return refused(file + ": no record marker at positions 1 to " +
                           std::to_string(last_reachable_position(length)) +
                           ", the only ones the show picks from");
        }
        OwnMessages own;
        own.image = std::string(bytes);
        return own;
    }
    BuiltSource built = build_message_source(bytes);
    if (built.message_count == 0) {
        return refused(file + " holds no messages (and no record marker of a message file)");
    }
    OwnMessages own;
    for (const SourceProblem& problem : built.problems) {
        own.errors.push_back(source_problem_line(file, problem));
    }
    if (std::string more = source_problems_left_out_line(file, built); !more.empty()) {
        own.errors.push_back(std::move(more));
    }
    // The total comes from problem_count, not from the number of lines in errors, which can
    // include the one about problems left out.
    if (const auto problems = built.problem_count; problems > 0) {
        own.errors.push_back(kPrefix + file + ": " + std::to_string(problems) +
                             (problems == 1 ? " problem" : " problems") + "; " +
                             std::string(what_follows));
        return own;
    }
    // Measured on the built bytes, since the limit is on what the show reads and not on the
    // source.
    if (static_cast<std::int64_t>(built.image.bytes.size()) > kFileSizeLimit) {
        return refused(file + ": its message file would be " +
                       std::to_string(built.image.bytes.size()) + " bytes, larger than the " +
                       mebibytes_text(kFileSizeLimit) + " the show reads");
    }
    own.image = std::move(built.image.bytes);
    if (built.plain_forms > 0) {
        own.notes.push_back(kPrefix + file + ": " + plain_forms_note(built.plain_forms));
    }
    return own;
}

OwnMessages read_own_messages(const std::string& path) {
    // One limit serves both kinds here, because the kind is told only from the bytes.
    const WholeFile file = read_whole_file(path, kMessageSourceLimitBytes);
    if (!file.bytes) {
        return refused("cannot read " + path + ": " +
                       whole_file_failure(file, "the " + mebibytes_text(kMessageSourceLimitBytes) +
                                                    " a message source may hold"));
    }
    return own_messages_from(path, *file.bytes);
}

}  // namespace tw
