/*
 * Turns the indexed screen and its DAC into bytes for kitty or sixel images, and works out which
 * cells the picture covers. ImagePicture::render compares the screen with the copy it last sent,
 * has Impl build a string for each separate piece, and append_synced groups those into
 * synchronized updates. With kitty one stored image is edited by rows; with sixel each touched row
 * of cells goes out again as an image of its own. After the screen is wiped or the image released,
 * clear must run before the next render, because it forgets what was sent. Bytes are only appended
 * to the caller's string.
 */
#include "frontends/terminal/terminal_images.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

namespace tw {
namespace {

// Standard base64 with padding, appended to what `out` already holds. Empty data adds nothing.
void append_base64(std::string& out, std::span<const std::uint8_t> data) {
    constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        for (int shift : {18, 12, 6, 0}) {
            out += kDigits[(v >> shift) & 0x3F];
        }
    }
    // One or two bytes are left over: the missing ones count as zero bits and '=' fills the group
    // to four characters. The single byte 0x4D gives 19 and 16, so "TQ==".
    if (i < data.size()) {
        const bool two = i + 1 < data.size();
        const std::uint32_t v = (data[i] << 16) | (two ? data[i + 1] << 8 : 0);
        out += kDigits[(v >> 18) & 0x3F];
        out += kDigits[(v >> 12) & 0x3F];
        out += two ? kDigits[(v >> 6) & 0x3F] : '=';
        out += '=';
    }
}

// The rows zlib-compressed, base64-coded and cut into chunks; `keys` go with
// the first chunk only.
void append_kitty_payload(std::string& out, std::string_view keys, const RgbaRows& rows) {
    const auto* raw = reinterpret_cast<const Bytef*>(rows.pixels.data());
    const uLong raw_size = static_cast<uLong>(rows.pixels.size() * sizeof(std::uint32_t));
    // compressBound gives the worst case for this input, so the packed rows fit even when they do
    // not shrink. packed_size goes in as the room there is and comes back as the length used,
    // which is what gets coded.
    std::vector<std::uint8_t> packed(compressBound(raw_size));
    uLongf packed_size = packed.size();
    compress2(packed.data(), &packed_size, raw, raw_size, Z_DEFAULT_COMPRESSION);
    std::string coded;
    append_base64(coded, std::span(packed.data(), packed_size));
    // The `at == 0` test sends one chunk even for empty data, so the keys still go out. Text that
    // fills a chunk exactly is marked as the last (m=0), with no empty chunk after it.
    for (std::size_t at = 0; at < coded.size() || at == 0; at += kKittyChunk) {
        const bool last = at + kKittyChunk >= coded.size();
        out += "\x1b_G";
        if (at == 0) {
            out += keys;
            out += ',';
        }
        out += last ? "m=0;" : "m=1;";
        out.append(coded, at, kKittyChunk);
        out += "\x1b\\";
    }
}

// Describes the payload: 32-bit RGBA (f=32), zlib-compressed (o=z), s pixels wide and v high. It
// opens with a comma, so it has to follow at least one key.
void append_kitty_size(std::string& out, const RgbaRows& rows) {
    out += ",f=32,o=z,s=";
    append_number(out, rows.width);
    out += ",v=";
    append_number(out, rows.rows);
}

// Sixel characters for one register's line: '?' + the six bits, repeats
// as "!count char".
void append_sixel_run(std::string& out, char ch, int count) {
    // The count pays off from four on: "!4~" is three bytes against four, while for three repeats
    // both forms take three.
    if (count >= 4) {
        out += '!';
        append_number(out, count);
        out += ch;
    } else {
        out.append(static_cast<std::size_t>(count), ch);
    }
}

// One 8-bit channel as the 0 to 100 that sixel colours use, rounded to the nearest: 255 gives 100,
// and 128 gives 12927 / 255 = 50.
int percent(std::uint32_t rgb, int shift) {
    return static_cast<int>((((rgb >> shift) & 0xFF) * 100 + 127) / 255);
}

// The squared distance over the three colour channels, unweighted. It is only compared with other
// distances, so no root is taken.
int distance(std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

// The 256-colour form takes entry 16, the black of the colour cube, rather than entry 0, which
// terminals let the user's theme change. With 16 colours there is only that themed black.
std::string_view black_background(TerminalColours colours) {
    switch (colours) {
        case TerminalColours::truecolor:
            return "\x1b[48;2;0;0;0m";
        case TerminalColours::indexed_256:
            return "\x1b[48;5;16m";
        case TerminalColours::indexed_16:
            break;
    }
    return "\x1b[40m";
}

// The pieces of a frame in synchronized updates of at most kMaxSyncedBytes.
void append_synced(std::string& out, const std::vector<std::string>& pieces) {
    constexpr std::string_view kBegin = "\x1b[?2026h";
    constexpr std::string_view kEnd = "\x1b[?2026l";
    std::size_t in_bracket = 0;
    bool open = false;
    for (const std::string& piece : pieces) {
        // A piece is never split. With a limit of 100, pieces of 60, 30 and 20 go out as one
        // bracket of 90 and a second of 20.
        if (open && in_bracket + piece.size() > kMaxSyncedBytes) {
            out += kEnd;
            open = false;
        }
        // A piece longer than the limit by itself goes out with no bracket around it; the next one
        // that fits opens a new bracket and counts from zero.
        if (!open && piece.size() <= kMaxSyncedBytes) {
            out += kBegin;
            open = true;
            in_bracket = 0;
        }
        out += piece;
        in_bracket += piece.size();
    }
    if (open) {
        out += kEnd;
    }
}

}  // namespace

// Places the picture on the cell grid: the largest fit within the terminal and its image limit,
// then centred. The size is adjusted so that the free rows and columns halve evenly where they
// can.
CellRect fit_image(int columns, int rows, int cell_width_px, int cell_height_px,
                   int largest_width_px, int largest_height_px) {
    // A limit in pixels becomes whole cells, rounded down: 1000 pixels at 9 a cell allow 111. A
    // limit or cell size of 0 means there is nothing to cut by.
    const auto within = [](int cells, int cell_px, int largest_px) {
        return largest_px > 0 && cell_px > 0 ? std::min(cells, largest_px / cell_px) : cells;
    };
    const int width = within(columns, cell_width_px, largest_width_px);
    // The last row stays free: an image that reaches it scrolls the screen.
    const int height = within(std::max(rows - 1, 1), cell_height_px, largest_height_px);
    CellRect rect = fit_picture(width, height, cell_width_px, cell_height_px);
    // As many rows free above as below: a row less when the rows left over
    // do not halve.
    if ((rows - rect.height) % 2 != 0 && rect.height > 1) {
        // With 25 rows and a picture 24 high, one row would be left over; fitting again into 23
        // leaves one above and one below. The width is worked out anew, so the shape holds.
        rect = fit_picture(width, rect.height - 1, cell_width_px, cell_height_px);
    }
    // And as many columns either side: a column more or less, whichever
    // keeps nearer 4:3.
    if ((columns - rect.width) % 2 != 0) {
        // How many times taller than wide a cell is, with 2 assumed when its pixels are unknown.
        // It turns the 4:3 shape into a count of columns.
        const double aspect = cell_width_px > 0 && cell_height_px > 0
                                  ? static_cast<double>(cell_height_px) / cell_width_px
                                  : 2.0;
        // For 23 rows of 8x16 cells this is 23 * 4 / 3 * 2 = 61.3 columns. A width of 61 in 80
        // columns leaves 19, which is odd, so it grows to 62 and leaves 9 on either side.
        const double exact = rect.height * 4.0 / 3.0 * aspect;
        const bool wider = rect.width + 1 <= width && (exact > rect.width || rect.width == 1);
        rect.width += wider ? 1 : -1;
    }
    rect.column = std::max(columns - rect.width, 0) / 2;
    rect.row = std::max(rows - rect.height, 0) / 2;
    return rect;
}

// Sends the whole picture and shows it at the cursor, so the caller moves the cursor first. The
// terminal scales it to `columns` by `rows` cells. C=1 keeps the cursor where it is, and q=2
// silences the replies, which would otherwise arrive among the keys.
void append_kitty_image(std::string& out, const RgbaRows& picture, int columns, int rows) {
    std::string keys = "a=T,q=2,C=1,i=";
    append_number(keys, kKittyImageId);
    append_kitty_size(keys, picture);
    keys += ",c=";
    append_number(keys, columns);
    keys += ",r=";
    append_number(keys, rows);
    append_kitty_payload(out, keys, picture);
}

// Overwrites part of the stored image in place: r=1 names its first frame, and X=1 replaces pixels
// instead of blending them. `y` counts in the image's own pixels, not in cells. The image must
// already have been sent by append_kitty_image.
void append_kitty_rows(std::string& out, const RgbaRows& part, int y) {
    std::string keys = "a=f,r=1,X=1,q=2,x=0,i=";
    append_number(keys, kKittyImageId);
    keys += ",y=";
    append_number(keys, y);
    append_kitty_size(keys, part);
    append_kitty_payload(out, keys, part);
}

void append_kitty_delete(std::string& out) {
    out += "\x1b_Ga=d,d=I,q=2,i=";
    append_number(out, kKittyImageId);
    out += "\x1b\\";
}

// Writes one complete sixel image from palette indices. `indices` holds `height` rows of `width`,
// each value a valid place in `palette`, and `max_registers` is at least 1.
void append_sixel_band(std::string& out, std::span<const std::uint16_t> indices, int width,
                       int height, std::span<const std::uint32_t> palette, int max_registers) {
    // The colours of the band, the most used first; those beyond the
    // registers take the nearest register kept.
    std::vector<int> count(palette.size(), 0);
    for (std::uint16_t index : indices) {
        ++count[index];
    }
    std::vector<int> used;
    for (std::size_t i = 0; i < count.size(); ++i) {
        if (count[i] > 0) {
            used.push_back(static_cast<int>(i));
        }
    }
    // A stable sort, so equally used colours stay in palette order and the same band gives the
    // same bytes each time.
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return count[a] > count[b]; });
    const std::size_t kept = std::min(used.size(), static_cast<std::size_t>(max_registers));
    std::vector<int> reg(palette.size(), 0);
    for (std::size_t r = 0; r < used.size(); ++r) {
        if (r < kept) {
            reg[used[r]] = static_cast<int>(r);
            continue;
        }
        // The search starts at register 0 and moves only to a strictly nearer one, so a tie goes
        // to the more used colour. With 20 colours and 16 registers, the last four are matched
        // this way.
        int best = 0;
        for (std::size_t k = 1; k < kept; ++k) {
            if (distance(palette[used[r]], palette[used[k]]) <
                distance(palette[used[r]], palette[used[best]])) {
                best = static_cast<int>(k);
            }
        }
        reg[used[r]] = best;
    }

    // P2 = 1: bits left 0 (below the band's last row) keep what was there.
    out += "\x1bP0;1;0q\"1;1;";
    // The "1;1" before this asks for square pixels; the width and height that follow are the
    // band's size in pixels.
    append_number(out, width);
    out += ';';
    append_number(out, height);
    for (std::size_t r = 0; r < kept; ++r) {
        const std::uint32_t rgb = palette[used[r]];
        out += '#';
        append_number(out, static_cast<long>(r));
        out += ";2;";
        append_number(out, percent(rgb, 16));
        out += ';';
        append_number(out, percent(rgb, 8));
        out += ';';
        append_number(out, percent(rgb, 0));
    }
    // One line for each kept register, one byte for each column; the byte collects the six pixels
    // of a sixel character.
    std::vector<std::uint8_t> bits(kept * static_cast<std::size_t>(width));
    // Sixels are drawn in strips six pixels high. A band of 16 takes strips at 0, 6 and 12, and
    // the last fills only the lower four bits.
    for (int y0 = 0; y0 < height; y0 += 6) {
        std::fill(bits.begin(), bits.end(), 0);
        for (int i = 0; i < 6 && y0 + i < height; ++i) {
            const std::uint16_t* row = &indices[static_cast<std::size_t>((y0 + i) * width)];
            for (int x = 0; x < width; ++x) {
                // The top pixel is bit 0. A colour in rows 0 and 2 of a column gives 1 + 4 = 5,
                // sent as '?' + 5 = 'D'.
                bits[static_cast<std::size_t>(reg[row[x]] * width + x)] |=
                    static_cast<std::uint8_t>(1 << i);
            }
        }
        bool first = true;
        for (std::size_t r = 0; r < kept; ++r) {
            const std::uint8_t* line = &bits[r * static_cast<std::size_t>(width)];
            int end = width;
            // Empty columns at the right end are not sent, since the next '$' or '-' goes back to
            // the left edge anyway. A register with nothing in this strip is skipped whole.
            while (end > 0 && line[end - 1] == 0) {
                --end;
            }
            if (end == 0) {
                continue;
            }
            if (!first) {
                out += '$';  // back to the line's start for the next colour
            }
            first = false;
            out += '#';
            append_number(out, static_cast<long>(r));
            int x = 0;
            while (x < end) {
                int run = 1;
                while (x + run < end && line[x + run] == line[x]) {
                    ++run;
                }
                append_sixel_run(out, static_cast<char>('?' + line[x]), run);
                x += run;
            }
        }
        // Moves down to the next strip. After the last one it is left out, as it would begin a
        // strip below the band.
        if (y0 + 6 < height) {
            out += '-';
        }
    }
    out += "\x1b\\";
}

// What has to last between frames: the layout, the pixel maps, and a copy of what the terminal was
// last sent, against which the next frame is compared.
struct ImagePicture::Impl {
    TerminalGraphics graphics = TerminalGraphics::kitty;
    TerminalColours colours = TerminalColours::truecolor;
    CellRect rect;
    int cell_width_px = 1;
    int cell_height_px = 1;
    int sixel_registers = 16;

    // The screen through the DAC (kitty sends it as it is).
    std::vector<std::uint32_t> rgba =
        std::vector<std::uint32_t>(static_cast<std::size_t>(kScreenWidth * kScreenHeight));
    // sixel: the screen pixel of each pixel of the fitted picture.
    std::vector<int> source_x;
    // The screen row for each pixel row of the fitted picture, as source_x is for columns.
    std::vector<int> source_y;
    // Palette indices for one row of cells, filled again for each row that is sent.
    std::vector<std::uint16_t> band;

    Pixels last_pixels{};
    DacTable last_dac{};
    // False until a frame has been rendered, and again after clear; last_pixels and last_dac mean
    // nothing until it is true.
    bool have_last = false;
    bool kitty_sent = false;  // the image is in the terminal

    void kitty_pieces(const std::array<bool, kScreenHeight>& changed,
                      std::vector<std::string>& pieces) {
        // The first frame after a clear sends the image whole and places it. This relies on `rgba`
        // being complete, which holds because render converts every row when have_last is false.
        if (!kitty_sent) {
            std::string piece;
            append_cursor_to(piece, rect.column, rect.row);
            append_kitty_image(piece, {rgba, kScreenWidth, kScreenHeight}, rect.width, rect.height);
            pieces.push_back(std::move(piece));
            kitty_sent = true;
            return;
        }
        // Runs of changed rows, short gaps bridged: one command costs more
        // than a few rows that compress to almost nothing.
        constexpr int kGapRows = 8;
        for (int y = 0; y < kScreenHeight;) {
            if (!changed[static_cast<std::size_t>(y)]) {
                ++y;
                continue;
            }
            int end = y + 1;
            // If rows 10, 15 and 30 changed, 15 is four past the end of the first run and joins
            // it, while 30 is too far off. That gives one command for rows 10 to 15 and one for
            // row 30. Unchanged rows inside a run are still right in `rgba`.
            for (int next = end; next < kScreenHeight && next - end < kGapRows; ++next) {
                if (changed[static_cast<std::size_t>(next)]) {
                    end = next + 1;
                }
            }
            std::string piece;
            const auto first = static_cast<std::size_t>(y * kScreenWidth);
            append_kitty_rows(
                piece,
                {std::span(rgba).subspan(first, static_cast<std::size_t>((end - y) * kScreenWidth)),
                 kScreenWidth, end - y},
                y);
            pieces.push_back(std::move(piece));
            y = end;
        }
    }

    // Reads the colours from last_dac, so render has to store the new DAC before it calls this.
    void sixel_pieces(const Pixels& pixels, const std::array<bool, kScreenHeight>& changed,
                      std::vector<std::string>& pieces) {
        std::array<std::uint32_t, 256> palette{};
        for (std::size_t e = 0; e < palette.size(); ++e) {
            // Widens a 6-bit DAC value to 8 bits by repeating its top bits at the bottom, so that
            // 63 becomes 255 and not 252; 32 becomes 130.
            const auto widen = [&](std::size_t c) -> std::uint32_t {
                const std::uint32_t v = last_dac[3 * e + c] & 0x3F;
                return (v << 2) | (v >> 4);
            };
            palette[e] = (widen(0) << 16) | (widen(1) << 8) | widen(2);
        }
        const int width = static_cast<int>(source_x.size());
        // The unit is a row of cells, because a sixel image starts at the cursor and the cursor
        // moves by cells. One changed screen row under it sends the whole row of cells again.
        for (int k = 0; k < rect.height; ++k) {
            const int top = k * cell_height_px;
            bool touched = false;
            for (int ty = top; ty < top + cell_height_px; ++ty) {
                touched = touched || changed[static_cast<std::size_t>(source_y[ty])];
            }
            if (!touched) {
                continue;
            }
            for (int ty = 0; ty < cell_height_px; ++ty) {
                const std::uint8_t* row =
                    &pixels[static_cast<std::size_t>(source_y[top + ty] * kScreenWidth)];
                std::uint16_t* dest = &band[static_cast<std::size_t>(ty * width)];
                for (int tx = 0; tx < width; ++tx) {
                    dest[tx] = row[source_x[tx]];
                }
            }
            std::string piece;
            append_cursor_to(piece, rect.column, rect.row + k);
            append_sixel_band(piece, band, width, cell_height_px, palette, sixel_registers);
            pieces.push_back(std::move(piece));
        }
    }
};

// Works out the pixel maps once; a new size needs a new object. Cell sizes below 1 are raised to
// 1, and the registers are held between 2 and the 256 colours of the palette.
ImagePicture::ImagePicture(TerminalGraphics graphics, TerminalColours colours, CellRect rect,
                           int cell_width_px, int cell_height_px, int sixel_registers)
    : rect_(rect), impl_(std::make_unique<Impl>()) {
    Impl& im = *impl_;
    im.graphics = graphics;
    im.colours = colours;
    im.rect = rect;
    im.cell_width_px = std::max(cell_width_px, 1);
    im.cell_height_px = std::max(cell_height_px, 1);
    im.sixel_registers = std::clamp(sixel_registers, 2, 256);
    if (graphics == TerminalGraphics::sixel) {
        // Each pixel of the fitted picture shows the screen pixel under its
        // centre: the pixel art stays sharp and in the DAC's colours.
        const int width_px = rect.width * im.cell_width_px;
        const int height_px = rect.height * im.cell_height_px;
        for (int x = 0; x < width_px; ++x) {
            // Working in half pixels finds the centre without fractions. For 4 screen pixels
            // across 8, x = 0 and 1 give 0, x = 2 gives 5 * 4 / 16 = 1, and x = 7 gives 3, so the
            // result stays inside the screen.
            im.source_x.push_back((2 * x + 1) * kScreenWidth / (2 * width_px));
        }
        for (int y = 0; y < height_px; ++y) {
            im.source_y.push_back((2 * y + 1) * kScreenHeight / (2 * height_px));
        }
        im.band.resize(static_cast<std::size_t>(width_px) *
                       static_cast<std::size_t>(im.cell_height_px));
    }
}

ImagePicture::~ImagePicture() = default;

// Only kitty holds an image under an id that has to be deleted. kitty_sent stays as it was, so a
// picture that is to be shown again must go through clear first.
void ImagePicture::release(std::string& out) const {
    if (impl_->graphics == TerminalGraphics::kitty) {
        append_kitty_delete(out);
    }
}

// Blanks the whole screen and makes the next render send everything.
void ImagePicture::clear(std::string& out, int columns, int rows) {
    Impl& im = *impl_;
    release(out);
    // These two are reset together: a new image needs every row converted again, and have_last
    // being false sees to that.
    im.kitty_sent = false;
    im.have_last = false;
    out += "\x1b[0m\x1b[2J";
    out += black_background(im.colours);
    // Black blanks are written over every cell, so the black does not depend on which colour the
    // terminal erases with.
    for (int row = 0; row < rows; ++row) {
        append_cursor_to(out, 0, row);
        out.append(static_cast<std::size_t>(columns), ' ');
    }
}

// Appends only what differs from the last frame, and nothing at all when the screen and DAC are
// the same. draw_if_due then finds no bytes and does not push back the time of the next frame.
void ImagePicture::render(const Display& display, std::string& out) {
    Impl& im = *impl_;
    const Pixels& pixels = display.pixels();
    const DacTable& dac = display.dac();
    // A DAC change marks every row, since the same index may now stand for another colour.
    const bool all = !im.have_last || dac != im.last_dac;
    std::array<bool, kScreenHeight> changed{};
    bool any = all;
    for (int y = 0; y < kScreenHeight; ++y) {
        const auto at = static_cast<std::size_t>(y * kScreenWidth);
        changed[static_cast<std::size_t>(y)] =
            all || std::memcmp(&pixels[at], &im.last_pixels[at], kScreenWidth) != 0;
        any = any || changed[static_cast<std::size_t>(y)];
    }
    if (!any) {
        return;
    }
    // Stored before the pieces are built, because sixel_pieces takes its palette from last_dac.
    // The comparison above has already used the old copy.
    im.last_pixels = pixels;
    im.last_dac = dac;
    im.have_last = true;
    std::vector<std::string> pieces;
    if (im.graphics == TerminalGraphics::kitty) {
        // Only the changed rows are converted; the others still hold their colours from earlier
        // frames, as the DAC has not changed for them.
        const std::array<std::uint32_t, 256> palette = dac_as_rgba(dac);
        for (int y = 0; y < kScreenHeight; ++y) {
            if (changed[static_cast<std::size_t>(y)]) {
                for (int x = 0; x < kScreenWidth; ++x) {
                    const auto at = static_cast<std::size_t>(y * kScreenWidth + x);
                    im.rgba[at] = palette[pixels[at]];
                }
            }
        }
        im.kitty_pieces(changed, pieces);
    } else {
        im.sixel_pieces(pixels, changed, pieces);
    }
    // The pieces stay separate up to here so that a long frame is divided between commands and not
    // inside one.
    append_synced(out, pieces);
}

}  // namespace tw
