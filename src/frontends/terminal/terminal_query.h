// What the terminal says of itself. At start the terminal front end asks,
// in one write: the kitty graphics query (a 1x1 image that is only checked,
// never stored), the cell size in pixels (CSI 16 t), the number of sixel
// colour registers and the sixel geometry, as it is now and at most
// (XTSMGRAPHICS, CSI ? 1 ; 1 ; 0 S, CSI ? 2 ; 1 ; 0 S and CSI ? 2 ; 4 ; 0 S:
// xterm answers only the three-parameter form) and last the primary device
// attributes (DA1, CSI c), which every terminal answers, in order, so that
// its answer ends the wait. The replies arrive on the input among the keys:
// TerminalReplyFilter takes them out before the key decoder sees them, then
// and for the rest of the run (a reply that comes after the time limit).
// Pure: the caller writes, reads and keeps the time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontends/frontends.h"
#include "frontends/terminal/terminal_picture.h"
#include "frontends/picture_geometry.h"

namespace tw {

// The bytes that ask. The kitty query is left out inside a multiplexer:
// GNU screen would show it as its status line, and tmux passes no images.
std::string terminal_query(bool ask_kitty);
// True when the environment names a multiplexer (GNU screen or tmux): it
// keeps the request to send ESC for Alt to itself, so Alt+digit may come as
// the eighth-bit form, and it is not asked the kitty query.
bool inside_multiplexer(char** envp);

// What a terminal may report of itself before it is believed. Anything may
// write to the tty, so an answer outside these is taken as no answer: a cell
// of 1 to 64 pixels each way (the largest console fonts are 32x64), a window
// of at most 16384 pixels each way (twice an 8K screen), a grid of at most
// 4096 cells each way (such a window in cells of 4 pixels), and at most 65536
// sixel colour registers (the pictures use 256 at most).
inline constexpr int kMaxCellPx = 64;
inline constexpr int kMaxWindowPx = kMaxPicturePx;
inline constexpr int kMaxGridCells = 4096;
inline constexpr int kMaxSixelRegisters = 65536;

struct TerminalReplies {
    bool answered = false;        // the DA1 reply came
    std::vector<int> da1;         // its attributes (4: sixel graphics)
    bool kitty_graphics = false;  // the graphics query was answered OK
    int cell_width_px = 0;        // from CSI 6 ; height ; width t
    int cell_height_px = 0;
    int sixel_registers = 0;  // from XTSMGRAPHICS, 0 when not told
    // The largest sixel geometry answered (XTSMGRAPHICS), 0 when not told.
    int sixel_width_px = 0;
    int sixel_height_px = 0;
};

// The terminal's size as its driver reports it (TIOCGWINSZ): its grid, and
// its cell in pixels when the window's pixel size is given (0 otherwise).
struct TerminalSize {
    int columns = 80;
    int rows = 24;
    int cell_width_px = 0;
    int cell_height_px = 0;
};
// The size from the driver's four numbers, within the bounds above: a grid
// out of them gives 80x24, pixels out of them give no cell size.
TerminalSize terminal_size_from(int columns, int rows, int width_px, int height_px);

class TerminalReplyFilter {
public:
    // Appends to `keys_bytes` what is not a reply, in order, and records the
    // replies. A sequence cut off at the end is kept for the next call.
    void feed(std::string_view bytes, std::string& keys_bytes);
    // The bytes kept, handed over (the wait for the rest is over).
    std::string take_held();
    bool pending() const { return !held_.empty(); }
    // The bytes kept go further than ESC or ESC [ into a CSI or APC: a
    // reply cut off (keys arrive whole), worth waiting for longer.
    bool holds_reply() const;
    const TerminalReplies& replies() const { return replies_; }

private:
    // The length of the sequence at the front of `bytes` that is a reply
    // (recorded) or a key sequence (copied to keys_bytes); 0 when it is not
    // complete yet.
    std::size_t take_one(std::string_view bytes, std::string& keys_bytes);

    std::string held_;
    TerminalReplies replies_;
};

// The way pictures go to the terminal: the one forced on the command line,
// or else what the replies tell (those win over the environment, since a
// multiplexer inherits the environment of the terminal it runs in but not
// its graphics), or else, when the terminal did not answer at all, what the
// environment tells. Images also need the cell's pixel size (`cell_known`).
TerminalGraphics choose_graphics(TerminalGraphicsChoice forced, const TerminalReplies& replies,
                                 TerminalGraphics from_environment, bool cell_known);

// The largest sixel image the terminal shows, in pixels (0: no limit): what
// it answered, else xterm's default maxGraphicSize of 1000x1000 when the
// environment names xterm (XTERM_VERSION), since xterm drops a larger image
// whole, else no limit.
PixelSize largest_sixel_image(const TerminalReplies& replies, char** envp);

}  // namespace tw
