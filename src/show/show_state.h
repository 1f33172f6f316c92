// What the acts share beside the machine, which holds all of the PC's state:
// the access phrase and flag, the finale's password, the palette snapshot and
// the message lines. The program makes one and applies its settings to it
// (settings.h); the main sequence (show.h) hands it to the acts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tw {

inline constexpr const char* kDefaultAccessPhrase = "SEVEN OWLS DANCE AT NOON";
inline constexpr const char* kDefaultFinalePassword = "PoNdLiLyHeRoNwAtErFoX";

struct ShowState {
    // Compared whole with the command line; a setting, so the environment may
    // replace it (THORNWHISTLE_ACCESS_PHRASE).
    std::string access_phrase = kDefaultAccessPhrase;
    std::int16_t access_flag = 0;
    // The "secret password" the finale shows; a setting like the access
    // phrase (THORNWHISTLE_FINALE_PASSWORD).
    std::string finale_password = kDefaultFinalePassword;
    // R, G, B of DAC entries 0-255, captured once after the title's ramps.
    std::array<std::int16_t, 768> palette_snapshot{};
    std::array<std::string, 3> message_lines;
};

}  // namespace tw
