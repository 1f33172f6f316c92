/*
 * Checks the parser that turns a music string into tones, and the pitch of each note number. A
 * tone has a frequency, a sounding time and a silent time, and the two times add up to the note's
 * full length. Octave, length, tempo, style and the background flag live in a MusicState that the
 * caller passes in, so one string carries on where the last one stopped. The table cases each
 * start from a fresh state: octave 4, quarter notes, tempo 120, normal style.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/music.h"

namespace tw {
namespace {

// Equal-tempered pitches in this numbering: octave 4 sits two octaves above
// the usual concert octave 4 (its A is 1760 Hz).
constexpr double kC0 = 65.406;
// An octave doubles the pitch, so this is four times kC0. The constants are rounded to three
// decimals, which stays within the 0.002 Hz the parser tests allow.
constexpr double kC2 = 261.626;
constexpr double kC3 = 523.251;
constexpr double kB3 = 987.767;
constexpr double kC4 = 1046.502;
constexpr double kCs4 = 1108.731;
constexpr double kD4 = 1174.659;
constexpr double kE4 = 1318.510;
constexpr double kF4 = 1396.913;
constexpr double kAs4 = 1864.655;
constexpr double kC5 = 2093.005;
constexpr double kC6 = 4186.009;
constexpr double kB6 = 7902.133;

struct ParseCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    std::string text;
    std::vector<Tone> tones;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case as its music string.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseMusic : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseMusic, GivesTones) {
    MusicState state;
    const std::vector<Tone> tones = parse_music(GetParam().text, state);
    const std::vector<Tone>& expected = GetParam().tones;
    // Stops here on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(tones.size(), expected.size());
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE("tone " + std::to_string(i));
        EXPECT_NEAR(tones[i].freq_hz, expected[i].freq_hz, 0.002);
        EXPECT_NEAR(tones[i].sound_s, expected[i].sound_s, 1e-9);
        EXPECT_NEAR(tones[i].silence_s, expected[i].silence_s, 1e-9);
    }
}

// At tempo 120 a quarter note lasts 0.5 s: 7/8 sounding, 1/8 silent.
const Tone kQuarterC4{kC4, 0.4375, 0.0625};

// A note lasts 60 / tempo * 4 / length seconds, and each dot multiplies that by 1.5: "c4.." lasts
// 0.5 * 2.25 = 1.125 s, split 7/8 to 1/8 into 0.984375 and 0.140625. Legato sounds for the whole
// time, staccato for 3/4 of it. At tempo 32 a whole note is 7.5 s and four dots would make it
// 37.97 s, so it is held to 30. Sharps and flats may cross into the next octave, while < and >
// stop at octaves 0 and 6.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseMusic,
    testing::Values(
        ParseCase{"Tune",
                  "c4d4e4",
                  {{kC4, 0.4375, 0.0625}, {kD4, 0.4375, 0.0625}, {kE4, 0.4375, 0.0625}}},
        ParseCase{"DefaultLengthAndCase",
                  "CdE",
                  {{kC4, 0.4375, 0.0625}, {kD4, 0.4375, 0.0625}, {kE4, 0.4375, 0.0625}}},
        ParseCase{"Spaces", "  c 4  d4 ", {kQuarterC4, {kD4, 0.4375, 0.0625}}},
        ParseCase{"Semicolons", "t120;c;", {kQuarterC4}}, ParseCase{"Empty", "", {}},
        ParseCase{"Eighth", "c8", {{kC4, 0.21875, 0.03125}}},
        ParseCase{"Half", "c2", {{kC4, 0.875, 0.125}}},
        ParseCase{"Whole", "c1", {{kC4, 1.75, 0.25}}},
        ParseCase{"SixtyFourth", "c64", {{kC4, 0.02734375, 0.00390625}}},
        ParseCase{"Dot", "c4.", {{kC4, 0.65625, 0.09375}}},
        ParseCase{"TwoDots", "c4..", {{kC4, 0.984375, 0.140625}}},
        ParseCase{"DotWithoutLength", "c.", {{kC4, 0.65625, 0.09375}}},
        ParseCase{"SharpHash", "c#", {{kCs4, 0.4375, 0.0625}}},
        ParseCase{"SharpPlus", "c+", {{kCs4, 0.4375, 0.0625}}},
        ParseCase{"Flat", "d-", {{kCs4, 0.4375, 0.0625}}},
        ParseCase{"ESharpIsF", "e#", {{kF4, 0.4375, 0.0625}}},
        ParseCase{"BFlat", "b-", {{kAs4, 0.4375, 0.0625}}},
        ParseCase{"CFlatIsBelow", "c-", {{kB3, 0.4375, 0.0625}}},
        ParseCase{"BSharpIsAbove", "b#", {{kC5, 0.4375, 0.0625}}},
        ParseCase{"SharpWithLengthAndDot", "c#8.", {{kCs4, 0.328125, 0.046875}}},
        ParseCase{"Octave2", "o2c", {{kC2, 0.4375, 0.0625}}},
        ParseCase{"Octave0", "o0c", {{kC0, 0.4375, 0.0625}}},
        ParseCase{"Octave6", "o6c o6b", {{kC6, 0.4375, 0.0625}, {kB6, 0.4375, 0.0625}}},
        ParseCase{"DownUp", "o3c>c<<c", {{kC3, 0.4375, 0.0625}, kQuarterC4, {kC2, 0.4375, 0.0625}}},
        ParseCase{"UpStopsAt6", "o6>c", {{kC6, 0.4375, 0.0625}}},
        ParseCase{"DownStopsAt0", "o0<c", {{kC0, 0.4375, 0.0625}}},
        ParseCase{"LengthCommand", "l8cd", {{kC4, 0.21875, 0.03125}, {kD4, 0.21875, 0.03125}}},
        ParseCase{"NoteLengthIsOneOff", "l8c4d", {kQuarterC4, {kD4, 0.21875, 0.03125}}},
        ParseCase{"SlowTempo", "t60c", {{kC4, 0.875, 0.125}}},
        ParseCase{"SlowestTempo", "t32c", {{kC4, 1.640625, 0.234375}}},
        ParseCase{"FastestTempo", "t255c", {{kC4, 0.875 * 60 / 255, 0.125 * 60 / 255}}},
        ParseCase{"Pause", "p4", {{0, 0, 0.5}}}, ParseCase{"PauseDotted", "p8.", {{0, 0, 0.375}}},
        ParseCase{"PauseIgnoresStyle", "msp2", {{0, 0, 1.0}}},
        ParseCase{
            "NoteNumber", "n1n49n84", {{kC0, 0.4375, 0.0625}, kQuarterC4, {kB6, 0.4375, 0.0625}}},
        ParseCase{"NoteNumberIgnoresOctave", "o1n49", {kQuarterC4}},
        ParseCase{"NoteNumberUsesLength", "l2n49.", {{kC4, 1.3125, 0.1875}}},
        ParseCase{"NoteZeroRests", "l2n0", {{0, 0, 1.0}}},
        ParseCase{"Legato", "mlc", {{kC4, 0.5, 0}}},
        ParseCase{"Staccato", "msc", {{kC4, 0.375, 0.125}}},
        ParseCase{"BackToNormal", "ms mn c", {kQuarterC4}},
        ParseCase{"ModesDoNotSound", "mb mf mn", {}},
        // Dots stop adding at the longest note, 30 s.
        ParseCase{"SixtyDots", "c4" + std::string(60, '.'), {{kC4, 26.25, 3.75}}},
        ParseCase{"DottedWholeAtSlowestTempo", "t32 mlc1....", {{kC4, 30, 0}}},
        ParseCase{"DottedPause", "p1" + std::string(60, '.'), {{0, 0, 30}}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(ParseMusicState, PersistsBetweenCalls) {
    MusicState state;
    EXPECT_TRUE(parse_music("o2 l8 t60 ms", state).empty());
    EXPECT_EQ(state.octave, 2);
    EXPECT_EQ(state.length, 8);
    EXPECT_EQ(state.tempo, 60);
    EXPECT_EQ(state.style, MusicState::Style::staccato);

    // An eighth at tempo 60 is 0.5 s, which staccato splits into 0.375 and 0.125, so this one note
    // shows all four kept settings.
    const std::vector<Tone> tones = parse_music("c", state);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].freq_hz, kC2, 0.002);
    EXPECT_DOUBLE_EQ(tones[0].sound_s, 0.375);
    EXPECT_DOUBLE_EQ(tones[0].silence_s, 0.125);

    // Two steps up from the kept octave 2; from the default 4 they would have reached 6.
    parse_music(">>", state);
    EXPECT_EQ(state.octave, 4);
}

TEST(ParseMusicState, BackgroundFlag) {
    MusicState state;
    EXPECT_FALSE(state.background);
    EXPECT_EQ(parse_music("MB c", state).size(), 1u);
    EXPECT_TRUE(state.background);
    parse_music("mf", state);
    EXPECT_FALSE(state.background);
}

TEST(ParseMusicState, MalformedStringChangesNothing) {
    MusicState state;
    // The bad x follows three good commands, so a parser that stored settings as it went would
    // leave octave 2, length 8 and the flag behind.
    EXPECT_THROW(parse_music("o2 l8 mb x", state), RunTimeError);
    EXPECT_EQ(state.octave, 4);
    EXPECT_EQ(state.length, 4);
    EXPECT_FALSE(state.background);
}

class MalformedMusic : public testing::TestWithParam<std::string> {};

TEST_P(MalformedMusic, IsIllegalFunctionCall) {
    MusicState state;
    try {
        parse_music(GetParam(), state);
        FAIL() << "no error for \"" << GetParam() << '"';
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.code(), ErrorCode::illegal_function_call);
        EXPECT_EQ(error.site(), ErrorSite::play_music);
    }
}

// Besides unknown letters and stray signs, these go just outside the ranges: length 1 to 64,
// octave 0 to 6, tempo 32 to 255, note number 0 to 84. "o0c-" and "o6b#" would be notes 0 and 85.
// The long run of digits is too big for 32 bits and must not wrap round to a valid length.
INSTANTIATE_TEST_SUITE_P(Table, MalformedMusic,
                         testing::Values("h", "x", "c4,", "#", ".", "4", "c0", "c65",
                                         "c99999999999", "o", "o7", "l", "l0", "l65", "t", "t31",
                                         "t256", "p", "p0", "p65", "n", "n85", "m", "mx", "o0c-",
                                         "o6b#", "c4 q"));

TEST(NoteFrequency, AnchoredOnOctave6) {
    // Octave o's C is note 12 o + 1.
    EXPECT_EQ(std::lround(note_frequency_hz(73)), 4186);
    // Two half steps above note 73: 4186.009 * 2^(2/12) is 4698.64, which rounds to 4699.
    EXPECT_EQ(std::lround(note_frequency_hz(75)), 4699);
    EXPECT_EQ(std::lround(note_frequency_hz(77)), 5274);
    EXPECT_NEAR(note_frequency_hz(49), 4186.009 / 4, 0.001);
    // 49 + 9 is the A of octave 4. Its pitch is a whole number, so it is held to a far tighter
    // tolerance than the rounded constants around it.
    EXPECT_NEAR(note_frequency_hz(58), 1760.0, 1e-9);
    EXPECT_NEAR(note_frequency_hz(1), 4186.009 / 64, 0.0001);
}

TEST(NoteFrequency, EqualTempered) {
    // Ends at 83 because n + 1 must not pass 84, the highest note.
    for (int n = 1; n < 84; ++n) {
        EXPECT_NEAR(note_frequency_hz(n + 1) / note_frequency_hz(n), std::exp2(1.0 / 12), 1e-12)
            << "note " << n;
    }
}

}  // namespace
}  // namespace tw
