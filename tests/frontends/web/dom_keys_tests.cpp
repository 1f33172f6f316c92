/*
 * Checks how a browser's keydown, given as KeyboardEvent's code and key strings with the modifiers
 * and the Num Lock state, becomes the key texts a PC program would read. A table of presses goes
 * through keys_for_dom_keydown, and the texts it returns are compared with the expected ones in
 * the readable form that show() gives. A second test asks physical_key_for_dom_code directly about
 * the letter and digit positions, which the table only samples.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/web/dom_keys.h"
#include "key_texts.h"

namespace tw {
namespace {

using test::ch;
using test::ext;
using test::show;

constexpr Modifiers kNone{};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kAlt{.alt = true};

// One press and the texts it must give. code names the position on the keyboard and key is what
// the user's layout makes of it, so the two may disagree: KeyY with "z" is a German keyboard.
struct DomKeyCase {
    const char* what;
    const char* code;  // KeyboardEvent.code
    const char* key;   // KeyboardEvent.key
    Modifiers mods;
    // In the Numpad8 rows this changes together with key: false with ArrowUp gives the cursor code
    // 72, true with "8" types the 8.
    bool num_lock;
    // Empty when the press must give nothing, as for a dead key; show() then prints (none).
    std::vector<KeyText> keys;
};

// Ctrl with KeyY and "z" expects 25, since Y is the 25th letter, and not the 26 of Z; KeyA with
// "q" and no modifier expects the q. On function keys the modifier picks the code: F1 gives 84
// with Shift, 94 with Ctrl and 104 with Alt.
TEST(DomKeys, KeyDownGivesThePcKeyTexts) {
    const DomKeyCase cases[] = {
        // The show's own keys.
        {"Alt+2", "Digit2", "2", kAlt, false, {ext(121)}},
        {"Alt+7 on a French layout", "Digit7", "\xC3\xA8", kAlt, false, {ext(126)}},
        {"Ctrl+F1", "F1", "F1", kCtrl, false, {ext(94)}},
        {"Shift+F1", "F1", "F1", kShift, false, {ext(84)}},
        {"Alt+F1", "F1", "F1", kAlt, false, {ext(104)}},
        {"Ctrl+Left", "ArrowLeft", "ArrowLeft", kCtrl, false, {ext(115)}},
        {"Ctrl+End", "End", "End", kCtrl, false, {ext(117)}},
        {"F7", "F7", "F7", kNone, false, {ext(65)}},
        {"Shift+F12", "F12", "F12", kShift, false, {ext(136)}},
        // Letters and digits by position with Ctrl or Alt, by layout without.
        {"Alt+Q", "KeyQ", "q", kAlt, false, {ext(16)}},
        {"Alt+0", "Digit0", "0", kAlt, false, {ext(129)}},
        {"Ctrl+A", "KeyA", "a", kCtrl, false, {ch(1)}},
        {"Ctrl+Z on a German layout", "KeyY", "z", kCtrl, false, {ch(25)}},
        {"a", "KeyA", "a", kNone, false, {ch('a')}},
        {"Shift+a", "KeyA", "A", kShift, false, {ch('A')}},
        {"q on a French layout", "KeyA", "q", kNone, false, {ch('q')}},
        {"space", "Space", " ", kNone, false, {ch(' ')}},
        {"Shift+2", "Digit2", "@", kShift, false, {ch('@')}},
        {"e acute", "Digit2", "\xC3\xA9", kNone, false, {ch(130)}},
        {"euro has no code", "KeyE", "\xE2\x82\xAC", kNone, false, {}},
        {"the 102nd key", "IntlBackslash", "<", kNone, false, {ch('<')}},
        // Keys with a control character.
        {"Enter", "Enter", "Enter", kNone, false, {ch(13)}},
        {"keypad Enter", "NumpadEnter", "Enter", kNone, true, {ch(13)}},
        {"Esc", "Escape", "Escape", kNone, false, {ch(27)}},
        {"Backspace", "Backspace", "Backspace", kNone, false, {ch(8)}},
        {"Tab", "Tab", "Tab", kNone, false, {ch(9)}},
        {"Shift+Tab", "Tab", "Tab", kShift, false, {ext(15)}},
        // The cursor block, and the keypad standing in for it.
        {"Home", "Home", "Home", kNone, false, {ext(71)}},
        {"PgDn", "PageDown", "PageDown", kNone, false, {ext(81)}},
        {"Del", "Delete", "Delete", kNone, false, {ext(83)}},
        {"keypad 8 without Num Lock", "Numpad8", "ArrowUp", kNone, false, {ext(72)}},
        {"keypad 8 with Num Lock types", "Numpad8", "8", kNone, true, {ch('8')}},
        {"keypad plus", "NumpadAdd", "+", kNone, true, {ch('+')}},
        {"Alt+keypad 2 composes nothing", "Numpad2", "2", kAlt, true, {}},
        // Ours, or nothing.
        {"Alt+Enter toggles fullscreen", "Enter", "Enter", kAlt, false, {}},
        {"Shift alone", "ShiftLeft", "Shift", kShift, false, {}},
        {"a dead key", "BracketLeft", "Dead", kNone, false, {}},
        {"Alt+Space", "Space", " ", kAlt, false, {}},
        {"an unknown key", "Lang1", "HangulMode", kNone, false, {}},
    };
    for (const auto& c : cases) {
        // EXPECT and not ASSERT, so that one wrong row does not hide the rows after it.
        EXPECT_EQ(show(keys_for_dom_keydown(c.code, c.key, c.mods, c.num_lock)), show(c.keys))
            << c.what;
    }
}

// Every letter and digit position is in the page's map, and only by its
// exact name.
TEST(DomKeys, EveryTypingKeyHasItsUsCharacter) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (const char c : letters) {
        // The sum is an int, so it is cast back to a char before it is appended: 'q' gives "KeyQ".
        // The character expected back is the small letter.
        const std::string code = std::string("Key") + static_cast<char>(c - 'a' + 'A');
        EXPECT_EQ(physical_key_for_dom_code(code).us_character, c) << code;
    }
    for (char d = '0'; d <= '9'; ++d) {
        const std::string code = std::string("Digit") + d;
        EXPECT_EQ(physical_key_for_dom_code(code).us_character, d) << code;
    }
    // Right prefixes with wrong endings: a small letter for the capital, and no digit at all. A
    // match on the prefix alone would take both for typing keys.
    EXPECT_EQ(physical_key_for_dom_code("Keya").place, PhysicalKey::Place::other);
    EXPECT_EQ(physical_key_for_dom_code("Digit").place, PhysicalKey::Place::other);
}

}  // namespace
}  // namespace tw
