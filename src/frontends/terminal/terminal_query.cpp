/*
 * Builds the questions that find out what a terminal can draw, and picks their answers out of the
 * input that also carries key presses. Bytes read back go through feed, which cuts them into runs
 * with take_one: recognised replies update replies_, while other input is passed on for the key
 * decoder. An unfinished sequence waits in held_ until more bytes complete it or take_held removes
 * it. choose_graphics and largest_sixel_image then turn the gathered replies into decisions, with
 * the environment as the fallback.
 */
#include "frontends/terminal/terminal_query.h"

#include <algorithm>
#include <charconv>

namespace tw {
namespace {

constexpr char kEsc = '\x1b';
// A reply longer than this is not one of ours: it goes on as it came.
constexpr std::size_t kLongestCsi = 64;
constexpr std::size_t kLongestApc = 4096;

// The numbers of a parameter string "1;2;3" (an empty one counts as 0).
std::vector<int> parameters(std::string_view text) {
    std::vector<int> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        int n = 0;
        // On an empty or overflowing field from_chars leaves n alone, so it counts as 0 and later
        // fields keep their positions.
        std::from_chars(text.data() + start, text.data() + end, n);
        numbers.push_back(n);
        if (end == text.size()) {
            return numbers;
        }
        start = end + 1;
    }
}

bool within(int value, int low, int high) {
    return value >= low && value <= high;
}

}  // namespace

TerminalSize terminal_size_from(int columns, int rows, int width_px, int height_px) {
    TerminalSize size;
    // Checked before the divisions below, so neither divisor can be 0.
    if (!within(columns, 1, kMaxGridCells) || !within(rows, 1, kMaxGridCells)) {
        return size;
    }
    size.columns = columns;
    size.rows = rows;
    if (within(width_px, 1, kMaxWindowPx) && within(height_px, 1, kMaxWindowPx)) {
        // Rounds down: 805 pixels over 80 columns gives 10. A window with fewer pixels than cells
        // gives 0, and the cell size is then left unset.
        const int cell_width_px = width_px / columns;
        const int cell_height_px = height_px / rows;
        if (within(cell_width_px, 1, kMaxCellPx) && within(cell_height_px, 1, kMaxCellPx)) {
            size.cell_width_px = cell_width_px;
            size.cell_height_px = cell_height_px;
        }
    }
    return size;
}

std::string terminal_query(bool ask_kitty) {
    std::string query;
    if (ask_kitty) {
        // The reply repeats the id, so i=31 here must match the "Gi=31;" that take_one looks for.
        query += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    }
    query += "\x1b[16t";      // cell size in pixels
    query += "\x1b[?1;1;0S";  // sixel colour registers
    query += "\x1b[?2;1;0S";  // sixel geometry now (within the window)
    query += "\x1b[?2;4;0S";  // and the largest allowed
    // Must stay last: a terminal answers in order, so once this reply is in, an earlier question
    // without an answer will not get one.
    query += "\x1b[c";        // DA1, answered by every terminal
    return query;
}

bool inside_multiplexer(char** envp) {
    std::string_view term;
    for (char** e = envp; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("STY=") || entry.starts_with("TMUX=")) {
            return true;
        }
        if (entry.starts_with("TERM=")) {
            term = entry.substr(5);
        }
    }
    return term.starts_with("screen") || term.starts_with("tmux");
}

void TerminalReplyFilter::feed(std::string_view bytes, std::string& keys_bytes) {
    held_.append(bytes);
    std::size_t pos = 0;
    while (pos < held_.size()) {
        // 0 means the sequence is incomplete. "\x1b[6;2" stays in held_, and "0;10t" in the next
        // read completes it.
        const std::size_t used = take_one(std::string_view(held_).substr(pos), keys_bytes);
        if (used == 0) {
            break;
        }
        pos += used;
    }
    held_.erase(0, pos);
}

bool TerminalReplyFilter::holds_reply() const {
    // Three bytes are needed because ESC with '[' or '_' alone may also be an Alt key press.
    return held_.size() >= 3 && held_[0] == kEsc && (held_[1] == '[' || held_[1] == '_');
}

std::string TerminalReplyFilter::take_held() {
    std::string held;
    held.swap(held_);
    return held;
}

// Handles one run or sequence at the front of bytes, which must not be empty, and returns how many
// bytes it used, or 0 to wait for more.
std::size_t TerminalReplyFilter::take_one(std::string_view bytes, std::string& keys_bytes) {
    if (bytes[0] != kEsc) {
        const std::size_t run = std::min(bytes.find(kEsc), bytes.size());
        keys_bytes.append(bytes.substr(0, run));
        return run;
    }
    if (bytes.size() < 2) {
        return 0;
    }
    if (bytes[1] == '_') {  // APC ... ST: only kitty's graphics replies come so
        const std::size_t st = bytes.find("\x1b\\", 2);
        if (st == std::string_view::npos) {
            return bytes.size() >= kLongestApc ? bytes.size() : 0;
        }
        const std::string_view body = bytes.substr(2, st - 2);
        if (body.starts_with("Gi=31;")) {
            replies_.kitty_graphics = body.substr(6) == "OK";
        }
        return st + 2;
    }
    if (bytes[1] != '[') {
        // Only the ESC is used up, so the byte after it is looked at afresh and may itself start a
        // reply.
        keys_bytes += kEsc;  // Alt with what follows, or a lone Escape
        return 1;
    }
    std::size_t i = 2;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x20 &&
           static_cast<unsigned char>(bytes[i]) <= 0x3F) {
        ++i;
    }
    if (i == bytes.size()) {
        if (bytes.size() < kLongestCsi) {
            return 0;
        }
        keys_bytes.append(bytes);
        return bytes.size();
    }
    const char final = bytes[i];
    const std::string_view text = bytes.substr(2, i - 2);
    if (final < 0x40 || final > 0x7E) {  // not a sequence: the key decoder drops it
        keys_bytes.append(bytes.substr(0, i));
        // The byte at i is left for the next call, since it may be an ESC that opens a new
        // sequence.
        return i;
    }
    if (final == 'c' && text.starts_with('?')) {
        replies_.answered = true;
        replies_.da1 = parameters(text.substr(1));
    } else if (final == 't' && text.starts_with("6;")) {
        const std::vector<int> p = parameters(text);
        // Height comes before width: "6;20;10" is a cell 10 wide and 20 high.
        if (p.size() == 3 && within(p[1], 1, kMaxCellPx) && within(p[2], 1, kMaxCellPx)) {
            replies_.cell_height_px = p[1];
            replies_.cell_width_px = p[2];
        }
    } else if (final == 'S' && text.starts_with('?')) {
        // XTSMGRAPHICS: item ; status (0 success) ; value. Failures are
        // taken out too: xterm without sixel answers "CSI ? 2 ; 3 S", which
        // would be Alt+F4 to the key decoder.
        const std::vector<int> p = parameters(text.substr(1));
        if (p.size() == 3 && p[0] == 1 && p[1] == 0 && within(p[2], 1, kMaxSixelRegisters)) {
            replies_.sixel_registers = p[2];
        } else if (p.size() == 4 && p[0] == 2 && p[1] == 0 && within(p[2], 1, kMaxWindowPx) &&
                   within(p[3], 1, kMaxWindowPx)) {
            // Both geometry questions are answered in this form, so the larger value is kept,
            // whichever comes first.
            replies_.sixel_width_px = std::max(replies_.sixel_width_px, p[2]);
            replies_.sixel_height_px = std::max(replies_.sixel_height_px, p[3]);
        }
    } else {
        // Other sequences, such as the arrow keys' "\x1b[A", go on whole, final byte included.
        keys_bytes.append(bytes.substr(0, i + 1));
    }
    return i + 1;
}

TerminalGraphics choose_graphics(TerminalGraphicsChoice forced, const TerminalReplies& replies,
                                 TerminalGraphics from_environment, bool cell_known) {
    switch (forced) {
        case TerminalGraphicsChoice::symbols:
            return TerminalGraphics::symbols;
        case TerminalGraphicsChoice::sixel:
            return TerminalGraphics::sixel;
        case TerminalGraphicsChoice::kitty:
            return TerminalGraphics::kitty;
        case TerminalGraphicsChoice::automatic:
            break;
    }
    // Pixel images are fitted to cells, so without a cell size the automatic choice stays with
    // symbols.
    if (!cell_known) {
        return TerminalGraphics::symbols;
    }
    if (replies.kitty_graphics) {
        return TerminalGraphics::kitty;
    }
    // A DA1 answer outranks the environment, even when it lacks the 4 that announces sixel.
    if (replies.answered) {
        const bool sixel =
            std::find(replies.da1.begin(), replies.da1.end(), 4) != replies.da1.end();
        return sixel ? TerminalGraphics::sixel : TerminalGraphics::symbols;
    }
    return from_environment;
}

PixelSize largest_sixel_image(const TerminalReplies& replies, char** envp) {
    // Testing the width is enough, as take_one sets both sides together.
    if (replies.sixel_width_px > 0) {
        return {replies.sixel_width_px, replies.sixel_height_px};
    }
    for (char** e = envp; e != nullptr && *e != nullptr; ++e) {
        if (std::string_view(*e).starts_with("XTERM_VERSION=")) {
            return {1000, 1000};
        }
    }
    return {};
}

}  // namespace tw
