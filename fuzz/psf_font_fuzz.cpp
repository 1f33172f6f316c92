// The PSF font reader on any bytes: a font or one line of why not, never
// both; the glyphs it does not give stay ours.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "platform/font.h"
#include "program/psf_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tw::FontTable& base = tw::font8x8();
    const tw::PsfFont font = tw::font_from_psf(tw::fuzz::text_of(data, size), base);
    if (!font.error.empty()) {
        if (font.codes_from_font != 0 || font.error.find('\n') != std::string::npos) {
            __builtin_trap();
        }
        return 0;
    }
    if (font.codes_from_font < 0 || font.codes_from_font > 256) {
        __builtin_trap();
    }
    if (font.codes_from_font == 0 && font.glyphs != base) {
        __builtin_trap();  // nothing given, yet something changed
    }
    return 0;
}
