/*
 * Checks how key names such as "ctrl+f1", and keys combined with modifier flags, become the key
 * text a program reads: either a character or an extended code. Name parsing returns an optional
 * that is empty for an unknown name.
 */
#include <gtest/gtest.h>

#include "platform/keys.h"

namespace tw {
namespace {

TEST(KeyNames, TheShowsOwnKeysGiveTheirExtendedCodes) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"alt+2", 121},     {"ctrl+f1", 94},    {"shift+f1", 84},   {"alt+f1", 104},
        {"ctrl+left", 115}, {"ctrl+end", 117},  {"alt+7", 126},     {"f7", 65},
        {"shift+f12", 136}, {"f1", 59},         {"f10", 68},        {"f11", 133},
        {"f12", 134},       {"alt+f12", 140},   {"ctrl+f12", 138},  {"up", 72},
        {"down", 80},       {"home", 71},       {"end", 79},        {"pgup", 73},
        {"pgdn", 81},       {"ins", 82},        {"del", 83},        {"alt+1", 120},
        {"alt+0", 129},     {"alt+q", 16},      {"alt+m", 50},      {"shift+tab", 15},
        {"alt+esc", 1},     {"shift+left", 75}, {"ctrl+home", 119}, {"alt+end", 159},
    };
    for (const auto& [name, code] : cases) {
        const auto key = parse_key_name(name);
        // Asserted before the dereference below, since reading an empty optional is undefined.
        ASSERT_TRUE(key) << name;
        EXPECT_EQ(*key, extended_key(static_cast<std::uint8_t>(code))) << name;
    }
}

TEST(KeyNames, CharacterKeys) {
    // Ctrl with a letter gives its place in the alphabet, so ctrl+z is 26. Case counts for a
    // single letter but not for a name such as "Enter".
    const std::vector<std::pair<std::string, int>> cases = {
        {"a", 'a'},       {"A", 'A'},        {"7", '7'},         {"space", 32},
        {"enter", 13},    {"esc", 27},       {"tab", 9},         {"backspace", 8},
        {"code:0", 0},    {"code:255", 255}, {"ctrl+a", 1},      {"ctrl+z", 26},
        {"shift+a", 'A'}, {"shift+1", '!'},  {"ctrl+enter", 10}, {"Enter", 13},
    };
    for (const auto& [name, code] : cases) {
        const auto key = parse_key_name(name);
        ASSERT_TRUE(key) << name;
        EXPECT_EQ(*key, char_key(static_cast<std::uint8_t>(code))) << name;
    }
}

TEST(KeyNames, UnknownNamesAreRefused) {
    // "f13" and "code:256" lie one past their ranges, and "spacebar" merely begins with a known
    // name.
    for (const char* name :
         {"", "f13", "code:256", "code:x", "hyper+a", "alt+", "ctrl+f13", "spacebar"}) {
        EXPECT_FALSE(parse_key_name(name)) << name;
    }
}

TEST(KeyTexts, AltWinsOverCtrlAndCtrlOverShift) {
    // The third flag is alt; clearing it turns 104, alt+f1, into 94, ctrl+f1.
    EXPECT_EQ(special_key_text(SpecialKey::f1, {true, true, true}), extended_key(104));
    EXPECT_EQ(special_key_text(SpecialKey::f1, {true, true, false}), extended_key(94));
    EXPECT_EQ(char_key_text('2', {false, false, true}), extended_key(121));
}

}  // namespace
}  // namespace tw
