// The 8x8 character font of the VGA's 320x200 mode, code page 437. The glyphs
// are drawn in assets/font8x8.txt and turned into data at build time.
#pragma once
#include <array>
#include <cstdint>

namespace tw {

// One glyph: 8 rows from top to bottom; bit 7 (0x80) of a row is the leftmost column.
using Glyph = std::array<std::uint8_t, 8>;
// A glyph for each of the 256 codes.
using FontTable = std::array<Glyph, 256>;

// Ours, the default.
const FontTable& font8x8();

}  // namespace tw
