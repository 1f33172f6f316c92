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

// From the contents of the file named `name`.
OwnMessages own_messages_from(std::string_view name, std::string_view bytes);
// From the file itself.
OwnMessages read_own_messages(const std::string& path);

}  // namespace tw
