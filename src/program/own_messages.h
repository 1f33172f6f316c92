// --messages=FILE: the countdown's messages from a file of the user's own,
// either a message file or its source text, told apart by their content. It
// is read once, before the show: a source is built into records in memory by
// the message tool's own code, and a fault in it stops the program with the
// tool's own lines (file, line, message number) before anything opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct OwnMessages {
    // The message file's bytes, as the show reads them.
    std::optional<std::string> image;
    // What keeps the file from being used, one line each (for stderr or the
    // page); empty when the image is there.
    std::vector<std::string> errors;
    // What was changed on the way, one line each (for stderr): the
    // typographic characters written as plain ones.
    std::vector<std::string> notes;
};

// What a faulty source's last line says follows from it: the program does
// not start, the page goes on with the messages it has.
inline constexpr std::string_view kShowDoesNotStart = "the show does not start";

// From the contents of the file named `name`.
OwnMessages own_messages_from(std::string_view name, std::string_view bytes,
                              std::string_view what_follows = kShowDoesNotStart);
// From the file itself.
OwnMessages read_own_messages(const std::string& path);

}  // namespace tw
