#include "system/utf8.h"

namespace tw {

Utf8Sequence read_utf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {.status = Utf8Status::valid, .code_point = lead, .length = 1};
    }
    // The range of the second byte shuts out overlong forms (E0, F0),
    // surrogates (ED) and values past U+10FFFF (F4) as soon as it is read, so
    // a truncated sequence is always one that can still be completed.
    std::size_t length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // A continuation byte, C0 and C1 (only overlong forms) or F5 and above.
        return {.status = Utf8Status::invalid, .length = 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == text.size()) {
            return {.status = Utf8Status::truncated, .length = i};
        }
        const unsigned char b = byte(i);
        if (b < low || b > high) {
            return {.status = Utf8Status::invalid, .length = i};
        }
        cp = (cp << 6) | (b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {.status = Utf8Status::valid, .code_point = cp, .length = length};
}

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
    const Utf8Sequence sequence = read_utf8(text.substr(pos));
    pos += sequence.length;
    if (sequence.status != Utf8Status::valid) {
        return std::nullopt;
    }
    return sequence.code_point;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace tw
