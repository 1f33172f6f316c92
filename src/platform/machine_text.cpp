// The machine's text output: the cursor, the colour and printing in the
// text screen's cells or as glyphs on the graphics screen.
#include <cmath>
#include <cstdio>

#include "platform/machine.h"

namespace tw {

// A number as print_text writes it: a blank or a minus sign, the digits, a
// blank.
std::string number_form(double value) {
    std::string digits;
    const double magnitude = std::fabs(value);
    if (magnitude == std::floor(magnitude) && magnitude < 1e15) {
        digits = std::to_string(static_cast<long long>(magnitude));
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15G", magnitude);
        digits = buf;
        if (digits.starts_with("0.")) {
            digits.erase(0, 1);  // the PC wrote .5, not 0.5
        }
    }
    return (value < 0 ? "-" : " ") + digits + " ";
}

int Machine::text_columns() const {
    return display_.mode() == DisplayMode::graphics ? 40 : kTextColumns;
}

void Machine::set_text_cursor(int row) {
    if (row < 1 || row > kTextRows) {
        illegal_function_call(ErrorSite::text_cursor);
    }
    cursor_row_ = row;
}

void Machine::set_text_cursor(int row, int column) {
    if (row < 1 || row > kTextRows || column < 1 || column > text_columns()) {
        illegal_function_call(ErrorSite::text_cursor);
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

void Machine::set_text_colour(int colour) {
    if (colour < 0 || colour > 255) {
        illegal_function_call(ErrorSite::text_colour);
    }
    text_colour_ = colour;
}

void Machine::newline() {
    cursor_column_ = 1;
    if (++cursor_row_ > kTextRows) {
        // Printing past the bottom row scrolls the screen up one text row.
        cursor_row_ = kTextRows;
        if (display_.mode() == DisplayMode::graphics) {
            display_.scroll_up(8);
        } else {
            display_.scroll_text_up();
        }
    }
}

void Machine::put_char(std::uint8_t ch) {
    // The cursor may stand just past the last column after a full row; the
    // next character goes to the start of the next row.
    if (cursor_column_ > text_columns()) {
        newline();
    }
    const int row = cursor_row_ - 1;
    const int column = cursor_column_ - 1;
    if (display_.mode() == DisplayMode::text) {
        display_.put_text(row, column, static_cast<char>(ch));
    } else {
        // set_text_colour has kept the colour within a byte.
        display_.put_glyph(row, column, ch, static_cast<std::uint8_t>(text_colour_),
                           config_.font[ch]);
    }
    ++cursor_column_;
}

void Machine::print_item(std::string_view text) {
    // An item that does not fit in the rest of the row starts on the next
    // one, unless the row is still empty.
    const int room = text_columns() - cursor_column_ + 1;
    if (cursor_column_ != 1 && static_cast<int>(text.size()) > room) {
        newline();
    }
    for (char ch : text) {
        put_char(static_cast<std::uint8_t>(ch));
    }
}

void Machine::print_text(std::string_view text) {
    print_item(text);
}
void Machine::print_text(double number) {
    print_item(number_form(number));
}

void Machine::print_line(std::string_view text) {
    print_item(text);
    newline();
}

void Machine::print_line(double number) {
    print_item(number_form(number));
    newline();
}

}  // namespace tw
