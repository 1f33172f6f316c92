// The terminal front end's picture: the 320x200 screen through the DAC,
// scaled to 8 pixel rows per cell row, made into cells (terminal_cells.h)
// and sent as the cells that changed, fitted to the terminal in 4:3 (sixel
// and kitty images: terminal_images.h). Over a small picture the words are
// written as characters (terminal_overlay.h). No terminal is touched: the
// bytes go to a string that terminal_frontend.cpp writes.
#include "frontends/terminal/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "frontends/terminal/terminal_cells.h"
#include "frontends/terminal/terminal_overlay.h"
#include "system/utf8.h"

namespace tw {
namespace {

constexpr std::string_view kSyncBegin = "\x1b[?2026h";  // synchronized output (mode 2026)
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
constexpr std::string_view kClear = "\x1b[2J";

// One output row of the vertical scaling: the source rows it covers and
// their weights, which sum to kScreenHeight.
struct RowSpan {
    int first = 0;
    std::array<int, 8> weight{};
    int count = 0;
};

std::vector<RowSpan> vertical_spans(int out_rows) {
    std::vector<RowSpan> spans(static_cast<std::size_t>(out_rows));
    for (int y = 0; y < out_rows; ++y) {
        // Output row y covers source rows [y * 200 / H, (y + 1) * 200 / H),
        // here counted in units of 1 / H source row.
        const int begin = y * kScreenHeight;
        const int end = (y + 1) * kScreenHeight;
        RowSpan& span = spans[static_cast<std::size_t>(y)];
        span.first = begin / out_rows;
        for (int k = span.first; k * out_rows < end && span.count < 8; ++k) {
            const int overlap = std::min(end, (k + 1) * out_rows) - std::max(begin, k * out_rows);
            span.weight[static_cast<std::size_t>(span.count++)] = overlap;
        }
    }
    return spans;
}

// The entries a row shows: a masked pixel shows entry 0.
EntrySet entries_of(const std::uint8_t* row, const ColumnSet& mask) {
    EntrySet used;
    for (int x = 0; x < kScreenWidth; ++x) {
        used.set(mask.test(static_cast<std::size_t>(x)) ? 0 : row[x]);
    }
    return used;
}

}  // namespace

struct TerminalPicture::Impl {
    TerminalColours colours;
    CellRect rect;

    // The screen through the DAC, and scaled to 8 rows per cell row.
    std::vector<std::uint32_t> rgba =
        std::vector<std::uint32_t>(static_cast<std::size_t>(kScreenWidth * kScreenHeight));
    std::vector<std::uint32_t> scaled;
    // For each screen row, the columns whose colour the last render changed.
    std::array<ColumnSet, kScreenHeight> rgba_changed{};
    std::vector<RowSpan> spans;

    // The input of the last frame, to find the rows that changed: a row
    // changes with its pixels or with the colour of an entry it uses.
    Pixels last_pixels{};
    DacTable last_dac{};
    std::array<EntrySet, kScreenHeight> row_entries{};
    PictureMasks last_masks{};
    bool have_last = false;

    // The cells of the picture as chafa made them, per terminal cell.
    std::vector<Cell> picture;
    CellMaker cells;
    ColourMatcher matcher;
    TextOverlay overlay;
    RenderWork work;

    Cell black;               // a cleared cell
    std::vector<Cell> shown;  // what the terminal's cells hold now
    // The terminal's cursor and colours as the last frame left them; -1 when
    // not known.
    int cursor_column = -1;
    int cursor_row = -1;
    std::int32_t current_fg = -1;
    std::int32_t current_bg = -1;

    Impl(TerminalColours c, TerminalGraphics g, CellRect r, int cell_width_px, int cell_height_px)
        : colours(c),
          rect(r),
          spans(vertical_spans(r.height * kCellPixels)),
          picture(static_cast<std::size_t>(r.width * r.height)),
          cells(c, r, cell_width_px, cell_height_px),
          matcher(c, cell_width_px, cell_height_px),
          overlay(r, shows_text_as_characters(g, r), c),
          black(cells.black()),
          shown(picture.size(), black) {
        scaled.assign(static_cast<std::size_t>(r.height * kCellPixels * kScreenWidth), 0);
    }

    // A blank's foreground is not seen, and goes unsent; but for the words'
    // blanks (`words`): a multiplexer keeps the colour a blank was written
    // in, and a line's first letter then seems to have none of its own.
    void append_cell(std::string& out, const Cell& cell, bool words) {
        const bool fg_needed = (cell.ch != ' ' || words) && cell.fg != current_fg;
        const bool bg_needed = cell.bg != current_bg;
        if (fg_needed || bg_needed) {
            out += "\x1b[";
            if (fg_needed) {
                append_colour(out, colours, true, cell.fg);
                current_fg = cell.fg;
            }
            if (bg_needed) {
                if (fg_needed) {
                    out += ';';
                }
                append_colour(out, colours, false, cell.bg);
                current_bg = cell.bg;
            }
            out += 'm';
        }
        append_utf8(out, cell.ch);
    }

    // The cells of cell row y that differ from those shown, each reached by
    // the shortest cursor move. Opens the synchronized-output bracket before
    // the first cell of the frame.
    void append_changed_cells(int y, std::string& out, bool& any) {
        const int row = rect.row + y;
        for (int x = 0; x < rect.width; ++x) {
            const auto at = static_cast<std::size_t>(y * rect.width + x);
            const Cell* over = overlay.over(at);
            const Cell& cell = over != nullptr ? *over : picture[at];
            Cell& old = shown[static_cast<std::size_t>(y * rect.width + x)];
            if (cell == old) {
                continue;
            }
            if (!any) {
                out += kSyncBegin;
                any = true;
            }
            const int column = rect.column + x;
            if (row == cursor_row && column > cursor_column && cursor_column >= 0) {
                out += "\x1b[";
                if (column - cursor_column > 1) {
                    append_number(out, column - cursor_column);
                }
                out += 'C';
            } else if (row != cursor_row || column != cursor_column) {
                append_cursor_to(out, column, row);
            }
            append_cell(out, cell, over != nullptr);
            old = cell;
            cursor_column = column + 1;
            cursor_row = row;
        }
        // Past the last column the cursor waits to wrap: its place is not to
        // be trusted.
        if (cursor_row == row && cursor_column >= rect.column + rect.width) {
            cursor_row = -1;
        }
    }

    // Scaled row y from the source rows it covers, in the columns of
    // `source_columns` (where those rows changed); marks the columns that
    // changed in `changed`.
    void scale_row(int y, const ColumnSet& source_columns, ColumnSet& changed) {
        const RowSpan& span = spans[static_cast<std::size_t>(y)];
        std::uint32_t* dest = &scaled[static_cast<std::size_t>(y * kScreenWidth)];
        for (int x = 0; x < kScreenWidth; ++x) {
            if (!source_columns.test(static_cast<std::size_t>(x))) {
                continue;
            }
            std::uint32_t r = 0;
            std::uint32_t g = 0;
            std::uint32_t b = 0;
            for (int i = 0; i < span.count; ++i) {
                const std::uint32_t p =
                    rgba[static_cast<std::size_t>((span.first + i) * kScreenWidth + x)];
                const auto w = static_cast<std::uint32_t>(span.weight[static_cast<std::size_t>(i)]);
                r += (p & 0xFF) * w;
                g += ((p >> 8) & 0xFF) * w;
                b += ((p >> 16) & 0xFF) * w;
            }
            constexpr std::uint32_t kHalf = kScreenHeight / 2;
            const std::uint32_t pixel = ((r + kHalf) / kScreenHeight) |
                                        (((g + kHalf) / kScreenHeight) << 8) |
                                        (((b + kHalf) / kScreenHeight) << 16) | 0xFF000000u;
            if (dest[x] != pixel) {
                changed.set(static_cast<std::size_t>(x));
                dest[x] = pixel;
            }
        }
    }

    void render_symbols(bool all, std::string& out) {
        bool any = false;
        for (int y = 0; y < rect.height; ++y) {
            ColumnSet columns;
            bool rescaled = false;
            for (int k = y * kCellPixels; k < (y + 1) * kCellPixels; ++k) {
                const RowSpan& span = spans[static_cast<std::size_t>(k)];
                ColumnSet source_columns;
                if (all) {
                    source_columns.set();
                }
                for (int i = 0; i < span.count; ++i) {
                    source_columns |= rgba_changed[static_cast<std::size_t>(span.first + i)];
                }
                if (source_columns.any()) {
                    scale_row(k, source_columns, columns);
                    rescaled = true;
                }
            }
            if (rescaled) {
                work.rows_redrawn.push_back(y);
            }
            const bool changed = all || columns.any();
            if (changed) {
                cells.make(y, &scaled[static_cast<std::size_t>(y * kCellPixels * kScreenWidth)],
                           columns, all, &picture[static_cast<std::size_t>(y * rect.width)], work);
            }
            if (changed || overlay.row_changed(y)) {
                append_changed_cells(y, out, any);
            }
        }
        if (any) {
            out += kSyncEnd;
        }
        overlay.sent();
    }
};

CellRect fit_picture(int columns, int rows, int cell_width_px, int cell_height_px) {
    const bool cell_known = cell_width_px > 0 && cell_height_px > 0;
    const double cell_aspect =
        cell_known ? static_cast<double>(cell_height_px) / cell_width_px : 2.0;
    // Width in cells for a 4:3 picture of h rows: w * cell_w / (h * cell_h) = 4 / 3.
    const double cells_per_row = 4.0 / 3.0 * cell_aspect;
    // At most four cells a screen pixel each way (more shows nothing finer),
    // and an image no larger than the largest window a terminal may report.
    int max_width = std::clamp(columns, 1, kMaxPictureColumns);
    int max_height = std::clamp(rows, 1, kMaxPictureRows);
    if (cell_known) {
        max_width = std::clamp(kMaxPicturePx / cell_width_px, 1, max_width);
        max_height = std::clamp(kMaxPicturePx / cell_height_px, 1, max_height);
    }
    // In doubles until clamped, so that no cell shape overflows an int.
    double height = max_height;
    double width = std::max(std::round(height * cells_per_row), 1.0);
    if (width > max_width) {
        width = max_width;
        height =
            std::clamp(std::round(width / cells_per_row), 1.0, static_cast<double>(max_height));
    }
    CellRect rect;
    rect.width = static_cast<int>(width);
    rect.height = static_cast<int>(height);
    rect.column = std::max(columns - rect.width, 0) / 2;
    rect.row = std::max(rows - rect.height, 0) / 2;
    return rect;
}

void append_number(std::string& out, long n) {
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, end);
}

void append_cursor_to(std::string& out, int column, int row) {
    out += "\x1b[";
    append_number(out, row + 1);
    out += ';';
    append_number(out, column + 1);
    out += 'H';
}

bool shows_text_as_characters(TerminalGraphics graphics, CellRect rect) {
    // A glyph is 8x8 pixels: it needs as many symbols each way.
    return graphics == TerminalGraphics::symbols &&
           (rect.width < 8 * kCellColumns || rect.height < 8 * kCellRows);
}

TerminalPicture::TerminalPicture(TerminalColours colours, TerminalGraphics graphics, CellRect rect,
                                 int cell_width_px, int cell_height_px)
    : rect_(rect), impl_([&] {
          // One thread: a frame is small, and worker threads would be more
          // threads for the terminal's signals to land on.
          chafa_set_n_threads(1);
          if (graphics != TerminalGraphics::symbols) {
              throw std::logic_error(
                  "TerminalPicture draws character cells: images are ImagePicture's");
          }
          return std::make_unique<Impl>(colours, graphics, rect, cell_width_px, cell_height_px);
      }()) {}

TerminalPicture::~TerminalPicture() = default;

void TerminalPicture::clear(std::string& out, int columns, int rows) {
    Impl& im = *impl_;
    // Erased in the default colours, then the margins written out in black:
    // a terminal without bce (GNU screen as shipped) erases in its default
    // background whatever colour is set.
    out += "\x1b[0m";
    out += kClear;
    out += "\x1b[";
    append_colour(out, im.colours, false, im.black.bg);
    out += 'm';
    const auto blanks = [&](int column, int row, int count) {
        if (count > 0) {
            append_cursor_to(out, column, row);
            out.append(static_cast<std::size_t>(count), ' ');
        }
    };
    const CellRect& r = rect_;
    for (int row = 0; row < rows; ++row) {
        if (row < r.row || row >= r.row + r.height) {
            blanks(0, row, columns);
        } else {
            blanks(0, row, r.column);
            blanks(r.column + r.width, row, columns - r.column - r.width);
        }
    }
    // No cell of the picture is known: the next frame writes every one, the
    // black ones too.
    im.shown.assign(im.shown.size(), Cell{.ch = 0});
    im.have_last = false;
    im.cursor_row = -1;
    im.cursor_column = -1;
    im.current_fg = -1;
    im.current_bg = im.black.bg;
}

void TerminalPicture::render(const Display& display, std::string& out) {
    Impl& im = *impl_;
    im.work = {};
    const Pixels& pixels = display.pixels();
    const DacTable& dac = display.dac();
    const bool first = !im.have_last;
    const EntrySet recoloured = first ? EntrySet().set() : changed_entries(dac, im.last_dac);
    // Words written as characters leave their pixels to the background in
    // the picture, so that no part of their glyphs shows in the cells around.
    const PictureMasks masks = im.overlay.masks(display);
    std::array<bool, kScreenHeight> source_changed{};
    std::array<bool, kScreenHeight> pixels_changed{};
    bool any_changed = false;
    for (int y = 0; y < kScreenHeight; ++y) {
        const std::size_t at = static_cast<std::size_t>(y * kScreenWidth);
        const auto row = static_cast<std::size_t>(y);
        const ColumnSet& mask = masks[row];
        const bool redrawn = first || mask != im.last_masks[row] ||
                             std::memcmp(&pixels[at], &im.last_pixels[at], kScreenWidth) != 0;
        if (redrawn) {
            im.row_entries[row] = entries_of(&pixels[at], mask);
        }
        pixels_changed[row] = redrawn;
        source_changed[row] = redrawn || (im.row_entries[row] & recoloured).any();
        any_changed = any_changed || source_changed[row];
    }
    const std::array<std::uint32_t, 256> palette = dac_as_rgba(dac);
    im.overlay.update(display, palette, first, im.matcher);
    any_changed = any_changed || im.overlay.changed();
    if (!any_changed) {
        return;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
        const auto row = static_cast<std::size_t>(y);
        ColumnSet& columns = im.rgba_changed[row];
        columns.reset();
        if (!source_changed[row]) {
            continue;
        }
        const ColumnSet& mask = masks[row];
        for (int x = 0; x < kScreenWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * kScreenWidth + x);
            const std::uint32_t colour =
                palette[mask.test(static_cast<std::size_t>(x)) ? 0 : pixels[at]];
            if (im.rgba[at] != colour) {
                im.rgba[at] = colour;
                columns.set(static_cast<std::size_t>(x));
            }
        }
        if (pixels_changed[row]) {
            std::memcpy(&im.last_pixels[row * kScreenWidth], &pixels[row * kScreenWidth],
                        kScreenWidth);
        }
    }
    im.last_dac = dac;
    im.last_masks = masks;
    im.have_last = true;
    im.render_symbols(first, out);
}

const RenderWork& TerminalPicture::last_work() const {
    return impl_->work;
}

}  // namespace tw
