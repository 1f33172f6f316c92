// The music strings of play_music. Commands, upper or lower case, spaces and
// semicolons ignored between them:
//   A-G [#|+|-] [length] [.]...   a note of the current octave
//   N n [.]...                    note number n, 0-84 (0 = rest), current length
//   P n [.]...                    a pause of length n, 1-64
//   O n  (0-6), < and > (octave down / up), L n (1-64), T n (32-255)
//   MN, ML, MS  normal 7/8, legato 8/8, staccato 3/4 of each length sounding
//   MF, MB      foreground / background
// A length n is 1/n of a whole note; each dot multiplies it by 3/2, up to
// the longest note (kLongestNote_s).
//
// What counts as malformed ("Illegal function call"): an unknown letter, a
// missing number where one is required, a number out of its range, an M not
// followed by N, L, S, F or B, and a sharp or flat that leaves the keyboard
// (C- of octave 0, B# of octave 6). < and > stop at octave 0 and 6 without
// complaint, as on the PC. A malformed string changes no state: the notes
// are only played once the whole string has been read.
#include "platform/music.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/errors.h"

namespace tw {
namespace {

constexpr int kTopOctave = 6;
constexpr int kTopNote = 84;  // B of octave 6
// A of octave 6 is note 82; the equal-tempered scale from it puts octave 6's
// C, D and E at 4186.0, 4698.6 and 5274.0 Hz.
constexpr int kAnchorNote = 82;
constexpr double kAnchor_hz = 7040.0;
// Four whole notes at the slowest tempo: every dotted length the show's own
// strings use fits well within it, and a string of many dots stays a note of
// seconds instead of years of samples.
constexpr double kLongestNote_s = 30.0;

[[noreturn]] void malformed() {
    throw RunTimeError(ErrorCode::illegal_function_call, ErrorSite::play_music);
}

// Walks the string, skipping the blanks allowed between commands and their
// arguments.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The next command character in upper case, or '\0' at the end.
    char peek() {
        skip_blanks();
        if (pos_ >= text_.size()) {
            return '\0';
        }
        const char c = text_[pos_];
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }

    char take() {
        const char c = peek();
        if (c != '\0') {
            ++pos_;
        }
        return c;
    }

    // A decimal number if one follows. Long digit runs saturate so that
    // they land out of every range instead of overflowing.
    std::optional<int> number() {
        if (!is_digit(peek())) {
            return std::nullopt;
        }
        int value = 0;
        while (is_digit(peek())) {
            value = std::min(value * 10 + (text_[pos_] - '0'), 1'000'000);
            ++pos_;
        }
        return value;
    }

    int required(int low, int high) {
        const std::optional<int> n = number();
        if (!n || *n < low || *n > high) {
            malformed();
        }
        return *n;
    }

    int dots() {
        int count = 0;
        while (peek() == '.') {
            ++pos_;
            ++count;
        }
        return count;
    }

private:
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == ';')) {
            ++pos_;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

double sounding_fraction(MusicState::Style style) {
    switch (style) {
        case MusicState::Style::legato:
            return 1.0;
        case MusicState::Style::staccato:
            return 0.75;
        case MusicState::Style::normal:
            break;
    }
    return 0.875;
}

// A length of n lasts 1/n of a whole note, four beats of the tempo.
double length_s(const MusicState& state, int length, int dots) {
    return std::min(240.0 / state.tempo / length * std::pow(1.5, dots), kLongestNote_s);
}

Tone note_tone(const MusicState& state, int note_number, double duration_s) {
    if (note_number == 0) {
        return Tone{0, 0, duration_s};
    }
    const double sound_s = duration_s * sounding_fraction(state.style);
    return Tone{note_frequency_hz(note_number), sound_s, duration_s - sound_s};
}

int semitone_of(char letter) {
    constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    return kSemitones[letter - 'A'];
}

int accidental(Reader& in) {
    const char c = in.peek();
    if (c == '#' || c == '+') {
        in.take();
        return 1;
    }
    if (c == '-') {
        in.take();
        return -1;
    }
    return 0;
}

void read_mode(Reader& in, MusicState& state) {
    switch (in.take()) {
        case 'N':
            state.style = MusicState::Style::normal;
            break;
        case 'L':
            state.style = MusicState::Style::legato;
            break;
        case 'S':
            state.style = MusicState::Style::staccato;
            break;
        case 'F':
            state.background = false;
            break;
        case 'B':
            state.background = true;
            break;
        default:
            malformed();
    }
}

}  // namespace

double note_frequency_hz(int note_number) {
    return kAnchor_hz * std::exp2((note_number - kAnchorNote) / 12.0);
}

std::vector<Tone> parse_music(std::string_view text, MusicState& state) {
    MusicState next = state;
    std::vector<Tone> tones;
    Reader in(text);
    for (char c = in.take(); c != '\0'; c = in.take()) {
        if (c >= 'A' && c <= 'G') {
            const int note = 12 * next.octave + semitone_of(c) + accidental(in) + 1;
            if (note < 1 || note > kTopNote) {
                malformed();
            }
            const std::optional<int> length = in.number();
            if (length && (*length < 1 || *length > 64)) {
                malformed();
            }
            const double duration_s = length_s(next, length.value_or(next.length), in.dots());
            tones.push_back(note_tone(next, note, duration_s));
            continue;
        }
        switch (c) {
            case 'N': {
                const int note = in.required(0, kTopNote);
                tones.push_back(note_tone(next, note, length_s(next, next.length, in.dots())));
                break;
            }
            case 'P': {
                const int length = in.required(1, 64);
                tones.push_back(Tone{0, 0, length_s(next, length, in.dots())});
                break;
            }
            case 'O':
                next.octave = in.required(0, kTopOctave);
                break;
            case '<':
                next.octave = std::max(next.octave - 1, 0);
                break;
            case '>':
                next.octave = std::min(next.octave + 1, kTopOctave);
                break;
            case 'L':
                next.length = in.required(1, 64);
                break;
            case 'T':
                next.tempo = in.required(32, 255);
                break;
            case 'M':
                read_mode(in, next);
                break;
            default:
                malformed();
        }
    }
    state = next;
    return tones;
}

}  // namespace tw
