// The music strings of play_music, turned into tones.
#pragma once

#include <string_view>
#include <vector>

namespace tw {

// One note or rest: the tone sounds for sound_s, then silence_s of quiet.
// freq_hz 0 is a rest (sound_s is then 0).
struct Tone {
    double freq_hz = 0;
    double sound_s = 0;
    double silence_s = 0;
};

// What a music string can change, kept from one play_music call to the next.
struct MusicState {
    enum class Style { normal, legato, staccato };
    int octave = 4;
    int tempo = 120;  // quarter notes a minute
    int length = 4;   // 4 = a quarter note
    Style style = Style::normal;
    bool background = false;
};

// Parses a music string; a malformed one is "Illegal function call".
std::vector<Tone> parse_music(std::string_view text, MusicState& state);

// Equal-tempered frequency of note number n (1-84, 1 = C of octave 0;
// octave 6 C is 4186 Hz).
double note_frequency_hz(int note_number);

}  // namespace tw
