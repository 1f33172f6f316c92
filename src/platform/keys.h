// PC keyboard key texts, as poll_key returns them: "" for no key, one
// character, or NUL followed by the BIOS extended code. Every front end
// translates host keys into these at its boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

using KeyText = std::string;

inline KeyText char_key(std::uint8_t code) {
    return KeyText(1, static_cast<char>(code));
}
inline KeyText extended_key(std::uint8_t code) {
    return KeyText{'\0', static_cast<char>(code)};
}

// The extended codes the show listens for.
namespace pc_code {
inline constexpr std::uint8_t alt_2 = 121;
inline constexpr std::uint8_t alt_7 = 126;
inline constexpr std::uint8_t ctrl_f1 = 94;
inline constexpr std::uint8_t shift_f1 = 84;
inline constexpr std::uint8_t alt_f1 = 104;
inline constexpr std::uint8_t ctrl_left = 115;
inline constexpr std::uint8_t ctrl_end = 117;
inline constexpr std::uint8_t f7 = 65;
inline constexpr std::uint8_t shift_f12 = 136;
}  // namespace pc_code

// Keys that have no character of their own.
enum class SpecialKey {
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    left,
    right,
    up,
    down,
    home,
    end,
    pgup,
    pgdn,
    ins,
    del,
    enter,
    esc,
    tab,
    backspace,
};

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The key text the BIOS gives for a special key with modifiers (Alt wins over
// Ctrl, Ctrl over Shift, as on the PC). Empty where the PC gives nothing.
KeyText special_key_text(SpecialKey key, Modifiers mods);

// Alt, or Ctrl, with a letter or a digit or another printable US key:
// Alt+letter and Alt+digit are extended codes, Ctrl+letter is 1-26.
// Without modifiers the character itself. Empty where the PC gives nothing.
KeyText char_key_text(char ch, Modifiers mods);

// Parses a key name of the --keys script: "a", "space", "ctrl+f1",
// "alt+7", "code:13". std::nullopt for an unknown name.
std::optional<KeyText> parse_key_name(std::string_view name);

// Code page 437 code for a Unicode code point, if it has one.
std::optional<std::uint8_t> cp437_from_unicode(char32_t cp);
// The Unicode code point of a code page 437 code (the printable forms).
char32_t unicode_from_cp437(std::uint8_t code);

}  // namespace tw
