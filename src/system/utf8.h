// UTF-8 at the boundaries: host text input, the terminal's bytes, the console
// and the message source. Well-formed is Unicode's definition: the shortest
// form only, no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

enum class Utf8Status {
    valid,
    invalid,
    // The text ends inside a sequence that more bytes may still complete.
    truncated,
};

struct Utf8Sequence {
    Utf8Status status = Utf8Status::truncated;
    char32_t code_point = 0;  // when valid
    // Bytes used: the sequence when valid; when invalid, the bytes that could
    // still have begun a valid sequence, at least one, so that reading goes on
    // at the first byte that may start a character (the usual replacement
    // practice); when truncated, the whole text.
    std::size_t length = 0;
};

// The sequence at the front of `text`; an empty text is truncated.
Utf8Sequence read_utf8(std::string_view text);

// The code point at text[pos], moving pos past it; std::nullopt for an
// invalid or truncated sequence, with pos moved as read_utf8 gives.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t cp);

}  // namespace tw
