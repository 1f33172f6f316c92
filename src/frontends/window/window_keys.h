// SDL key events to PC key texts, decided once at the boundary: SDL's
// scancode is mapped to a key of the shared table (key_table.h), which gives
// the key text. Scancodes and modifier bits are SDL's values passed as plain
// ints, so this header stays free of host types.
#pragma once

#include "frontends/key_table.h"

namespace tw {

// The key text for an SDL key-down event (SDL_Scancode, SDL_Keymod bits).
// When text_follows, the SDL text-input event after it gives the key texts,
// through keys_for_text.
KeyDownResult key_for_keydown(int sdl_scancode, int sdl_keymod);

// Alt+Enter, by SDL scancode and modifier bits.
bool is_fullscreen_toggle(int sdl_scancode, int sdl_keymod);

}  // namespace tw
