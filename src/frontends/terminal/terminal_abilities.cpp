// chafa's database of terminals answers from TERM and the rest; a terminal
// that says COLORTERM=truecolor is taken at its word.
#include "frontends/terminal/terminal_abilities.h"

#include <chafa.h>

#include <cstring>

namespace tw {

// Works from the envp it is given, not from the process's own environment. Colours and graphics
// are settled separately, each by the first test that holds, richest first.
TerminalAbilities detect_terminal_abilities(char** envp) {
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
    const gchar* colorterm = g_environ_getenv(envp, "COLORTERM");
    const bool says_truecolor = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                         std::strcmp(colorterm, "24bit") == 0);
    TerminalAbilities abilities;
    if (says_truecolor || chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
        abilities.colours = TerminalColours::truecolor;
    } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) {
        abilities.colours = TerminalColours::indexed_256;
    } else {
        abilities.colours = TerminalColours::indexed_16;
    }
    // Kitty wins where a terminal has both kinds; with neither, graphics keeps its default,
    // symbols.
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
        abilities.graphics = TerminalGraphics::kitty;
    } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
        abilities.graphics = TerminalGraphics::sixel;
    }
    // The detected info is a reference held here, so it is released once the last sequence has
    // been asked about.
    chafa_term_info_unref(info);
    return abilities;
}

}  // namespace tw
