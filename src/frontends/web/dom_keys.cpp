/*
 * Turns one browser keydown into key texts in two steps. The position name is matched against the
 * tables and the letter and digit patterns to give a PhysicalKey, and the shared key table then
 * decides, from modifiers and Num Lock, whether that position gives a key itself or leaves it to
 * the typed text. Only in the second case is the browser's own character used, so the user's
 * layout decides letters while special keys go by position. Nothing is kept between calls.
 */
#include "frontends/web/dom_keys.h"

#include <array>
#include <optional>
#include <utility>

#include "system/utf8.h"

namespace tw {
namespace {

// The count must equal the rows: a larger one would compile and leave entries with an empty name,
// which an empty code would then match.
constexpr std::array<std::pair<std::string_view, SpecialKey>, 27> kSpecialKeys{{
    {"F1", SpecialKey::f1},
    {"F2", SpecialKey::f2},
    {"F3", SpecialKey::f3},
    {"F4", SpecialKey::f4},
    {"F5", SpecialKey::f5},
    {"F6", SpecialKey::f6},
    {"F7", SpecialKey::f7},
    {"F8", SpecialKey::f8},
    {"F9", SpecialKey::f9},
    {"F10", SpecialKey::f10},
    {"F11", SpecialKey::f11},
    {"F12", SpecialKey::f12},
    {"ArrowLeft", SpecialKey::left},
    {"ArrowRight", SpecialKey::right},
    {"ArrowUp", SpecialKey::up},
    {"ArrowDown", SpecialKey::down},
    {"Home", SpecialKey::home},
    {"End", SpecialKey::end},
    {"PageUp", SpecialKey::pgup},
    {"PageDown", SpecialKey::pgdn},
    {"Insert", SpecialKey::ins},
    {"Delete", SpecialKey::del},
    {"Enter", SpecialKey::enter},
    {"NumpadEnter", SpecialKey::enter},
    {"Escape", SpecialKey::esc},
    {"Tab", SpecialKey::tab},
    {"Backspace", SpecialKey::backspace},
}};

// The keypad's digits and point, and the cursor keys they are without Num Lock.
constexpr std::array<std::pair<std::string_view, SpecialKey>, 10> kKeypadCursorKeys{{
    {"Numpad7", SpecialKey::home},
    {"Numpad8", SpecialKey::up},
    {"Numpad9", SpecialKey::pgup},
    {"Numpad4", SpecialKey::left},
    {"Numpad6", SpecialKey::right},
    {"Numpad1", SpecialKey::end},
    {"Numpad2", SpecialKey::down},
    {"Numpad3", SpecialKey::pgdn},
    {"Numpad0", SpecialKey::ins},
    {"NumpadDecimal", SpecialKey::del},
}};

// The typing block's keys that are not a letter or a digit, by their
// unshifted US character.
constexpr std::array<std::pair<std::string_view, char>, 13> kPunctuationKeys{{
    {"Space", ' '},
    {"Minus", '-'},
    {"Equal", '='},
    {"BracketLeft", '['},
    {"BracketRight", ']'},
    {"Backslash", '\\'},
    {"IntlBackslash", '\\'},
    {"Semicolon", ';'},
    {"Quote", '\''},
    {"Backquote", '`'},
    {"Comma", ','},
    {"Period", '.'},
    {"Slash", '/'},
}};

template <typename T, std::size_t N>
std::optional<T> find(const std::array<std::pair<std::string_view, T>, N>& table,
                      std::string_view name) {
    for (const auto& [entry, value] : table) {
        if (entry == name) {
            return value;
        }
    }
    return std::nullopt;
}

// KeyboardEvent.key names a key that types nothing ("Shift") or is the one
// character it types.
bool is_one_character(std::string_view key) {
    std::size_t pos = 0;
    // The decoded character must use up the whole string: "é" is two bytes and ends at 2, the
    // size, while "Shift" stops at 1 of 5 and is refused.
    return decode_utf8(key, pos).has_value() && pos == key.size();
}

}  // namespace

PhysicalKey physical_key_for_dom_code(std::string_view code) {
    if (const auto special = find(kSpecialKeys, code)) {
        return PhysicalKey::of_special(*special);
    }
    if (const auto cursor = find(kKeypadCursorKeys, code)) {
        return PhysicalKey::of_keypad_cursor(*cursor);
    }
    // These pass no character on: the one typed comes later from KeyboardEvent.key.
    if (code == "NumpadDivide" || code == "NumpadMultiply" || code == "NumpadSubtract" ||
        code == "NumpadAdd") {
        return PhysicalKey::of_keypad_character();
    }
    // The length is tested first, so code[3] exists. "KeyQ" gives 'Q' - 'A' + 'a', which is 'q':
    // the unshifted character, as in the punctuation table.
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        return PhysicalKey::of_character(static_cast<char>(code[3] - 'A' + 'a'));
    }
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        return PhysicalKey::of_character(code[5]);
    }
    if (const auto ch = find(kPunctuationKeys, code)) {
        return PhysicalKey::of_character(*ch);
    }
    return {};
}

std::vector<KeyText> keys_for_dom_keydown(std::string_view code, std::string_view key,
                                          Modifiers mods, bool num_lock) {
    const KeyDownResult result =
        key_for_physical_keydown(physical_key_for_dom_code(code), mods, num_lock);
    if (!result.key.empty()) {
        return {result.key};
    }
    // Both tests are needed: text_follows says the position may type, and the length test drops
    // names such as "Dead", which would otherwise be typed out as letters.
    if (result.text_follows && is_one_character(key)) {
        return keys_for_text(key);
    }
    return {};
}

}  // namespace tw
