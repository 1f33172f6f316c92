// What the terminal can show: its colours and its kind of graphics, as read
// from the environment (TERM, COLORTERM and the variables terminals set for
// themselves).
#pragma once

namespace tw {

enum class TerminalColours { truecolor, indexed_256, indexed_16 };
enum class TerminalGraphics { symbols, sixel, kitty };

struct TerminalAbilities {
    TerminalColours colours = TerminalColours::indexed_256;
    TerminalGraphics graphics = TerminalGraphics::symbols;
};
TerminalAbilities detect_terminal_abilities(char** envp);

}  // namespace tw
