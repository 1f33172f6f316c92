#include "frontends/terminal/terminal_keys.h"

#include <array>
#include <cstdint>
#include <optional>

#include "system/utf8.h"

namespace tw {
namespace {

constexpr char kEsc = '\x1b';
// Longer than any key sequence a terminal sends; a run of bytes this long
// without a final byte is garbage and is dropped.
constexpr std::size_t kLongestSequence = 32;

// The xterm modifier parameter is 1 plus a bit mask: 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta (taken as Alt, the PC has no Meta).
Modifiers modifiers_from_parameter(int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    return Modifiers{
        .shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & (2 | 8)) != 0};
}

// "CSI n ~" keys (xterm, VT220, rxvt, the Linux console).
std::optional<SpecialKey> tilde_key(int n) {
    switch (n) {
        case 1:
            return SpecialKey::home;
        case 2:
            return SpecialKey::ins;
        case 3:
            return SpecialKey::del;
        case 4:
            return SpecialKey::end;
        case 5:
            return SpecialKey::pgup;
        case 6:
            return SpecialKey::pgdn;
        case 7:
            return SpecialKey::home;  // rxvt
        case 8:
            return SpecialKey::end;  // rxvt
        case 11:
            return SpecialKey::f1;
        case 12:
            return SpecialKey::f2;
        case 13:
            return SpecialKey::f3;
        case 14:
            return SpecialKey::f4;
        case 15:
            return SpecialKey::f5;
        case 17:
            return SpecialKey::f6;
        case 18:
            return SpecialKey::f7;
        case 19:
            return SpecialKey::f8;
        case 20:
            return SpecialKey::f9;
        case 21:
            return SpecialKey::f10;
        case 23:
            return SpecialKey::f11;
        case 24:
            return SpecialKey::f12;
        default:
            return std::nullopt;
    }
}

// The letter finals shared by CSI and SS3 forms.
std::optional<SpecialKey> letter_key(char final) {
    switch (final) {
        case 'A':
            return SpecialKey::up;
        case 'B':
            return SpecialKey::down;
        case 'C':
            return SpecialKey::right;
        case 'D':
            return SpecialKey::left;
        case 'F':
            return SpecialKey::end;
        case 'H':
            return SpecialKey::home;
        case 'P':
            return SpecialKey::f1;
        case 'Q':
            return SpecialKey::f2;
        case 'R':
            return SpecialKey::f3;
        case 'S':
            return SpecialKey::f4;
        default:
            return std::nullopt;
    }
}

// rxvt sends Shift+arrow as CSI a-d and Ctrl+arrow as SS3 a-d.
std::optional<SpecialKey> rxvt_arrow(char final) {
    if (final >= 'a' && final <= 'd') {
        return letter_key(static_cast<char>(final - 'a' + 'A'));
    }
    return std::nullopt;
}

void push(std::vector<KeyText>& keys, KeyText key) {
    if (!key.empty()) {
        keys.push_back(std::move(key));
    }
}

// A key of one character code as a terminal sends it: control characters are
// Ctrl with their letter, DEL is Backspace.
KeyText key_for_byte(unsigned char b, bool alt) {
    const Modifiers plain{.alt = alt};
    switch (b) {
        case '\r':
            return special_key_text(SpecialKey::enter, plain);
        case '\n':
            return special_key_text(SpecialKey::enter, {.ctrl = true, .alt = alt});
        case '\t':
            return special_key_text(SpecialKey::tab, plain);
        case 0x08:
        case 0x7F:
            return special_key_text(SpecialKey::backspace, plain);
        case 0x00:
            return char_key_text('2', {.ctrl = true, .alt = alt});
        case 0x1C:
            return char_key_text('\\', {.ctrl = true, .alt = alt});
        case 0x1D:
            return char_key_text(']', {.ctrl = true, .alt = alt});
        case 0x1E:
            return char_key_text('6', {.ctrl = true, .alt = alt});
        case 0x1F:
            return char_key_text('-', {.ctrl = true, .alt = alt});
        default:
            break;
    }
    if (b >= 0x01 && b <= 0x1A) {
        return char_key_text(static_cast<char>('a' + b - 1), {.ctrl = true, .alt = alt});
    }
    if (b >= 0x20 && b < 0x7F) {
        return char_key_text(static_cast<char>(b), plain);
    }
    return {};
}

// A character key that a CSI u or CSI 27;m;c~ sequence reports by its code.
KeyText key_for_code_point(long cp, Modifiers mods) {
    switch (cp) {
        case 9:
            return special_key_text(SpecialKey::tab, mods);
        case 13:
            return special_key_text(SpecialKey::enter, mods);
        case 27:
            return special_key_text(SpecialKey::esc, mods);
        case 127:
        case 8:
            return special_key_text(SpecialKey::backspace, mods);
        default:
            break;
    }
    if (cp >= 0x20 && cp < 0x7F) {
        return char_key_text(static_cast<char>(cp), mods);
    }
    if (cp >= 0x80 && cp <= 0x10FFFF && !mods.alt && !mods.ctrl) {
        if (const auto code = cp437_from_unicode(static_cast<char32_t>(cp))) {
            return char_key(*code);
        }
    }
    return {};
}

struct Csi {
    std::array<long, 4> params{};  // missing parameters are 0
    std::size_t count = 0;
    char final = 0;
    std::size_t length = 0;  // bytes from the ESC to the final byte, included
};

enum class CsiParse { complete, incomplete, malformed };

// Parses "ESC [ params final" from the front of `bytes`; sub-parameters
// after ':' (kitty's keyboard protocol) are skipped.
CsiParse parse_csi(std::string_view bytes, Csi& csi) {
    bool in_sub_parameter = false;
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= '0' && b <= '9') {
            if (csi.count == 0) {
                csi.count = 1;
            }
            if (!in_sub_parameter && csi.count <= csi.params.size()) {
                long& p = csi.params[csi.count - 1];
                p = p < 1000000 ? p * 10 + (b - '0') : p;
            }
        } else if (b == ';') {
            csi.count = (csi.count == 0 ? 1 : csi.count) + 1;
            in_sub_parameter = false;
        } else if (b == ':') {
            in_sub_parameter = true;
        } else if (b >= 0x20 && b <= 0x3F) {
            // Private markers and intermediates: no key sequence uses them.
        } else if (b >= 0x40 && b <= 0x7E) {
            csi.final = static_cast<char>(b);
            csi.length = i + 1;
            return CsiParse::complete;
        } else {
            csi.length = i;
            return CsiParse::malformed;
        }
    }
    return bytes.size() >= kLongestSequence ? CsiParse::malformed : CsiParse::incomplete;
}

KeyText csi_key(const Csi& csi) {
    const long first = csi.params[0];
    const Modifiers mods = modifiers_from_parameter(static_cast<int>(csi.params[1]));
    switch (csi.final) {
        case '~':
            if (first == 27) {  // xterm modifyOtherKeys: CSI 27 ; m ; code ~
                return key_for_code_point(csi.params[2], mods);
            }
            if (const auto key = tilde_key(static_cast<int>(first))) {
                return special_key_text(*key, mods);
            }
            return {};
        case '^':  // rxvt: Ctrl, $ Shift, @ both
        case '$':
        case '@':
            if (const auto key = tilde_key(static_cast<int>(first))) {
                return special_key_text(*key,
                                        {.shift = csi.final != '^', .ctrl = csi.final != '$'});
            }
            return {};
        case 'Z':
            return special_key_text(SpecialKey::tab, {.shift = true});
        case 'u':
            return key_for_code_point(first, mods);
        default:
            break;
    }
    if (const auto key = letter_key(csi.final)) {
        return special_key_text(*key, mods);
    }
    if (const auto key = rxvt_arrow(csi.final)) {
        return special_key_text(*key, {.shift = true});
    }
    return {};
}

// The SS3 finals of the application keypad: j-y are * + , - . / 0-9.
KeyText keypad_key(char final) {
    if (final == 'M') {
        return special_key_text(SpecialKey::enter, {});
    }
    if (final == 'X') {
        return char_key('=');
    }
    if (final >= 'j' && final <= 'y') {
        return char_key(static_cast<std::uint8_t>(final - 'j' + '*'));
    }
    return {};
}

}  // namespace

void TerminalKeyDecoder::feed(std::string_view bytes, std::vector<KeyText>& keys) {
    held_.append(bytes);
    std::size_t pos = 0;
    while (pos < held_.size()) {
        const std::size_t used = decode_one(std::string_view(held_).substr(pos), keys);
        if (used == 0) {
            break;
        }
        pos += used;
    }
    held_.erase(0, pos);
}

void TerminalKeyDecoder::flush(std::vector<KeyText>& keys) {
    if (held_.size() == 1 && held_[0] == kEsc) {
        push(keys, special_key_text(SpecialKey::esc, {}));
    } else if (held_.size() == 2 && held_[0] == kEsc) {
        // ESC [ and ESC O that no sequence followed: Alt with the character.
        push(keys, key_for_byte(static_cast<unsigned char>(held_[1]), true));
    }
    held_.clear();
}

std::size_t TerminalKeyDecoder::decode_one(std::string_view bytes,
                                           std::vector<KeyText>& keys) const {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 >= 0x80) {
        const Utf8Sequence sequence = read_utf8(bytes);
        if (sequence.status == Utf8Status::truncated) {
            return 0;
        }
        // Bytes that are not UTF-8 are dropped.
        const char32_t cp = sequence.code_point;
        if (sequence.status == Utf8Status::valid && eighth_bit_alt_digits_ && cp >= 0xB0 &&
            cp <= 0xB9) {
            push(keys, char_key_text(static_cast<char>('0' + (cp - 0xB0)), {.alt = true}));
        } else if (sequence.status == Utf8Status::valid) {
            if (const auto code = cp437_from_unicode(cp)) {
                push(keys, char_key(*code));
            }
        }
        return sequence.length;
    }
    if (b0 != kEsc) {
        push(keys, key_for_byte(b0, false));
        return 1;
    }
    if (bytes.size() < 2) {
        return 0;
    }
    const char b1 = bytes[1];
    if (b1 == '[') {
        if (bytes.size() >= 3 && bytes[2] == '[') {  // Linux console F1-F5: ESC [ [ A-E
            if (bytes.size() < 4) {
                return 0;
            }
            if (bytes[3] >= 'A' && bytes[3] <= 'E') {
                constexpr std::array<SpecialKey, 5> kConsoleF{
                    SpecialKey::f1, SpecialKey::f2, SpecialKey::f3, SpecialKey::f4, SpecialKey::f5};
                push(keys, special_key_text(kConsoleF[bytes[3] - 'A'], {}));
            }
            return 4;
        }
        Csi csi;
        switch (parse_csi(bytes, csi)) {
            case CsiParse::incomplete:
                return 0;
            case CsiParse::malformed:
                return csi.length > 0 ? csi.length : bytes.size();
            case CsiParse::complete:
                push(keys, csi_key(csi));
                return csi.length;
        }
    }
    if (b1 == 'O') {
        // SS3, optionally with a modifier digit as old xterms send it.
        std::size_t i = 2;
        int modifier = 1;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
            modifier = bytes[i] - '0';
            ++i;
        }
        if (i >= bytes.size()) {
            return 0;
        }
        const char final = bytes[i];
        if (final < 0x40 || final > 0x7E) {
            push(keys, key_for_byte('O', true));  // Alt+O before something else
            return 2;
        }
        if (const auto key = letter_key(final)) {
            push(keys, special_key_text(*key, modifiers_from_parameter(modifier)));
        } else if (const auto arrow = rxvt_arrow(final)) {
            push(keys, special_key_text(*arrow, {.ctrl = true}));
        } else {
            push(keys, keypad_key(final));
        }
        return i + 1;
    }
    if (b1 == kEsc) {
        // ESC ESC: the first is the Escape key; the second starts afresh.
        push(keys, special_key_text(SpecialKey::esc, {}));
        return 1;
    }
    const auto b1u = static_cast<unsigned char>(b1);
    if (b1u >= 0x80) {
        // Alt with a character beyond ASCII: the PC has no such key.
        const Utf8Sequence sequence = read_utf8(bytes.substr(1));
        return sequence.status == Utf8Status::truncated ? 0 : 1 + sequence.length;
    }
    push(keys, key_for_byte(b1u, true));
    return 2;
}

}  // namespace tw
