/*
 * Turns a key and its modifiers into a key text, either one character or NUL and an extended code.
 * Keys without a character are looked up in two constant tables, while printable characters go
 * through arithmetic on their code and a few short tables. The parser for script names strips the
 * modifier prefixes first and then hands the remainder to one of these two paths, so a scripted
 * key gives the same text as a translated one. Nothing is kept between calls.
 */
#include "platform/keys.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>

namespace tw {
namespace {

struct SpecialCodes {
    SpecialKey key;
    // In lower case, because parse_key_name lowers its input before comparing.
    const char* name;
    // Extended codes alone and with Shift, Ctrl, Alt; 0 where the PC gives
    // no extended code (see kCharacterKeys) or nothing at all.
    std::uint8_t plain, shift, ctrl, alt;
};

// BIOS keyboard codes (INT 16h, enhanced keyboard). Shift does not change
// the grey cursor keys. Function keys: F1-F10 at 59, +25 with Shift, +35
// with Ctrl, +45 with Alt; F11 and F12 only exist on the enhanced keyboard.
constexpr std::array<SpecialCodes, 22> kSpecialKeys{{
    {SpecialKey::f1, "f1", 59, 84, 94, 104},        {SpecialKey::f2, "f2", 60, 85, 95, 105},
    {SpecialKey::f3, "f3", 61, 86, 96, 106},        {SpecialKey::f4, "f4", 62, 87, 97, 107},
    {SpecialKey::f5, "f5", 63, 88, 98, 108},        {SpecialKey::f6, "f6", 64, 89, 99, 109},
    {SpecialKey::f7, "f7", 65, 90, 100, 110},       {SpecialKey::f8, "f8", 66, 91, 101, 111},
    {SpecialKey::f9, "f9", 67, 92, 102, 112},       {SpecialKey::f10, "f10", 68, 93, 103, 113},
    {SpecialKey::f11, "f11", 133, 135, 137, 139},   {SpecialKey::f12, "f12", 134, 136, 138, 140},
    {SpecialKey::home, "home", 71, 71, 119, 151},   {SpecialKey::up, "up", 72, 72, 141, 152},
    {SpecialKey::pgup, "pgup", 73, 73, 132, 153},   {SpecialKey::left, "left", 75, 75, 115, 155},
    {SpecialKey::right, "right", 77, 77, 116, 157}, {SpecialKey::end, "end", 79, 79, 117, 159},
    {SpecialKey::down, "down", 80, 80, 145, 160},   {SpecialKey::pgdn, "pgdn", 81, 81, 118, 161},
    {SpecialKey::ins, "ins", 82, 82, 146, 162},     {SpecialKey::del, "del", 83, 83, 147, 163},
}};

// Keys that give an ordinary character when pressed alone, so only some of their combinations need
// an extended code.
struct CharacterKey {
    SpecialKey key;
    const char* name;
    // Character codes alone, with Shift, with Ctrl; extended codes with
    // Shift (0: none) and Alt.
    std::uint8_t plain, ctrl, shift_extended, alt_extended;
};

// A 0 under Ctrl means there is no character: special_key_text answers Ctrl+Tab itself. A 0 under
// Shift leaves the plain character, so Shift+Enter is still 13.
constexpr std::array<CharacterKey, 4> kCharacterKeys{{
    {SpecialKey::enter, "enter", 13, 10, 0, 28},
    {SpecialKey::esc, "esc", 27, 27, 0, 1},
    {SpecialKey::tab, "tab", 9, 0, 15, 165},
    {SpecialKey::backspace, "backspace", 8, 127, 0, 14},
}};

// Alt+letter gives the key's scan code as its extended code.
constexpr std::array<std::uint8_t, 26> kAltLetters{30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                   36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                   31, 20, 22, 47, 17, 45, 21, 44};

// What Shift makes of the unshifted keys of a US keyboard.
constexpr std::string_view kUnshifted = "1234567890-=[]\\;',./`";
// Pairs with kUnshifted by position, so both must keep the same length and order: '2' at index 1
// becomes '@'.
constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";

// The cast to unsigned char matters for codes above 127, since std::tolower is undefined for
// negative values other than EOF.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

KeyText special_key_text(SpecialKey key, Modifiers mods) {
    for (const auto& k : kSpecialKeys) {
        if (k.key == key) {
            // The order of the tests sets the precedence: Ctrl+Shift+F1 gives 94, the Ctrl code,
            // and adding Alt gives 104.
            const std::uint8_t code = mods.alt     ? k.alt
                                      : mods.ctrl  ? k.ctrl
                                      : mods.shift ? k.shift
                                                   : k.plain;
            return extended_key(code);
        }
    }
    for (const auto& k : kCharacterKeys) {
        if (k.key == key) {
            if (mods.alt) {
                return extended_key(k.alt_extended);
            }
            if (mods.ctrl) {
                return k.ctrl != 0 ? char_key(k.ctrl) : extended_key(148);  // Ctrl+Tab
            }
            if (mods.shift && k.shift_extended != 0) {
                return extended_key(k.shift_extended);
            }
            return char_key(k.plain);
        }
    }
    // The two tables together cover every SpecialKey; one added to the enum without a row would
    // end here as no key.
    return {};
}

KeyText char_key_text(char ch, Modifiers mods) {
    const auto uch = static_cast<unsigned char>(ch);
    const bool letter = std::isalpha(uch) != 0;
    const char low = static_cast<char>(std::tolower(uch));
    if (mods.alt) {
        if (letter) {
            // The table is indexed by the lower-case letter, so Alt+C and Alt+c both take entry 2,
            // code 46.
            return extended_key(kAltLetters[low - 'a']);
        }
        if (ch >= '1' && ch <= '9') {
            // The codes follow the digit row: '1' is 120, '7' is 126 and '9' is 128. '0' sits
            // after '9' on the keyboard, not before '1', so it continues below with 129.
            return extended_key(static_cast<std::uint8_t>(120 + (ch - '1')));
        }
        switch (ch) {
            case '0':
                return extended_key(129);
            case '-':
                return extended_key(130);
            case '=':
                return extended_key(131);
            default:
                return {};
        }
    }
    if (mods.ctrl) {
        if (letter) {
            // Ctrl+C gives the single character 3, which stays distinct from the two-character
            // text of Ctrl+2 below.
            return char_key(static_cast<std::uint8_t>(low - 'a' + 1));
        }
        switch (ch) {
            case '2':
                return extended_key(3);  // Ctrl+2 is NUL, which BIOS reports as 0, 3
            case '6':
                return char_key(30);
            case '-':
                return char_key(31);
            case '[':
                return char_key(27);
            case '\\':
                return char_key(28);
            case ']':
                return char_key(29);
            default:
                return {};
        }
    }
    if (mods.shift) {
        if (letter) {
            return char_key(static_cast<std::uint8_t>(std::toupper(uch)));
        }
        // A character that is not in the table, such as a space or an already shifted '!', falls
        // through unchanged.
        const auto at = kUnshifted.find(ch);
        if (at != std::string_view::npos) {
            return char_key(static_cast<std::uint8_t>(kShifted[at]));
        }
    }
    return char_key(uch);
}

std::optional<KeyText> parse_key_name(std::string_view name) {
    // Tested before lowering, so that "A" and "a" stay different keys and any single character
    // stands for itself.
    if (name.size() == 1) {
        return char_key(static_cast<std::uint8_t>(name[0]));
    }
    const std::string lowered = lower(name);
    std::string_view rest = lowered;
    if (rest.starts_with("code:")) {
        int code = -1;
        const auto digits = rest.substr(5);
        const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
        // The whole remainder must be one number from 0 to 255: "code:", "code:13x" and "code:256"
        // are all refused. "code:0" is accepted and gives one NUL character, not the empty text
        // that means no key.
        if (err != std::errc() || end != digits.data() + digits.size() || code < 0 || code > 255) {
            return std::nullopt;
        }
        return char_key(static_cast<std::uint8_t>(code));
    }
    Modifiers mods;
    // Prefixes may come in any order and may repeat. For "ctrl+shift+f1" two rounds set both flags
    // and leave "f1".
    for (;;) {
        if (rest.starts_with("shift+")) {
            mods.shift = true;
            rest.remove_prefix(6);
        } else if (rest.starts_with("ctrl+")) {
            mods.ctrl = true;
            rest.remove_prefix(5);
        } else if (rest.starts_with("alt+")) {
            mods.alt = true;
            rest.remove_prefix(4);
        } else {
            break;
        }
    }
    // Modifiers have no effect on the space bar here: "ctrl+space" is a plain space.
    if (rest == "space") {
        return char_key(' ');
    }
    for (const auto& k : kSpecialKeys) {
        if (rest == k.name) {
            return special_key_text(k.key, mods);
        }
    }
    for (const auto& k : kCharacterKeys) {
        if (rest == k.name) {
            return special_key_text(k.key, mods);
        }
    }
    if (rest.size() == 1 && rest.size() < lowered.size()) {
        // The original spelling keeps "shift+A" apart from "shift+a" only in
        // case; both give "A".
        KeyText text = char_key_text(rest[0], mods);
        // A combination without a key text, such as "ctrl+1", is reported as an unknown name
        // instead of passing as no key.
        if (!text.empty()) {
            return text;
        }
    }
    return std::nullopt;
}

}  // namespace tw
