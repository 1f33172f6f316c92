// Short names for key texts in the key tables, and a readable form of them
// for failure messages: "\0^" shows as "0:94".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace tw::test {

inline KeyText ext(std::uint8_t code) {
    return extended_key(code);
}
inline KeyText ch(std::uint8_t code) {
    return char_key(code);
}

inline std::string show(const KeyText& key) {
    std::string out;
    for (const char c : key) {
        out += (out.empty() ? "" : ":") + std::to_string(static_cast<unsigned char>(c));
    }
    return out.empty() ? "(none)" : out;
}

inline std::string show(const std::vector<KeyText>& keys) {
    std::string out;
    for (const KeyText& key : keys) {
        out += (out.empty() ? "" : " ") + show(key);
    }
    return out.empty() ? "(none)" : out;
}

}  // namespace tw::test
