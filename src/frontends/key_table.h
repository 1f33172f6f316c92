// Physical keys to PC key texts: the one table behind the window's and the
// page's keyboards. Each host names a key by its position (SDL scancodes,
// KeyboardEvent.code) and maps it to a PhysicalKey in a small map of its own;
// what the PC's BIOS gives for that key and the modifiers is decided here.
// Like the BIOS, Ctrl and Alt combinations go by the key's position (US
// layout); characters typed plainly or with Shift follow the user's layout
// and come from the host's text instead.
#pragma once

#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace tw {

// Where a key sits on a PC keyboard, as far as the key texts care.
struct PhysicalKey {
    enum class Place {
        other,             // modifiers alone, and keys the PC keyboard lacks
        special,           // F1-F12, the cursor block, Enter (both), Esc, Tab, Backspace
        character,         // a key of the typing block, by its US character
        keypad_cursor,     // keypad digits and point: a cursor key without Num Lock
        keypad_character,  // keypad / * - +
    };
    Place place = Place::other;
    SpecialKey special = SpecialKey::esc;  // special, and keypad_cursor without Num Lock
    char us_character = 0;                 // character: unshifted, on a US keyboard

    static PhysicalKey of_special(SpecialKey key) { return {Place::special, key, 0}; }
    static PhysicalKey of_character(char ch) { return {Place::character, SpecialKey::esc, ch}; }
    static PhysicalKey of_keypad_cursor(SpecialKey key) { return {Place::keypad_cursor, key, 0}; }
    static PhysicalKey of_keypad_character() { return {Place::keypad_character, {}, 0}; }
};

struct KeyDownResult {
    // The key text for the buffer, empty when there is none.
    KeyText key;
    // The key types a character that the host delivers as text (SDL text
    // input right after the key-down event, KeyboardEvent.key): that text,
    // not the key's position, gives the key text. When false, any text that
    // comes with the key (Alt+A also produces "a") is dropped.
    bool text_follows = false;
};

// The key text for a key going down with these modifiers and Num Lock.
KeyDownResult key_for_physical_keydown(PhysicalKey key, Modifiers mods, bool num_lock);

// Keys for UTF-8 text typed by the user, one per character, in code page 437;
// characters code page 437 has no code for are dropped.
std::vector<KeyText> keys_for_text(std::string_view utf8);

// Alt+Enter switches to and from fullscreen; it never reaches the keyboard
// buffer.
bool is_fullscreen_toggle(PhysicalKey key, Modifiers mods);

}  // namespace tw
