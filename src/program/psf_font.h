// Linux console fonts (PSF1 and PSF2) as the 8x8 font the show draws with.
// A PSF file holds a header, the glyph bitmaps (one bit a pixel, rows top to
// bottom, bit 7 of a row's first byte the leftmost pixel) and, optionally, a
// Unicode table naming the characters each glyph stands for.
//   PSF1: 36 04, mode (bit 0: 512 glyphs, bits 1-2: a table), bytes a glyph
//         (its height; always 8 wide); table entries of 16-bit little-endian
//         code points, FFFE before sequences, FFFF ending each glyph's entry.
//   PSF2: 72 B5 4A 86, then 32-bit little-endian version, header size, flags
//         (bit 0: a table), glyph count, bytes a glyph, height, width; table
//         entries in UTF-8, FE before sequences, FF ending each glyph's entry.
#pragma once

#include <string>
#include <string_view>

#include "platform/font.h"

namespace tw {

struct PsfFont {
    FontTable glyphs;
    int codes_from_font = 0;  // how many of the 256 codes the font gave
    std::string error;        // why the bytes are no usable font; empty when they are
};

// Our font with every code page 437 code whose character the font holds
// (through its Unicode table) replaced by the font's glyph. A font without a
// table is taken to be in code page 437 order. The font must have 8x8 glyphs.
PsfFont font_from_psf(std::string_view bytes, const FontTable& base);

}  // namespace tw
