/*
 * Turns successive palette-indexed pictures into GIF blocks, each coded against the colours
 * already on the screen. The frame method finds the changed rectangle, picks a colour table, maps
 * pixels to codes and hands them to gif_lzw, which matches strings through StringTable and packs
 * its codes with BitBlocks. The state that lasts between calls is the file's colour table, fixed
 * by the first picture, and shown_, the colour of every pixel. Since a later frame codes only
 * differences from shown_, the frames returned must reach the file in order and with none dropped.
 */
#include "record/gif_frames.h"

#include <algorithm>
#include <unordered_map>

namespace tw {
namespace {

constexpr int kLongestCode = 12;
constexpr int kMostCodes = 1 << kLongestCode;

// Low byte first, as GIF stores its numbers: 640 (0x280) goes out as 0x80, 0x02. Higher bits are
// dropped, so sizes and positions must stay within 65535.
void put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put_colour(std::vector<std::uint8_t>& out, std::uint32_t rgb) {
    out.push_back(static_cast<std::uint8_t>(rgb >> 16));
    out.push_back(static_cast<std::uint8_t>(rgb >> 8));
    out.push_back(static_cast<std::uint8_t>(rgb));
}

// The codes bits, low bit first, cut into sub-blocks of at most 255 bytes.
class BitBlocks {
public:
    explicit BitBlocks(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(int code, int bits) {
        // Fewer than 8 bits wait between calls, so with a code of at most 12 bits the total is at
        // most 19 and fits the 32-bit word.
        pending_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            byte(static_cast<std::uint8_t>(pending_ & 0xFF));
            pending_ >>= 8;
            count_ -= 8;
        }
    }
    // To be called once, after the last code: it pads a partial byte with zero bits, sends the
    // unfilled block, and writes the zero length that ends the sub-blocks.
    void end() {
        if (count_ > 0) {
            byte(static_cast<std::uint8_t>(pending_ & 0xFF));
        }
        if (!block_.empty()) {
            flush();
        }
        out_.push_back(0);
    }

private:
    void byte(std::uint8_t b) {
        block_.push_back(b);
        // The length goes in one byte ahead of the data, so a block is sent as soon as it holds
        // 255.
        if (block_.size() == 255) {
            flush();
        }
    }
    void flush() {
        out_.push_back(static_cast<std::uint8_t>(block_.size()));
        out_.insert(out_.end(), block_.begin(), block_.end());
        block_.clear();
    }
    std::vector<std::uint8_t>& out_;
    std::vector<std::uint8_t> block_;
    std::uint32_t pending_ = 0;
    int count_ = 0;
};

// The string table: a code for each (prefix code, next symbol) seen, in an
// open hash table twice the codes' number.
class StringTable {
public:
    // Probes slot by slot from the hash until the key or an empty slot turns up, and gives -1 for
    // the latter. The search ends because gif_lzw clears the table before its codes run out, which
    // leaves over half of the slots empty.
    int find(int prefix, int symbol) const {
        const std::uint32_t key = static_cast<std::uint32_t>(prefix) << 8 | symbol;
        for (std::uint32_t at = slot(key);; at = (at + 1) & (kSlots - 1)) {
            if (keys_[at] == 0) {
                return -1;
            }
            // Keys are stored plus one, since 0 marks an empty slot and prefix 0 with symbol 0 is
            // a real key.
            if (keys_[at] == key + 1) {
                return codes_[at];
            }
        }
    }
    // Does not look for an existing entry, so call it only after find has returned -1 for the same
    // pair.
    void add(int prefix, int symbol, int code) {
        const std::uint32_t key = static_cast<std::uint32_t>(prefix) << 8 | symbol;
        std::uint32_t at = slot(key);
        while (keys_[at] != 0) {
            at = (at + 1) & (kSlots - 1);
        }
        keys_[at] = key + 1;
        codes_[at] = static_cast<std::int16_t>(code);
    }
    void clear() { std::fill(keys_.begin(), keys_.end(), 0); }

private:
    static constexpr std::uint32_t kSlots = 2 * kMostCodes;
    static std::uint32_t slot(std::uint32_t key) {
        // The top 13 bits of the 32-bit product, a number from 0 to 8191, which is exactly the
        // range of kSlots.
        return (key * 2654435761u) >> 19 & (kSlots - 1);
    }
    std::vector<std::uint32_t> keys_ = std::vector<std::uint32_t>(kSlots, 0);
    std::vector<std::int16_t> codes_ = std::vector<std::int16_t>(kSlots, 0);
};

// The number of bits that index a table of n entries, at least one.
int table_bits(int n) {
    int bits = 1;
    while ((1 << bits) < n) {
        ++bits;
    }
    return bits;
}

}  // namespace

// Every symbol must be below 1 << min_code_size, as the next two codes mean clear and end. With a
// minimum size of 2, the symbols 1 1 1 give the codes 4 (clear), 1, 6, 5 (end), where 6 is the
// string "1 1" added after the first 1 went out.
std::vector<std::uint8_t> gif_lzw(std::span<const std::uint8_t> codes, int min_code_size) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(min_code_size)};
    BitBlocks bits(out);
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    StringTable table;
    int next = clear + 2;
    int width = min_code_size + 1;
    bits.put(clear, width);
    if (codes.empty()) {
        bits.put(end, width);
        bits.end();
        return out;
    }
    // The code of the longest string matched so far, not yet written; the loop extends it or
    // writes it, and the last one goes out after the loop.
    int prefix = codes[0];
    for (std::size_t i = 1; i < codes.size(); ++i) {
        const int symbol = codes[i];
        const int found = table.find(prefix, symbol);
        if (found >= 0) {
            prefix = found;
            continue;
        }
        bits.put(prefix, width);
        table.add(prefix, symbol, next++);
        // A reader widens its codes once its table's next entry needs the
        // bit; it adds each entry a code later than we do.
        if (next > (1 << width) && width < kLongestCode) {
            ++width;
        }
        // Starts over before the codes outgrow 12 bits. The clear code still goes out at the old
        // width, because the reader resets its own only after reading it. The pending symbol
        // carries over as the next prefix, so no pixel is lost.
        if (next >= kMostCodes - 1) {
            bits.put(clear, width);
            table.clear();
            next = clear + 2;
            width = min_code_size + 1;
        }
        prefix = symbol;
    }
    bits.put(prefix, width);
    bits.put(end, width);
    bits.end();
    return out;
}

// The zeros in shown_ are never compared with anything: the first frame overwrites them all.
GifFrames::GifFrames(int width, int height)
    : width_(width), height_(height), shown_(static_cast<std::size_t>(width) * height, 0) {}

std::vector<std::uint8_t> GifFrames::frame(const std::uint8_t* indices, int stride,
                                           const std::array<std::uint32_t, 256>& palette_in,
                                           bool always) {
    std::array<std::uint32_t, 256> palette{};
    for (int e = 0; e < 256; ++e) {
        // Drops the top byte, so that entries differing only there count as the same colour.
        palette[e] = palette_in[e] & 0xFFFFFF;
    }
    std::vector<std::uint8_t> out;
    // Graphic control: drawn over what stands (disposal 1), the transparent
    // index if any; the muxer writes the delay.
    const auto control = [&out](bool transparent, int index) {
        out.insert(out.end(),
                   {0x21, 0xF9, 0x04, static_cast<std::uint8_t>(1 << 2 | (transparent ? 1 : 0)), 0,
                    0, static_cast<std::uint8_t>(index), 0});
    };
    const auto descriptor = [&out](int x, int y, int w, int h, int local_bits) {
        out.push_back(0x2C);
        put16(out, x);
        put16(out, y);
        put16(out, w);
        put16(out, h);
        // The table's size is stored as its bits less one: 3 bits give 0x82, a table of 8 entries.
        // With 0 the image uses the file's table.
        out.push_back(static_cast<std::uint8_t>(local_bits > 0 ? 0x80 | (local_bits - 1) : 0));
    };
    if (!started_) {
        started_ = true;
        global_ = palette;
        out.insert(out.end(), {'G', 'I', 'F', '8', '9', 'a'});
        put16(out, width_);
        put16(out, height_);
        out.insert(out.end(), {0xF7, 0, 0});  // a table of 256, background 0, square pixels
        for (const std::uint32_t c : global_) {
            put_colour(out, c);
        }
        control(false, 0);
        descriptor(0, 0, width_, height_, 0);
        // The file's table is this very palette, so the indices serve as codes unchanged. They are
        // copied because stride may be wider than the picture.
        std::vector<std::uint8_t> codes(static_cast<std::size_t>(width_) * height_);
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* row = indices + static_cast<std::ptrdiff_t>(y) * stride;
            std::copy(row, row + width_, codes.begin() + static_cast<std::ptrdiff_t>(y) * width_);
            for (int x = 0; x < width_; ++x) {
                shown_[static_cast<std::size_t>(y) * width_ + x] = palette[row[x]];
            }
        }
        const std::vector<std::uint8_t> data = gif_lzw(codes, 8);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

    // The rectangle around what changed, and the entries it now shows.
    int left = width_;
    int right = -1;
    int top = height_;
    int bottom = -1;
    std::array<bool, 256> used{};
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = indices + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint32_t* was = shown_.data() + static_cast<std::size_t>(y) * width_;
        for (int x = 0; x < width_; ++x) {
            if (palette[row[x]] != was[x]) {
                used[row[x]] = true;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        if (!always) {
            return out;
        }
        left = right = top = bottom = 0;  // one pixel, transparent
    }
    // Each colour once: the entries of a colour give way to its first.
    std::array<int, 256> colour_of{};
    std::vector<int> colours;  // the first entry of each colour shown anew
    for (int e = 0; e < 256; ++e) {
        // The search stops short of e, so an entry with no earlier twin gets its own number. If
        // entries 3 and 9 hold one colour, both map to 3.
        colour_of[e] = static_cast<int>(
            std::find(palette.begin(), palette.begin() + e, palette[e]) - palette.begin());
        if (used[e] && std::find(colours.begin(), colours.end(), colour_of[e]) == colours.end()) {
            colours.push_back(colour_of[e]);
        }
    }
    // The code of each colour: the file's table where it has them all and
    // an entry to spare for the transparent, else a table of their own.
    std::unordered_map<std::uint32_t, int> in_global;
    // Runs downwards so that the lowest entry of a repeated colour is the one kept; its twins stay
    // free for the transparent code.
    for (int e = 255; e >= 0; --e) {
        in_global[global_[e]] = e;
    }
    std::array<int, 256> code{};
    // With at most 255 colours to place, at least one of the 256 entries is left over, so the
    // search for a free one below cannot fail.
    bool global = colours.size() < 256;
    std::array<bool, 256> taken{};
    for (const int c : colours) {
        const auto g = in_global.find(palette[c]);
        if (g == in_global.end()) {
            global = false;
            break;
        }
        code[c] = g->second;
        taken[g->second] = true;
    }
    bool transparent = colours.size() < 256;
    int clear_code = 0;
    int local_bits = 0;
    std::vector<std::uint32_t> table;
    if (global) {
        clear_code = static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    } else if (transparent) {
        // Codes are numbered from 0 afresh, replacing what the loop above may have set before it
        // gave up. Five colours take 0 to 4 and the transparent code is 5; the six entries are
        // then padded to 8. The transparent entry's own colour is not seen.
        for (std::size_t i = 0; i < colours.size(); ++i) {
            code[colours[i]] = static_cast<int>(i);
            table.push_back(palette[colours[i]]);
        }
        clear_code = static_cast<int>(table.size());
        table.push_back(0);
    } else {
        // Every colour is new: the rectangle whole, in the palette's colours.
        for (int e = 0; e < 256; ++e) {
            code[e] = colour_of[e];
            table.push_back(palette[e]);
        }
    }
    if (!global) {
        local_bits = table_bits(static_cast<int>(table.size()));
        table.resize(std::size_t{1} << local_bits, 0);
    }
    control(transparent, clear_code);
    const int w = right - left + 1;
    const int h = bottom - top + 1;
    descriptor(left, top, w, h, local_bits);
    for (const std::uint32_t c : table) {
        put_colour(out, c);
    }
    std::vector<std::uint8_t> codes;
    codes.reserve(static_cast<std::size_t>(w) * h);
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* row = indices + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint32_t* was = shown_.data() + static_cast<std::size_t>(y) * width_;
        for (int x = left; x <= right; ++x) {
            const std::uint32_t now = palette[row[x]];
            // An unchanged pixel may show a colour that has no code in the table, so it has to
            // take the transparent one. A changed pixel's colour was collected above and has a
            // code.
            if (transparent && now == was[x]) {
                codes.push_back(static_cast<std::uint8_t>(clear_code));
            } else {
                codes.push_back(static_cast<std::uint8_t>(code[colour_of[row[x]]]));
                // Keeps shown_ equal to what a viewer now sees, which the next call compares
                // against.
                was[x] = now;
            }
        }
    }
    // GIF allows no minimum code size below 2, even for a table of two entries: one new colour
    // plus the transparent makes 1 bit of table but is coded with 2.
    const std::vector<std::uint8_t> data = gif_lzw(codes, std::max(2, global ? 8 : local_bits));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace tw
