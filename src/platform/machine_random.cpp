// The machine's random generator, as the PC's run time made its numbers.
#include <cstring>

#include "platform/machine.h"

namespace tw {

float Machine::random_unit() {
    // The PC's 24-bit linear congruential generator: state * 16598013 +
    // 12820163 modulo 2^24, the state over 2^24 as the number.
    random_state_ = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(random_state_) * 16598013u + 12820163u) & 0xFFFFFF);
    return static_cast<float>(random_state_) / 16777216.0f;
}

void Machine::skip_random(std::int64_t count) {
    // The generator's step s -> a s + c composed with itself by squaring.
    constexpr std::uint64_t mask = 0xFFFFFF;
    std::uint64_t step_mul = 16598013u, step_add = 12820163u;
    std::uint64_t mul = 1, add = 0;
    for (; count > 0; count >>= 1) {
        if ((count & 1) != 0) {
            mul = (mul * step_mul) & mask;
            add = (add * step_mul + step_add) & mask;
        }
        step_add = (step_add * step_mul + step_add) & mask;
        step_mul = (step_mul * step_mul) & mask;
    }
    random_state_ = static_cast<std::uint32_t>((mul * random_state_ + add) & mask);
}

void Machine::seed_random(double x) {
    // The seed's 16 bits fold the single's two halves together, so that both
    // the whole seconds and the hundredths of a clock value change it.
    const float f = static_cast<float>(x);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    const std::uint32_t folded = ((bits >> 16) ^ bits) & 0xFFFF;
    random_state_ = (random_state_ & 0xFF) | (folded << 8);
}

}  // namespace tw
