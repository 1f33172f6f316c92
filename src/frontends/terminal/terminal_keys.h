// Turns the bytes a terminal sends for its keys into PC key texts: plain
// characters, control characters, UTF-8 (into code page 437), ESC-prefixed
// characters (Alt) and the xterm-style CSI and SS3 sequences of the function,
// cursor and editing keys with their modifier parameter (1 + Shift 1 + Alt 2
// + Ctrl 4). Pure: the caller reads the terminal and keeps the time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace tw {

class TerminalKeyDecoder {
public:
    // Decodes the bytes of one read, appending the keys they complete. A
    // sequence cut off at the end of the read (a lone ESC, half a CSI, part
    // of a UTF-8 character) is kept and continued by the next read.
    void feed(std::string_view bytes, std::vector<KeyText>& keys);

    // The caller has waited long enough after a read that left a sequence
    // unfinished: a lone ESC is the Escape key, ESC and one character is Alt
    // with that character, anything else unfinished is dropped.
    void flush(std::vector<KeyText>& keys);

    // True while bytes are kept for the next read.
    bool pending() const { return !held_.empty(); }

private:
    // Decodes one key from the front of `bytes`: the number of bytes used,
    // 0 when the key is not complete yet.
    std::size_t decode_one(std::string_view bytes, std::vector<KeyText>& keys) const;

    std::string held_;
};

}  // namespace tw
