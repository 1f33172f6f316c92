/*
 * Breaks a note into lines that fit a terminal. wrap_at_blanks streams the text word by word,
 * measures characters instead of bytes and starts a new line when the next word would overflow;
 * wrapped_text joins the result with newlines. terminal_columns supplies a width, and its 0 for a
 * descriptor without a terminal turns breaking off.
 */
#include "system/wrapped_lines.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <sstream>

namespace tw {
namespace {

// Characters, not bytes: a UTF-8 sequence counts once.
std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

}  // namespace

std::vector<std::string> wrap_at_blanks(std::string_view text, std::size_t width) {
    std::istringstream words{std::string(text)};
    std::vector<std::string> lines;
    std::size_t line_length = 0;
    for (std::string word; words >> word;) {
        const std::size_t n = characters(word);
        if (lines.empty()) {
            lines.emplace_back();
        } else if (width > 0 && line_length > 0 && line_length + 1 + n > width) {
            // At width 10, "aaaa bbbb cc" breaks before cc, as 9 + 1 + 2 exceeds 10; the indent
            // counts towards the new line.
            lines.emplace_back("  ");
            line_length = 2;
        } else if (line_length > 0) {
            lines.back() += ' ';
            ++line_length;
        }
        lines.back() += word;
        line_length += n;
    }
    return lines;
}

std::string wrapped_text(std::string_view text, std::size_t width) {
    std::string out;
    for (const std::string& line : wrap_at_blanks(text, width)) {
        out += (out.empty() ? "" : "\n") + line;
    }
    return out;
}

std::size_t terminal_columns(int fd) {
    winsize ws{};
    if (isatty(fd) != 1 || ioctl(fd, TIOCGWINSZ, &ws) != 0) {
        return 0;
    }
    return ws.ws_col;
}

}  // namespace tw
