/*
 * Lays the glyphs of a PSF1 or PSF2 console font over a copy of a base table, accepting 8x8 glyphs
 * only. Both headers are reduced to one layout and checked against the number of bytes first; the
 * later reads of glyphs and table rest on that. With a Unicode table a code's glyph is found
 * through the character it stands for, without one by its position. On failure the reason is in
 * `error` and the glyphs are the base's, unchanged.
 */
#include "program/psf_font.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "platform/keys.h"
#include "system/utf8.h"

namespace tw {
namespace {

constexpr std::uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTable = 0x06;  // either table bit
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1StartSequence = 0xFFFE;

constexpr std::uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSequence = 0xFE;

// char may be signed, and a byte such as 0xFF would then not compare equal to the constants above.
std::uint8_t byte_at(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

// Little-endian, lowest byte first: 20 00 00 00 in hex is 32. The caller must have checked that
// four bytes are there. The top byte is widened before its shift because it may not fit an int.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
    return byte_at(bytes, at) | byte_at(bytes, at + 1) << 8 | byte_at(bytes, at + 2) << 16 |
           static_cast<std::uint32_t>(byte_at(bytes, at + 3)) << 24;
}

bool starts_with(std::string_view bytes, std::span<const std::uint8_t> magic) {
    if (bytes.size() < magic.size()) {
        return false;
    }
    for (std::size_t i = 0; i < magic.size(); ++i) {
        if (byte_at(bytes, i) != magic[i]) {
            return false;
        }
    }
    return true;
}

// The parts of a font this reader uses.
struct Layout {
    std::size_t glyph_count = 0;
    std::size_t glyph_bytes = 0;
    std::size_t glyphs_at = 0;  // offset of the first glyph
    bool has_table = false;
    bool psf2 = false;
    int width = 0;
    int height = 0;
};

std::optional<Layout> read_header(std::string_view bytes, std::string& error) {
    Layout layout;
    if (starts_with(bytes, kPsf2Magic)) {
        // The fields read below end at byte 31, so 32 bytes cover them all.
        if (bytes.size() < 32) {
            error = "its PSF2 header is cut short";
            return std::nullopt;
        }
        layout.psf2 = true;
        layout.glyphs_at = u32_at(bytes, 8);
        layout.has_table = (u32_at(bytes, 12) & kPsf2HasTable) != 0;
        layout.glyph_count = u32_at(bytes, 16);
        layout.glyph_bytes = u32_at(bytes, 20);
        // Capping at 65536 keeps the conversion to int from turning negative. A capped size is
        // still not 8, so it is refused further down.
        layout.height = static_cast<int>(std::min<std::uint32_t>(u32_at(bytes, 24), 1 << 16));
        layout.width = static_cast<int>(std::min<std::uint32_t>(u32_at(bytes, 28), 1 << 16));
        // A row is padded to whole bytes: a width of 9 would take (9 + 7) / 8 = 2.
        const auto row_bytes = static_cast<std::size_t>((layout.width + 7) / 8);
        if (layout.glyphs_at < 32 ||
            layout.glyph_bytes != static_cast<std::size_t>(layout.height) * row_bytes) {
            error = "its PSF2 header does not hold together";
            return std::nullopt;
        }
    } else if (starts_with(bytes, kPsf1Magic)) {
        if (bytes.size() < 4) {
            error = "its PSF1 header is cut short";
            return std::nullopt;
        }
        const std::uint8_t mode = byte_at(bytes, 2);
        layout.glyph_count = (mode & kPsf1Mode512) ? 512 : 256;
        layout.has_table = (mode & kPsf1ModeHasTable) != 0;
        // The one size byte serves as the height too, since at a width of 8 a row is one byte.
        layout.glyph_bytes = byte_at(bytes, 3);
        layout.glyphs_at = 4;
        layout.width = 8;
        layout.height = static_cast<int>(layout.glyph_bytes);
    } else {
        error = "it is not a PSF1 or PSF2 console font";
        return std::nullopt;
    }
    // Must come before the division below: once the size is 8x8, glyph_bytes is 8 in both formats
    // and cannot be 0.
    if (layout.width != 8 || layout.height != 8) {
        error = "its glyphs are " + std::to_string(layout.width) + "x" +
                std::to_string(layout.height) + ", not 8x8";
        return std::nullopt;
    }
    // std::min keeps the subtraction from wrapping when the glyphs would start past the end, and
    // dividing avoids a product that a huge count could overflow. A PSF1 font of 256 glyphs needs
    // 4 + 256 * 8 = 2052 bytes.
    if (layout.glyph_count == 0 ||
        (bytes.size() - std::min(bytes.size(), layout.glyphs_at)) / layout.glyph_bytes <
            layout.glyph_count) {
        error = "its glyphs are cut short";
        return std::nullopt;
    }
    return layout;
}

// Unicode character -> the first glyph that stands for it. Sequences (a
// glyph for several characters together) name no single character and are
// skipped.
std::optional<std::map<char32_t, std::size_t>> read_table(std::string_view bytes,
                                                          const Layout& layout,
                                                          std::string& error) {
    std::map<char32_t, std::size_t> glyph_of;
    // The table begins right behind the last glyph, and read_header has made sure that this is not
    // past the end.
    std::size_t at = layout.glyphs_at + layout.glyph_count * layout.glyph_bytes;
    for (std::size_t glyph = 0; glyph < layout.glyph_count; ++glyph) {
        // Once a sequence starts, the rest of this glyph's entry is sequences, so the flag is
        // cleared only for the next glyph.
        bool in_sequences = false;
        for (;;) {
            std::optional<char32_t> cp;
            if (layout.psf2) {
                if (at >= bytes.size()) {
                    break;
                }
                const std::uint8_t b = byte_at(bytes, at);
                if (b == kPsf2Separator) {
                    ++at;
                    break;
                }
                if (b == kPsf2StartSequence) {
                    ++at;
                    in_sequences = true;
                    continue;
                }
                // `at` is not stepped here; the loop relies on decode_utf8 to move it past the
                // character.
                cp = decode_utf8(bytes, at);
                if (!cp) {
                    error = "its Unicode table holds a malformed UTF-8 sequence";
                    return std::nullopt;
                }
            } else {
                // A single byte left over is no 16-bit value; moving to the end lets the check
                // after the loop see that the table has run out.
                if (at + 2 > bytes.size()) {
                    at = bytes.size();
                    break;
                }
                const auto value =
                    static_cast<std::uint16_t>(byte_at(bytes, at) | byte_at(bytes, at + 1) << 8);
                at += 2;
                if (value == kPsf1Separator) {
                    break;
                }
                if (value == kPsf1StartSequence) {
                    in_sequences = true;
                    continue;
                }
                cp = value;
            }
            if (!in_sequences) {
                // emplace leaves an existing entry alone, so a later glyph for the same character
                // does not replace the first.
                glyph_of.emplace(*cp, glyph);
            }
        }
        // The last glyph's entry may end with the bytes, without a separator. If they end sooner,
        // the glyphs after it have no entries and the font is refused.
        if (at >= bytes.size() && glyph + 1 < layout.glyph_count) {
            error = "its Unicode table is cut short";
            return std::nullopt;
        }
    }
    return glyph_of;
}

}  // namespace

PsfFont font_from_psf(std::string_view bytes, const FontTable& base) {
    PsfFont font;
    // Starting from the full base lets codes the font lacks keep their glyphs, and the early
    // returns below still give a complete table.
    font.glyphs = base;
    const std::optional<Layout> layout = read_header(bytes, font.error);
    if (!layout) {
        return font;
    }
    // `glyph` must be below glyph_count, the number read_header has checked against the bytes.
    const auto glyph_rows = [&](std::size_t glyph) {
        Glyph rows{};
        for (std::size_t row = 0; row < rows.size(); ++row) {
            rows[row] = byte_at(bytes, layout->glyphs_at + glyph * layout->glyph_bytes + row);
        }
        return rows;
    };
    if (!layout->has_table) {
        // Of 512 glyphs the first 256 are used; with fewer than 256 the remaining codes keep the
        // base's.
        for (std::size_t code = 0; code < 256 && code < layout->glyph_count; ++code) {
            font.glyphs[code] = glyph_rows(code);
            ++font.codes_from_font;
        }
        return font;
    }
    const auto glyph_of = read_table(bytes, *layout, font.error);
    if (!glyph_of) {
        return font;
    }
    // An int, because an 8-bit counter would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        const auto found = glyph_of->find(unicode_from_cp437(static_cast<std::uint8_t>(code)));
        // codes_from_font counts codes, not glyphs, so one glyph found for two codes counts twice.
        if (found != glyph_of->end()) {
            font.glyphs[static_cast<std::size_t>(code)] = glyph_rows(found->second);
            ++font.codes_from_font;
        }
    }
    return font;
}

}  // namespace tw
