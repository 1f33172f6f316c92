// Colours on the terminal: the DAC's entries as RGBA, the terminal's own
// colour for each (as chafa would choose it), and the SGR sequences that set
// them.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "frontends/terminal/terminal_abilities.h"
#include "platform/display.h"

typedef struct ChafaCanvas ChafaCanvas;

namespace tw {

// The DAC's 256 colours as RGBA pixels (red in the low byte), each 6-bit
// component widened to 8 bits by repeating its top bits, so that 63 is full.
std::array<std::uint32_t, 256> dac_as_rgba(const DacTable& dac);

// A set of palette entries.
using EntrySet = std::bitset<256>;
// The entries whose colour differs between two DAC tables.
EntrySet changed_entries(const DacTable& a, const DacTable& b);

// The parameters of SGR that set the foreground or background to a colour
// of the terminal (packed RGB in truecolor, a palette number otherwise).
void append_colour(std::string& out, TerminalColours colours, bool foreground, std::int32_t colour);

// The terminal's colour for an RGBA colour, as chafa would choose it. The
// indexed modes ask a one-cell canvas and keep its answers.
class ColourMatcher {
public:
    ColourMatcher(TerminalColours colours, int cell_width_px, int cell_height_px);
    ~ColourMatcher();
    ColourMatcher(const ColourMatcher&) = delete;
    ColourMatcher& operator=(const ColourMatcher&) = delete;

    std::int32_t terminal_colour(std::uint32_t rgba);

private:
    TerminalColours colours_;
    ChafaCanvas* probe_ = nullptr;
    std::unordered_map<std::uint32_t, std::int32_t> probed_;
};

}  // namespace tw
