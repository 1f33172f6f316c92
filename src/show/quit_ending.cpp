#include "show/quit_ending.h"

#include <cmath>
#include <cstdint>

namespace tw {

int ending_number(float r) {
    // Formed in double, as the PC's coprocessor forms it in extended
    // precision: the largest r the generator gives, 1 - 2^-24, makes 16 r + 1
    // = 17 - 2^-20, which a single rounds (to even) up to 17.
    return static_cast<int>(std::floor(16.0 * static_cast<double>(r) + 1.0));
}

void quit_ending(Machine& m) {
    m.set_text_mode();
    const auto k = static_cast<std::int16_t>(ending_number(m.random_unit()));
    m.print_line(kEndingTexts[k - 1]);
    m.end_program();
}

}  // namespace tw
