/*
 * Puts the two optional settings into the show's state, where a value that is refused leaves its
 * field untouched and adds a warning instead. The phrase is only upper-cased, while the password
 * first goes through password_in_cp437, whose fault text becomes the middle of the warning.
 */
#include "program/settings.h"

#include <cstdint>
#include <cstdio>

#include "platform/keys.h"
#include "platform/machine.h"
#include "system/utf8.h"

namespace tw {
namespace {

// Both names serve only the warnings here; the values themselves come in as arguments.
constexpr const char* kPhraseSetting = "THORNWHISTLE_ACCESS_PHRASE";
constexpr const char* kPasswordSetting = "THORNWHISTLE_FINALE_PASSWORD";

// The password in code page 437, or what is wrong with it.
struct Converted {
    std::string text;
    // Empty means text may be used. Text can be partly or wholly filled beside a fault, so test
    // this first.
    std::string fault;
};

Converted password_in_cp437(std::string_view utf8) {
    Converted out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Decoding moves pos on to the next character, which is what ends the loop.
        const std::optional<char32_t> cp = decode_utf8(utf8, pos);
        if (!cp) {
            out.fault = "is not valid UTF-8";
            return out;
        }
        // A control would print as the PC's symbol for it (a tab as a
        // circle), so the setting writes the symbol, as the message source
        // does.
        const bool control = (*cp >= 0x01 && *cp <= 0x1F) || *cp == 0x7F;
        const std::optional<std::uint8_t> code = control ? std::nullopt : cp437_from_unicode(*cp);
        if (!code) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*cp));
            out.fault = std::string("holds ") + name + ", which has no code page 437 form";
            return out;
        }
        out.text.push_back(static_cast<char>(*code));
    }
    // Counted after conversion, at one byte a character, so an accented letter of two UTF-8 bytes
    // counts once. 40 characters fit and 41 are refused; the message spells the limit out and must
    // change with kFinalePasswordWidth.
    if (out.text.size() > kFinalePasswordWidth) {
        out.fault = "is " + std::to_string(out.text.size()) + " characters long, at most 40";
    }
    return out;
}

}  // namespace

std::vector<std::string> apply_settings(ShowState& state, std::optional<std::string_view> phrase,
                                        std::optional<std::string_view> password) {
    std::vector<std::string> warnings;
    if (phrase) {
        if (phrase->empty()) {
            warnings.push_back(std::string(kPhraseSetting) +
                               " is empty, which would arm the key for a run without words; "
                               "the default phrase stays in force");
        } else {
            state.access_phrase = upper_case_like_command_tail(*phrase);
        }
    }
    if (password) {
        const Converted converted = password_in_cp437(*password);
        if (!converted.fault.empty()) {
            warnings.push_back(std::string(kPasswordSetting) + " " + converted.fault +
                               "; the default password is shown");
        } else {
            // An empty password has no fault, so unlike an empty phrase it replaces the default.
            state.finale_password = converted.text;
        }
    }
    return warnings;
}

}  // namespace tw
