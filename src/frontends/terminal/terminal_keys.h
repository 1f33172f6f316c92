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
    // With `eighth_bit_alt_digits`, the characters U+00B0 to U+00B9 are read
    // as Alt+0 to Alt+9: the form in which xterm as shipped sends Alt with a
    // digit when its request to send ESC for Alt cannot reach it (inside
    // tmux or GNU screen). Otherwise they are the characters.
    explicit TerminalKeyDecoder(bool eighth_bit_alt_digits = false)
        : eighth_bit_alt_digits_(eighth_bit_alt_digits) {}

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

    bool eighth_bit_alt_digits_;
    std::string held_;
};

}  // namespace tw
