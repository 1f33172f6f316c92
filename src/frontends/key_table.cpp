#include "frontends/key_table.h"

#include <optional>

#include "system/utf8.h"

namespace tw {

KeyDownResult key_for_physical_keydown(PhysicalKey key, Modifiers mods, bool num_lock) {
    using Place = PhysicalKey::Place;
    if (is_fullscreen_toggle(key, mods)) {
        return {};
    }
    const bool plain_or_shift = !mods.ctrl && !mods.alt;
    switch (key.place) {
        case Place::special:
            return {.key = special_key_text(key.special, mods)};
        case Place::keypad_cursor:
            if (!num_lock) {
                // Without Num Lock the keypad is the cursor block, as on the PC.
                return {.key = special_key_text(key.special, mods)};
            }
            // Alt with keypad digits composed a code on the PC; that is not
            // offered, so only the plain digits count.
            return {.key = {}, .text_follows = plain_or_shift};
        case Place::keypad_character:
        case Place::other:
            // Some layouts still type a character with keys the PC lacks.
            return {.key = {}, .text_follows = plain_or_shift};
        case Place::character:
            if (!plain_or_shift) {
                return {.key = char_key_text(key.us_character, mods)};
            }
            return {.key = {}, .text_follows = true};
    }
    return {};
}

std::vector<KeyText> keys_for_text(std::string_view utf8) {
    std::vector<KeyText> keys;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Malformed bytes have no character, so no key either.
        const std::optional<char32_t> cp = decode_utf8(utf8, pos);
        if (!cp) {
            continue;
        }
        if (const auto code = cp437_from_unicode(*cp)) {
            keys.push_back(char_key(*code));
        }
    }
    return keys;
}

bool is_fullscreen_toggle(PhysicalKey key, Modifiers mods) {
    return mods.alt && key.place == PhysicalKey::Place::special && key.special == SpecialKey::enter;
}

}  // namespace tw
