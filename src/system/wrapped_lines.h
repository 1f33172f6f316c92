// A note for a person at a terminal, broken into lines that fit its width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// `text` broken at blanks into lines of at most `width` characters (a word
// longer than that stands alone), the lines after the first indented by
// two. A width of 0 leaves the text one line.
std::vector<std::string> wrap_at_blanks(std::string_view text, std::size_t width);
// The same lines joined by newlines.
std::string wrapped_text(std::string_view text, std::size_t width);
// The width of the terminal on descriptor fd, or 0 when it is none.
std::size_t terminal_columns(int fd);

}  // namespace tw
