/*
 * Turns an SDL scancode and modifier mask into a key of the shared table and leaves the decision
 * about its text to the shared key functions. physical_key does the lookup: it tries the tables in
 * a fixed order, and the first match wins, so keys that fit more than one table depend on that
 * order. Both public functions go through physical_key and modifiers, so they agree on which key
 * was pressed. Nothing is kept between calls.
 */
#include "frontends/window/window_keys.h"

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <optional>

namespace tw {
namespace {

std::optional<SpecialKey> special_key(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_F1:
            return SpecialKey::f1;
        case SDL_SCANCODE_F2:
            return SpecialKey::f2;
        case SDL_SCANCODE_F3:
            return SpecialKey::f3;
        case SDL_SCANCODE_F4:
            return SpecialKey::f4;
        case SDL_SCANCODE_F5:
            return SpecialKey::f5;
        case SDL_SCANCODE_F6:
            return SpecialKey::f6;
        case SDL_SCANCODE_F7:
            return SpecialKey::f7;
        case SDL_SCANCODE_F8:
            return SpecialKey::f8;
        case SDL_SCANCODE_F9:
            return SpecialKey::f9;
        case SDL_SCANCODE_F10:
            return SpecialKey::f10;
        case SDL_SCANCODE_F11:
            return SpecialKey::f11;
        case SDL_SCANCODE_F12:
            return SpecialKey::f12;
        case SDL_SCANCODE_LEFT:
            return SpecialKey::left;
        case SDL_SCANCODE_RIGHT:
            return SpecialKey::right;
        case SDL_SCANCODE_UP:
            return SpecialKey::up;
        case SDL_SCANCODE_DOWN:
            return SpecialKey::down;
        case SDL_SCANCODE_HOME:
            return SpecialKey::home;
        case SDL_SCANCODE_END:
            return SpecialKey::end;
        case SDL_SCANCODE_PAGEUP:
            return SpecialKey::pgup;
        case SDL_SCANCODE_PAGEDOWN:
            return SpecialKey::pgdn;
        case SDL_SCANCODE_INSERT:
            return SpecialKey::ins;
        case SDL_SCANCODE_DELETE:
            return SpecialKey::del;
        // The keypad's Enter also lies inside the keypad range that physical_key tests later.
        // Matching it here makes it the same key as the main Enter instead of a keypad character.
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return SpecialKey::enter;
        case SDL_SCANCODE_ESCAPE:
            return SpecialKey::esc;
        case SDL_SCANCODE_TAB:
            return SpecialKey::tab;
        case SDL_SCANCODE_BACKSPACE:
            return SpecialKey::backspace;
        default:
            break;
    }
    return std::nullopt;
}

// The cursor key a keypad key stands for without Num Lock.
std::optional<SpecialKey> keypad_cursor_key(SDL_Scancode code) {
    // Keypad 5 has no cursor key, so it falls to the default and physical_key classes it as a
    // keypad character.
    switch (code) {
        case SDL_SCANCODE_KP_7:
            return SpecialKey::home;
        case SDL_SCANCODE_KP_8:
            return SpecialKey::up;
        case SDL_SCANCODE_KP_9:
            return SpecialKey::pgup;
        case SDL_SCANCODE_KP_4:
            return SpecialKey::left;
        case SDL_SCANCODE_KP_6:
            return SpecialKey::right;
        case SDL_SCANCODE_KP_1:
            return SpecialKey::end;
        case SDL_SCANCODE_KP_2:
            return SpecialKey::down;
        case SDL_SCANCODE_KP_3:
            return SpecialKey::pgdn;
        case SDL_SCANCODE_KP_0:
            return SpecialKey::ins;
        case SDL_SCANCODE_KP_PERIOD:
            return SpecialKey::del;
        default:
            return std::nullopt;
    }
}

// The unshifted character of the key at this position on a US keyboard.
std::optional<char> us_character(SDL_Scancode code) {
    // SDL numbers the letter positions consecutively, so the offset gives the letter:
    // SDL_SCANCODE_C is two past A and yields 'c'. The position counts, not the label: the key
    // marked A on a French keyboard yields 'q'.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return static_cast<char>('a' + (code - SDL_SCANCODE_A));
    }
    // SDL places 0 after 9, not before 1, so this arithmetic covers 1 to 9 and 0 needs its own
    // case below.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        return static_cast<char>('1' + (code - SDL_SCANCODE_1));
    }
    switch (code) {
        case SDL_SCANCODE_0:
            return '0';
        case SDL_SCANCODE_SPACE:
            return ' ';
        case SDL_SCANCODE_MINUS:
            return '-';
        case SDL_SCANCODE_EQUALS:
            return '=';
        case SDL_SCANCODE_LEFTBRACKET:
            return '[';
        case SDL_SCANCODE_RIGHTBRACKET:
            return ']';
        // The extra keys of non-US keyboards have no US position of their own and are folded into
        // the backslash.
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSBACKSLASH:
        case SDL_SCANCODE_NONUSHASH:
            return '\\';
        case SDL_SCANCODE_SEMICOLON:
            return ';';
        case SDL_SCANCODE_APOSTROPHE:
            return '\'';
        case SDL_SCANCODE_GRAVE:
            return '`';
        case SDL_SCANCODE_COMMA:
            return ',';
        case SDL_SCANCODE_PERIOD:
            return '.';
        case SDL_SCANCODE_SLASH:
            return '/';
        default:
            return std::nullopt;
    }
}

// Each KMOD mask used here joins the left and right key's bits, so either side sets the flag. Num
// Lock is not part of the result; key_for_keydown passes it on separately.
Modifiers modifiers(int keymod) {
    return {.shift = (keymod & KMOD_SHIFT) != 0,
            .ctrl = (keymod & KMOD_CTRL) != 0,
            .alt = (keymod & KMOD_ALT) != 0};
}

// SDL's scancode for a key's position, as a key of the shared table.
PhysicalKey physical_key(int sdl_scancode) {
    const auto code = static_cast<SDL_Scancode>(sdl_scancode);
    // Must come before the keypad range test, which would otherwise claim the keypad's Enter.
    if (const auto special = special_key(code)) {
        return PhysicalKey::of_special(*special);
    }
    // Also has to precede the range test, since the keypad digits and the period lie within it.
    // The result is the same whether Num Lock is on or off.
    if (const auto cursor = keypad_cursor_key(code)) {
        return PhysicalKey::of_keypad_cursor(*cursor);
    }
    // What reaches this point from the keypad is divide, multiply, minus, plus and 5. The key
    // carries no character, only the fact that it is a keypad one.
    if (code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PERIOD) {
        return PhysicalKey::of_keypad_character();
    }
    if (const auto ch = us_character(code)) {
        return PhysicalKey::of_character(*ch);
    }
    // A position in none of the tables, such as a media key, gives a default-constructed key.
    return {};
}

}  // namespace

// Num Lock goes along as its own argument because the lookup ignores it: keypad 7 arrives as the
// keypad's Home in both states, and the shared function gets what it needs to tell them apart.
KeyDownResult key_for_keydown(int sdl_scancode, int sdl_keymod) {
    return key_for_physical_keydown(physical_key(sdl_scancode), modifiers(sdl_keymod),
                                    (sdl_keymod & KMOD_NUM) != 0);
}

// Calls the overload that takes a PhysicalKey and Modifiers, not itself.
bool is_fullscreen_toggle(int sdl_scancode, int sdl_keymod) {
    return is_fullscreen_toggle(physical_key(sdl_scancode), modifiers(sdl_keymod));
}

}  // namespace tw
