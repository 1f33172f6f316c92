#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "frontends/terminal/terminal_keys.h"
#include "key_texts.h"

namespace tw {
namespace {

using test::ch;
using test::ext;
using test::show;

// One step of input: the bytes of one read, or nullopt for the wait after a
// read running out with nothing more arriving.
using Step = std::optional<std::string>;
const Step kWait = std::nullopt;

struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<KeyText> keys;
};

std::vector<KeyText> decode(const std::vector<Step>& steps) {
    TerminalKeyDecoder decoder;
    std::vector<KeyText> keys;
    for (const Step& step : steps) {
        if (step) {
            decoder.feed(*step, keys);
        } else {
            decoder.flush(keys);
        }
    }
    return keys;
}

const std::vector<Case> kCases = {
    // The show's keys, as tmux 3.3a sends them.
    {"Ctrl+F1", {"\x1b[1;5P"}, {ext(94)}},
    {"Shift+F12", {"\x1b[24;2~"}, {ext(136)}},
    {"Alt+F1", {"\x1b[1;3P"}, {ext(104)}},
    {"Ctrl+Left", {"\x1b[1;5D"}, {ext(115)}},
    {"Ctrl+End", {"\x1b[1;5F"}, {ext(117)}},
    {"F7", {"\x1b[18~"}, {ext(65)}},
    {"Shift+F1", {"\x1b[1;2P"}, {ext(84)}},
    {"Alt+2",
     {"\x1b"
      "2"},
     {ext(121)}},
    {"Alt+7",
     {"\x1b"
      "7"},
     {ext(126)}},
    // Function keys in their other forms.
    {"F1 SS3", {"\x1bOP"}, {ext(59)}},
    {"F4 SS3", {"\x1bOS"}, {ext(62)}},
    {"F1 VT220", {"\x1b[11~"}, {ext(59)}},
    {"F1 Linux console", {"\x1b[[A"}, {ext(59)}},
    {"F5 Linux console", {"\x1b[[E"}, {ext(63)}},
    {"F5", {"\x1b[15~"}, {ext(63)}},
    {"F10", {"\x1b[21~"}, {ext(68)}},
    {"F11", {"\x1b[23~"}, {ext(133)}},
    {"F12", {"\x1b[24~"}, {ext(134)}},
    {"Ctrl+F5", {"\x1b[15;5~"}, {ext(98)}},
    {"Shift+F10", {"\x1b[21;2~"}, {ext(93)}},
    {"Alt+F12", {"\x1b[24;3~"}, {ext(140)}},
    {"Shift+F1 old xterm SS3", {"\x1bO2P"}, {ext(84)}},
    {"Ctrl+Alt+F1: Alt wins", {"\x1b[1;7P"}, {ext(104)}},
    {"Meta+F1 as Alt", {"\x1b[1;9P"}, {ext(104)}},
    // Cursor and editing keys.
    {"Up", {"\x1b[A"}, {ext(72)}},
    {"Down SS3", {"\x1bOB"}, {ext(80)}},
    {"Right", {"\x1b[C"}, {ext(77)}},
    {"Left SS3", {"\x1bOD"}, {ext(75)}},
    {"Home CSI", {"\x1b[H"}, {ext(71)}},
    {"Home SS3", {"\x1bOH"}, {ext(71)}},
    {"Home VT220", {"\x1b[1~"}, {ext(71)}},
    {"Home rxvt", {"\x1b[7~"}, {ext(71)}},
    {"End CSI", {"\x1b[F"}, {ext(79)}},
    {"End SS3", {"\x1bOF"}, {ext(79)}},
    {"End VT220", {"\x1b[4~"}, {ext(79)}},
    {"End rxvt", {"\x1b[8~"}, {ext(79)}},
    {"Ctrl+End VT220", {"\x1b[4;5~"}, {ext(117)}},
    {"Ins", {"\x1b[2~"}, {ext(82)}},
    {"Del", {"\x1b[3~"}, {ext(83)}},
    {"PgUp", {"\x1b[5~"}, {ext(73)}},
    {"PgDn", {"\x1b[6~"}, {ext(81)}},
    {"Ctrl+Del", {"\x1b[3;5~"}, {ext(147)}},
    {"Ctrl+Home", {"\x1b[1;5H"}, {ext(119)}},
    {"Alt+Up", {"\x1b[1;3A"}, {ext(152)}},
    {"Shift+Left keeps Left", {"\x1b[1;2D"}, {ext(75)}},
    {"Ctrl+Left rxvt", {"\x1bOd"}, {ext(115)}},
    {"Ctrl+End rxvt", {"\x1b[8^"}, {ext(117)}},
    {"Shift+Tab", {"\x1b[Z"}, {ext(15)}},
    // Characters and control characters.
    {"letters", {"aZ"}, {ch('a'), ch('Z')}},
    {"Enter", {"\r"}, {ch('\r')}},
    {"Ctrl+Enter", {"\n"}, {ch('\n')}},
    {"Tab", {"\t"}, {ch('\t')}},
    {"Backspace as DEL", {"\x7f"}, {ch('\b')}},
    {"Backspace as BS", {"\b"}, {ch('\b')}},
    {"Ctrl+A", {"\x01"}, {ch('\x01')}},
    {"Ctrl+Space is Ctrl+2", {std::string(1, '\0')}, {ext(3)}},
    {"keypad Enter", {"\x1bOM"}, {ch('\r')}},
    {"keypad 5", {"\x1bOu"}, {ch('5')}},
    // Alt with a character.
    {"Alt+a",
     {"\x1b"
      "a"},
     {ext(30)}},
    {"Alt+A is Alt+a",
     {"\x1b"
      "A"},
     {ext(30)}},
    {"Alt+0",
     {"\x1b"
      "0"},
     {ext(129)}},
    {"Alt+Enter", {"\x1b\r"}, {ext(28)}},
    {"Alt+Backspace", {"\x1b\x7f"}, {ext(14)}},
    {"Alt+Ctrl+a is Alt+a", {"\x1b\x01"}, {ext(30)}},
    {"Alt with a character the PC has no Alt code for", {"\x1b;x"}, {ch('x')}},
    // UTF-8 into code page 437.
    {"e acute", {"\xc3\xa9"}, {ch('\x82')}},
    {"pound sign", {"\xc2\xa3"}, {ch('\x9c')}},
    {"full block, three bytes", {"\xe2\x96\x88"}, {ch('\xdb')}},
    {"no code page 437 form",
     {"\xe2\x82\xac"
      "a"},
     {ch('a')}},
    {"stray continuation byte",
     {"\xa9"
      "a"},
     {ch('a')}},
    {"broken sequence",
     {"\xc3"
      "a"},
     {ch('a')}},
    // Newer keyboard reports.
    {"CSI u Ctrl+a", {"\x1b[97;5u"}, {ch('\x01')}},
    {"CSI u Escape", {"\x1b[27u"}, {ch('\x1b')}},
    {"modifyOtherKeys Alt+2", {"\x1b[27;3;50~"}, {ext(121)}},
    // Several keys in one read; sequences without a key are skipped.
    {"run of keys",
     {"ab\x1b[A\x1b"
      "7\r"},
     {ch('a'), ch('b'), ext(72), ext(126), ch('\r')}},
    {"focus report and unknown key", {"\x1b[I\x1b[99~x"}, {ch('x')}},
    {"control byte inside a CSI", {"\x1b[1\x01"}, {ch('\x01')}},
    {"ESC ESC then a key", {"\x1b\x1b[A"}, {ch('\x1b'), ext(72)}},
    // Reads cut in the middle of a key, and the wait for a lone ESC.
    {"lone ESC waits", {"\x1b"}, {}},
    {"lone ESC after the wait", {"\x1b", kWait}, {ch('\x1b')}},
    {"ESC, wait, 2 is Escape then 2", {"\x1b", kWait, "2"}, {ch('\x1b'), ch('2')}},
    {"ESC 2 in one read is Alt+2",
     {"\x1b"
      "2"},
     {ext(121)}},
    {"ESC then 2 before the wait is Alt+2", {"\x1b", "2"}, {ext(121)}},
    {"CSI split in three", {"\x1b[", "1;5", "P"}, {ext(94)}},
    {"CSI split, wait, is dropped", {"\x1b[1;", kWait, "x"}, {ch('x')}},
    {"ESC O, wait, is Alt+O", {"\x1bO", kWait}, {ext(24)}},
    {"UTF-8 split", {"\xe2", "\x96", "\x88"}, {ch('\xdb')}},
    {"UTF-8 cut by the wait", {"\xe2\x96", kWait, "a"}, {ch('a')}},
    {"wait with nothing held", {kWait, "a", kWait}, {ch('a')}},
};

// Test listings and failures name the case and the keys it expects, not
// the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what << " -> " << show(c.keys);
}

class TerminalKeyTable : public testing::TestWithParam<Case> {};

TEST_P(TerminalKeyTable, DecodesToKeyTexts) {
    const Case& c = GetParam();
    EXPECT_EQ(show(decode(c.steps)), show(c.keys)) << c.what;
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.what; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
    }
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Sequences, TerminalKeyTable, testing::ValuesIn(kCases), case_name);

TEST(TerminalKeyDecoder, PendingOnlyWhileASequenceIsCut) {
    TerminalKeyDecoder decoder;
    std::vector<KeyText> keys;
    decoder.feed("a\x1b[24;", keys);
    EXPECT_TRUE(decoder.pending());
    decoder.feed("2~", keys);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(show(keys), show({ch('a'), ext(136)}));
}

TEST(TerminalKeyDecoder, EndlessSequenceIsDroppedAndDecodingGoesOn) {
    TerminalKeyDecoder decoder;
    std::vector<KeyText> keys;
    decoder.feed("\x1b[" + std::string(100, '1'), keys);
    decoder.feed(
        "\x1b"
        "2",
        keys);
    EXPECT_FALSE(decoder.pending());
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(show({keys.back()}), show({ext(121)}));
}

// Alt with a digit as xterm as shipped sends it through tmux or GNU screen
// (captured with cat -v inside tmux inside xterm): the character with the
// eighth bit set, in UTF-8. Read as Alt+digit only when asked, and only
// those ten.
TEST(TerminalKeyDecoder, EighthBitAltDigitsOnlyWhenAsked) {
    const auto decode_with = [](bool eighth_bit, std::string_view bytes) {
        TerminalKeyDecoder decoder(eighth_bit);
        std::vector<KeyText> keys;
        decoder.feed(bytes, keys);
        return show(keys);
    };
    // Alt+0 is 129, Alt+1 to Alt+9 are 120 to 128.
    EXPECT_EQ(decode_with(true, "\xc2\xb0\xc2\xb2\xc2\xb7\xc2\xb9"),
              show({ext(129), ext(121), ext(126), ext(128)}));
    // Cut between its two bytes, as a read may be.
    TerminalKeyDecoder decoder(true);
    std::vector<KeyText> keys;
    decoder.feed("\xc2", keys);
    decoder.feed("\xb7", keys);
    EXPECT_EQ(show(keys), show({ext(126)}));
    // Their neighbours stay characters (U+00AF has no code page 437 form),
    // and so do the ten without it.
    EXPECT_EQ(decode_with(true, "\xc2\xaf\xc2\xba\xc2\xabx"),
              show({ch('\xa7'), ch('\xae'), ch('x')}));
    EXPECT_EQ(decode_with(false, "\xc2\xb0\xc2\xb2\xc2\xb7"),
              show({ch('\xf8'), ch('\xfd'), ch('\xfa')}));
}

}  // namespace
}  // namespace tw
