// SDL key events to PC key texts, decided once at the boundary. Scancodes
// and modifier bits are SDL's values passed as plain ints, so this header
// stays free of host types. Like the PC BIOS, Ctrl and Alt combinations go by
// the key's position (scancode, US layout); characters typed plainly or with
// Shift follow the user's layout and arrive as SDL text input instead.
#pragma once

#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace tw {

struct KeyDownResult {
    // The key text for the buffer, empty when there is none.
    KeyText key;
    // The key types a character that SDL delivers as text input right after
    // the key-down event: that text, not this event, gives the key text. When
    // false, any text input that follows belongs to a key already handled
    // (Alt+A also produces "a") and is dropped.
    bool text_follows = false;
};

// The key text for an SDL key-down event (SDL_Scancode, SDL_Keymod bits).
KeyDownResult key_for_keydown(int sdl_scancode, int sdl_keymod);

// Keys for the UTF-8 text of an SDL text-input event, one per character,
// in code page 437; characters code page 437 has no code for are dropped.
std::vector<KeyText> keys_for_text(std::string_view utf8);

// Alt+Enter switches the window to and from fullscreen; it never reaches the
// keyboard buffer.
bool is_fullscreen_toggle(int sdl_scancode, int sdl_keymod);

}  // namespace tw
