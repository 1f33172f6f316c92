// Measuring speaker samples in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/speaker.h"

namespace tw::test {

// Pitch from the rising zero crossings in [begin, end), each interpolated
// between the samples either side of it.
inline double pitch_hz(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t end,
                       int rate_hz = kSampleRate_hz) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = static_cast<double>(i - 1) +
                             static_cast<double>(-s[i - 1]) / static_cast<double>(s[i] - s[i - 1]);
            first = first < 0 ? t : first;
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * rate_hz / (last - first);
}

}  // namespace tw::test
