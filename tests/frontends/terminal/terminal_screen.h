// A terminal's screen as the picture's bytes leave it: the few sequences
// TerminalPicture writes (cursor moves, colours, clear, UTF-8 text), so that
// tests can compare what two byte streams put on the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tw::test {

// Replays terminal output onto a grid of cells and reports through gtest whatever it does not
// model. Bytes go in through write(), which hands each ESC to escape() and everything else to
// text(), one character at a time. escape() moves the cursor, clears the grid or passes colours to
// sgr(); text() then stamps the current colours into the cell under the cursor. Cursor and colours
// persist between write() calls, so a picture may come in several pieces.
class TerminalScreen {
public:
    struct Cell {
        char32_t ch = ' ';
        std::string fg = "default";
        std::string bg = "default";
        // A blank shows only its background.
        bool operator==(const Cell& o) const {
            return ch == o.ch && bg == o.bg && (ch == ' ' || fg == o.fg);
        }
    };

    TerminalScreen(int columns, int rows)
        : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

    // No partial input is kept between calls, so each piece must end on a whole sequence or a
    // whole UTF-8 character.
    void write(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            if (bytes[i] == '\x1b') {
                i = escape(bytes, i);
            } else {
                i = text(bytes, i);
            }
        }
    }

    const Cell& at(int column, int row) const {
        return cells_[static_cast<std::size_t>(row * columns_ + column)];
    }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // Row `row` as text, one character per cell (code points below 128 only,
    // others as '#').
    std::string row_text(int row) const {
        std::string s;
        for (int x = 0; x < columns_; ++x) {
            const char32_t ch = at(x, row).ch;
            s += ch < 128 ? static_cast<char>(ch) : '#';
        }
        return s;
    }

    // Memberwise, so the cursor position and the current colours count as well as the cells: two
    // streams that draw the same picture but leave the cursor in different places compare unequal.
    bool operator==(const TerminalScreen&) const = default;

private:
    std::size_t escape(std::string_view b, std::size_t i) {
        EXPECT_LT(i + 1, b.size());
        EXPECT_EQ(b[i + 1], '[') << "only CSI sequences are expected";
        std::size_t end = i + 2;
        // A CSI sequence ends at its first byte from 0x40 to 0x7E; digits, ';' and '?' lie below
        // that range and stay in the parameters.
        while (end < b.size() && !(b[end] >= 0x40 && b[end] <= 0x7E)) {
            ++end;
        }
        const std::string params(b.substr(i + 2, end - i - 2));
        const char final = b[end];
        if (params.starts_with("?2026")) {
            // Returning here also keeps the '?' away from numbers(), where std::stoi would throw
            // on it.
            return end + 1;  // synchronized output: no change on the screen
        }
        const std::vector<int> n = numbers(params);
        switch (final) {
            case 'H':
                // Positions are sent row first and count from 1: "3;5" gives row_ 2 and column_ 4.
                // Both must be present, as at() throws otherwise.
                row_ = n.at(0) - 1;
                column_ = n.at(1) - 1;
                break;
            case 'C':
                column_ += n.empty() ? 1 : n[0];
                break;
            case 'J':
                EXPECT_EQ(params, "2");
                for (Cell& c : cells_) {
                    // Clearing paints with the colours now in force and leaves the cursor where it
                    // was.
                    c = Cell{' ', fg_, bg_};
                }
                break;
            case 'm':
                sgr(n);
                break;
            default:
                ADD_FAILURE() << "unexpected sequence ESC[" << params << final;
        }
        return end + 1;
    }

    static std::vector<int> numbers(const std::string& params) {
        std::vector<int> n;
        std::size_t at = 0;
        while (at < params.size()) {
            const std::size_t semi = params.find(';', at);
            const std::string part = params.substr(at, semi - at);
            // An empty parameter counts as 0, so "1;;3" gives 1, 0, 3.
            n.push_back(part.empty() ? 0 : std::stoi(part));
            at = semi == std::string::npos ? params.size() : semi + 1;
        }
        return n;
    }

    void sgr(const std::vector<int>& n) {
        for (std::size_t k = 0; k < n.size(); ++k) {
            const int v = n[k];
            if (v == 0) {
                fg_ = bg_ = "default";
            } else if (v == 38 || v == 48) {
                std::string& target = v == 38 ? fg_ : bg_;
                if (n.at(k + 1) == 2) {
                    target = "rgb " + std::to_string(n.at(k + 2)) + " " +
                             std::to_string(n.at(k + 3)) + " " + std::to_string(n.at(k + 4));
                    // Steps over the colour's own parameters, which would otherwise be read as
                    // further SGR codes.
                    k += 4;
                } else {
                    target = "index " + std::to_string(n.at(k + 2));
                    k += 2;
                }
            } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
                // Bright colours follow the first eight, so 91 gives "index 9", the same text as
                // 38;5;9, and the two forms compare equal.
                fg_ = "index " + std::to_string(v < 90 ? v - 30 : v - 90 + 8);
            } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
                bg_ = "index " + std::to_string(v < 100 ? v - 40 : v - 100 + 8);
            } else {
                ADD_FAILURE() << "unexpected SGR " << v;
            }
        }
    }

    std::size_t text(std::string_view b, std::size_t i) {
        const auto lead = static_cast<unsigned char>(b[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits: for E2 96 80 the length is 3, 0xE2 & 0x0F
        // is 2, and the two following bytes make it U+2580.
        char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            ch = (ch << 6) | (static_cast<unsigned char>(b[i + k]) & 0x3F);
        }
        EXPECT_TRUE(row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_)
            << "text outside the screen at " << column_ << "," << row_;
        // The expectation above only records a failure and goes on, so this check keeps the write
        // inside cells_.
        if (row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_) {
            cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = Cell{ch, fg_, bg_};
        }
        // One cell per character with no wrap at the right edge; the cursor may rest past the last
        // column until more text is written there.
        ++column_;
        return i + static_cast<std::size_t>(length);
    }

    int columns_;
    int rows_;
    std::vector<Cell> cells_;
    int column_ = 0;
    int row_ = 0;
    std::string fg_ = "default";
    std::string bg_ = "default";
};

}  // namespace tw::test
