// The virtual VGA: the 320x200 screen of palette indices (mode 13h), the
// 80x25 text screen, and the DAC behind ports 0x3C7 (read index), 0x3C8
// (write index) and 0x3C9 (data). The DAC holds 6 bits per component; a
// value written to 0x3C9 keeps its low 6 bits, so 64 reads back as 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/labels.h"

namespace tw {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

using Pixels = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;
// 256 entries of red, green, blue, each 0-63; component c of entry e is 3e + c.
using DacTable = std::array<std::uint8_t, 768>;

// A 6-bit DAC component as 8 bits, round(c * 255 / 63), so that a picture
// of the screen reads back to the DAC's own values exactly.
inline std::uint8_t widen_component(int c) {
    return static_cast<std::uint8_t>((c * 255 + 31) / 63);
}

// The graphics screen's text cells: 40 columns of 8x8 pixels, 25 rows.
inline constexpr int kCellColumns = kScreenWidth / 8;
inline constexpr int kCellRows = kScreenHeight / 8;

// A text cell of the graphics screen as the text layer keeps it: the
// character last printed there and its colour, while nothing else has drawn
// into the cell since.
struct TextCell {
    bool printed = false;
    std::uint8_t code = 0;    // code page 437
    std::uint8_t colour = 0;  // the ink; the glyph's other pixels are 0
    bool operator==(const TextCell&) const = default;
};
using TextLayer = std::array<TextCell, kCellColumns * kCellRows>;

// The mode 13h palette the BIOS loads, computed from how it is built.
DacTable default_palette();

enum class DisplayMode { text, graphics };

class Display {
public:
    void set_graphics_mode();
    void set_text_mode();
    DisplayMode mode() const { return mode_; }

    // Port 0x3C8 and 0x3C9.
    void dac_write_index(int index);
    void dac_write_data(int value);
    // Port 0x3C7, then 0x3C9 read.
    void dac_read_index(int index);
    int dac_read_data();
    // entry := packed red + 256 green + 65536 blue; -1 leaves it; anything
    // else outside that form is "Illegal function call".
    void set_palette_attribute(int entry, std::int64_t packed);

    // Graphics screen; callers clip.
    std::uint8_t pixel(int x, int y) const { return pixels_[y * kScreenWidth + x]; }
    void set_pixel(int x, int y, std::uint8_t c) {
        // Only a real change counts, so that redrawing the same clock text
        // every pass gives the front ends nothing new to show.
        std::uint8_t& p = pixels_[y * kScreenWidth + x];
        if (p != c) {
            p = c;
            ++frame_version_;
        }
        // Any drawing ends the cell's text, even in the colours it had.
        TextCell& cell = text_layer_[(y / 8) * kCellColumns + x / 8];
        if (cell.printed) {
            cell.printed = false;
            ++frame_version_;
        }
        if (drawing_label_ || !labels_.empty()) {
            label_pixel(x, y, c);
        }
    }
    // Prints character `code` into text cell (row, column) of the graphics
    // screen: the glyph's lit pixels in `colour`, the others 0, and the text
    // layer keeps it.
    void put_glyph(int row, int column, std::uint8_t code, std::uint8_t colour, const Glyph& glyph);
    // What the text cells of the graphics screen hold, row by row.
    const TextLayer& text_layer() const { return text_layer_; }

    // Labels (labels.h). Between begin_label and end_label every pixel drawn
    // belongs to a label of these words; any other drawing over a label's
    // box, a print into it, a clear or a scroll drops the label. A drawing
    // of the same words over a label grows it; one in colour 0 alone only
    // wipes.
    void begin_label(std::string words);
    // Whether begin_label starts a label (true from the start); a display
    // whose words no one reads keeps none, and its drawing costs nothing
    // more for them.
    void keep_labels(bool keep) { keep_labels_ = keep; }
    bool keeps_labels() const { return keep_labels_; }
    void end_label();
    // The end of a label drawn from `source_width` columns of text, of which
    // columns lit_first to lit_last had lit pixels, `lit` in all: where the
    // whole text stands across follows from where those columns were drawn.
    void end_label(int lit_first, int lit_last, int source_width, std::uint32_t lit);
    const std::vector<Label>& labels() const { return labels_; }
    // The characters of the text cells that the pixel rectangle touches,
    // printed in `colour` (any colour for -1), row by row, blanks at both
    // ends trimmed.
    std::string printed_words(int x0, int y0, int width, int height, int colour = -1) const;
    // A text row of the graphics screen that shows a clock, and the words it
    // stands for, until the screen is cleared.
    void set_clock_row(int row, std::string words);
    const std::string& clock_words(int row) const { return clock_words_[row]; }
    // Words for what is seen or heard that no text says (a tune, a flash),
    // told once at the moment it begins; numbered from 1 in the order told,
    // the last few kept for whoever follows the words.
    struct Described {
        std::uint64_t number = 0;
        std::string words;
    };
    // Told apart from the frame's version: a description draws nothing.
    void describe(std::string words);
    const std::vector<Described>& described() const { return described_; }
    std::uint64_t described_count() const { return described_count_; }
    void clear_pixels();
    // Moves the picture up by `rows` pixel rows, filling below with 0.
    void scroll_up(int rows);
    const Pixels& pixels() const { return pixels_; }
    const DacTable& dac() const { return dac_; }

    // Text screen: 25 rows of 80 characters (code page 437 codes).
    char text_at(int row, int column) const { return text_[row][column]; }
    void put_text(int row, int column, char ch) {
        if (text_[row][column] != ch) {
            text_[row][column] = ch;
            ++frame_version_;
        }
    }
    void scroll_text_up();
    const std::array<std::array<char, kTextColumns>, kTextRows>& text() const { return text_; }
    // The rows of the text screen without trailing blanks.
    std::string text_row(int row) const;

    // Grows with every change of screen or DAC, so a front end can tell
    // whether there is anything new to show.
    std::uint64_t frame_version() const { return frame_version_; }

private:
    void label_pixel(int x, int y, std::uint8_t c);
    void drop_labels(const PixelBox& box);
    void forget_words();

    DisplayMode mode_ = DisplayMode::text;
    Pixels pixels_{};
    TextLayer text_layer_{};
    std::vector<Label> labels_;
    bool drawing_label_ = false;
    // The text's columns across, for the label being ended (none: -1 < 0).
    int text_left_ = 0;
    int text_right_ = -1;
    std::uint32_t text_lit_ = 0;
    bool keep_labels_ = true;
    LabelDraft draft_;
    std::array<std::string, kCellRows> clock_words_;
    std::vector<Described> described_;
    std::uint64_t described_count_ = 0;
    DacTable dac_ = default_palette();
    std::array<std::array<char, kTextColumns>, kTextRows> text_{};
    int write_entry_ = 0;
    int write_component_ = 0;
    int read_entry_ = 0;
    int read_component_ = 0;
    std::uint64_t frame_version_ = 0;
};

// The text screen as a picture: its 80x25 cells in the 8x8 font, index 7
// (light grey) on 0, row after row, each glyph row shown line_repeat times.
// The PNG shot takes it as it is, 640x200; the window and the recording
// show it as the VGA's text mode does, every row doubled: 640x400.
inline constexpr int kTextPictureWidth = kTextColumns * 8;
inline constexpr int kTextPictureHeight = kTextRows * 8;
inline constexpr int kTextShownLineRepeat = 2;
std::vector<std::uint8_t> text_screen_picture(const Display& display, int line_repeat = 1);

}  // namespace tw
