/*
 * Checks the window front end's key translation without opening a window: SDL scancodes, modifier
 * masks and UTF-8 strings go straight to the functions. A press can take one of two paths.
 * key_for_keydown either gives a key text at once or sets text_follows, which leaves the character
 * to SDL's text input, and keys_for_text then turns that UTF-8 into code page 437. Alt+Enter gives
 * no text on either path; is_fullscreen_toggle is what recognises it.
 */
#include <SDL_keyboard.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/window/window_keys.h"
#include "key_texts.h"

namespace tw {
namespace {

using test::ch;
using test::ext;
using test::show;

// One key press and both parts of its result. A row with a key text has text_follows false, or the
// press would count twice, once here and once as text input.
struct KeyDownCase {
    const char* what;
    int scancode;
    // An SDL mask that may hold several bits, the locks among them. Caps Lock leaves Ctrl+Z at 26,
    // while Num Lock turns keypad 8 from code 72 into typed text.
    int keymod;
    KeyText key;
    // True leaves the character to text input but does not promise one: Shift alone has it set and
    // types nothing.
    bool text_follows;
};

// Where modifiers meet, the rows fix which one counts: F1 with Alt and Ctrl gives Alt's 104, not
// Ctrl's 94, and Shift changes neither Alt+M nor Ctrl+C. Keypad 1 with Ctrl and no Num Lock gives
// 117, the same as Ctrl+End.
TEST(WindowKeys, KeyDownGivesThePcKeyText) {
    const KeyDownCase cases[] = {
        // The show's own keys.
        {"Alt+2", SDL_SCANCODE_2, KMOD_LALT, ext(121), false},
        {"Right Alt+2", SDL_SCANCODE_2, KMOD_RALT, ext(121), false},
        {"Alt+7", SDL_SCANCODE_7, KMOD_LALT, ext(126), false},
        {"Ctrl+F1", SDL_SCANCODE_F1, KMOD_LCTRL, ext(94), false},
        {"Shift+F1", SDL_SCANCODE_F1, KMOD_RSHIFT, ext(84), false},
        {"Alt+F1", SDL_SCANCODE_F1, KMOD_LALT, ext(104), false},
        {"Ctrl+Left", SDL_SCANCODE_LEFT, KMOD_RCTRL, ext(115), false},
        {"Ctrl+End", SDL_SCANCODE_END, KMOD_LCTRL, ext(117), false},
        {"F7", SDL_SCANCODE_F7, KMOD_NONE, ext(65), false},
        {"Shift+F12", SDL_SCANCODE_F12, KMOD_LSHIFT, ext(136), false},
        // Alt+digits and letters are extended codes, Ctrl+letters 1-26.
        {"Alt+1", SDL_SCANCODE_1, KMOD_LALT, ext(120), false},
        {"Alt+0", SDL_SCANCODE_0, KMOD_LALT, ext(129), false},
        {"Alt+Q", SDL_SCANCODE_Q, KMOD_LALT, ext(16), false},
        {"Alt+Shift+M", SDL_SCANCODE_M, KMOD_LALT | KMOD_LSHIFT, ext(50), false},
        {"Ctrl+A", SDL_SCANCODE_A, KMOD_LCTRL, ch(1), false},
        {"Ctrl+Z with Caps Lock", SDL_SCANCODE_Z, KMOD_RCTRL | KMOD_CAPS, ch(26), false},
        {"Ctrl+Shift+C", SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT, ch(3), false},
        {"Alt wins over Ctrl", SDL_SCANCODE_F1, KMOD_LALT | KMOD_LCTRL, ext(104), false},
        // Keys with a control character.
        {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, ch(13), false},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NUM, ch(13), false},
        {"Esc", SDL_SCANCODE_ESCAPE, KMOD_NONE, ch(27), false},
        {"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, ch(8), false},
        {"Tab", SDL_SCANCODE_TAB, KMOD_NONE, ch(9), false},
        {"Shift+Tab", SDL_SCANCODE_TAB, KMOD_LSHIFT, ext(15), false},
        // The cursor block, and the keypad standing in for it.
        {"Home", SDL_SCANCODE_HOME, KMOD_NONE, ext(71), false},
        {"PgDn", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, ext(81), false},
        {"Del", SDL_SCANCODE_DELETE, KMOD_NONE, ext(83), false},
        {"Alt+Up", SDL_SCANCODE_UP, KMOD_LALT, ext(152), false},
        {"keypad 8 without Num Lock", SDL_SCANCODE_KP_8, KMOD_NONE, ext(72), false},
        {"keypad 1 with Ctrl", SDL_SCANCODE_KP_1, KMOD_LCTRL, ext(117), false},
        {"keypad 8 with Num Lock types", SDL_SCANCODE_KP_8, KMOD_NUM, {}, true},
        {"Alt+keypad 2 composes nothing", SDL_SCANCODE_KP_2, KMOD_NUM | KMOD_LALT, {}, false},
        // Characters come from text input, in the user's layout.
        {"a", SDL_SCANCODE_A, KMOD_NONE, {}, true},
        {"Shift+a", SDL_SCANCODE_A, KMOD_LSHIFT, {}, true},
        {"space", SDL_SCANCODE_SPACE, KMOD_NONE, {}, true},
        {"Shift+2", SDL_SCANCODE_2, KMOD_LSHIFT, {}, true},
        {"the 102nd key", SDL_SCANCODE_NONUSBACKSLASH, KMOD_NONE, {}, true},
        // Ours, or nothing.
        {"Alt+Enter toggles fullscreen", SDL_SCANCODE_RETURN, KMOD_LALT, {}, false},
        {"Shift alone", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, {}, true},
        {"Alt+Space", SDL_SCANCODE_SPACE, KMOD_LALT, {}, false},
    };
    for (const auto& c : cases) {
        const KeyDownResult result = key_for_keydown(c.scancode, c.keymod);
        EXPECT_EQ(show(result.key), show(c.key)) << c.what;
        // Checked apart from the key, since plain A and Alt+Space both show (none) and differ only
        // in this flag.
        EXPECT_EQ(result.text_follows, c.text_follows) << c.what;
    }
}

TEST(WindowKeys, AltEnterIsTheFullscreenToggleOnly) {
    EXPECT_TRUE(is_fullscreen_toggle(SDL_SCANCODE_RETURN, KMOD_LALT));
    // Either Enter key and either Alt will do, and a Num Lock left on must not get in the way.
    EXPECT_TRUE(is_fullscreen_toggle(SDL_SCANCODE_KP_ENTER, KMOD_RALT | KMOD_NUM));
    EXPECT_FALSE(is_fullscreen_toggle(SDL_SCANCODE_RETURN, KMOD_NONE));
    EXPECT_FALSE(is_fullscreen_toggle(SDL_SCANCODE_RETURN, KMOD_LCTRL));
    // Alt by itself is not enough: Alt+2 has to stay a key text, 121 in the table above.
    EXPECT_FALSE(is_fullscreen_toggle(SDL_SCANCODE_2, KMOD_LALT));
}

struct TextCase {
    const char* what;
    std::string utf8;
    // One text for each character that has a code, in order; a character without one leaves no
    // gap.
    std::vector<KeyText> keys;
};

TEST(WindowKeys, TextInputBecomesCodePage437) {
    // The bytes C3 A9 decode to 3 * 64 + 41 = 233, which is é, code 130. The literal "\xFF" "b" is
    // in two pieces because a hex escape takes in every hex digit after it, and b is one.
    const TextCase cases[] = {
        {"ASCII", "a", {ch('a')}},
        {"capital", "Q", {ch('Q')}},
        {"e acute", "\xC3\xA9", {ch(130)}},
        {"sharp s", "\xC3\x9F", {ch(225)}},
        {"pound", "\xC2\xA3", {ch(156)}},
        {"several at once", "a\xC3\xA9!", {ch('a'), ch(130), ch('!')}},
        {"euro has no code", "\xE2\x82\xAC", {}},
        {"emoji has no code", "\xF0\x9F\x98\x80", {}},
        {"broken UTF-8 is dropped",
         "\xFF"
         "b",
         {ch('b')}},
        {"truncated sequence", "\xC3", {}},
    };
    for (const auto& c : cases) {
        // Compared as lists of shown texts, so the number and order of keys count and a failure
        // prints codes instead of raw bytes.
        std::vector<std::string> got;
        for (const KeyText& key : keys_for_text(c.utf8)) {
            got.push_back(show(key));
        }
        std::vector<std::string> want;
        for (const KeyText& key : c.keys) {
            want.push_back(show(key));
        }
        EXPECT_EQ(got, want) << c.what;
    }
}

}  // namespace
}  // namespace tw
