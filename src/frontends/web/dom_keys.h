// The page's keys: KeyboardEvent.code, the name of a key's position on the
// keyboard, as a key of the shared table (key_table.h). Plain strings, so the
// map is tested like any other table, outside the browser.
#pragma once

#include <string_view>

#include "frontends/key_table.h"

namespace tw {

// The key at the position KeyboardEvent.code names ("KeyA", "Digit7", "F1",
// "Numpad8", ...); an unknown name is PhysicalKey::Place::other.
PhysicalKey physical_key_for_dom_code(std::string_view code);

// The key texts for a keydown event: its code, its modifiers and Num Lock,
// and its KeyboardEvent.key, which gives the character when the key types
// one. Names of keys that type nothing ("Shift", "Dead") give no text.
std::vector<KeyText> keys_for_dom_keydown(std::string_view code, std::string_view key,
                                          Modifiers mods, bool num_lock);

}  // namespace tw
