#include "show/credits.h"

#include <array>
#include <cmath>
#include <vector>

#include "show/glyph_scan.h"

namespace tw {
namespace {

constexpr const char* kTitleText = "MossKite Thornwhistle credits:";
// 240 x 8 pixels need 1924 bytes; each layer holds 3840.
constexpr std::size_t kLayerWords = 1920;
constexpr float kFadeStep_s = 0.01f;
constexpr float kFrame_s = 0.01f;
constexpr float kPage_s = 5.0f;

struct CreditPage {
    const char* label;
    std::int16_t label_width;
    const char* name;  // seven characters, blank-padded to centre it
};

constexpr std::array<CreditPage, 5> kCreditPages = {{
    {"Code:", 40, "  Vux  "},
    {"Texts:", 48, "Pendrix"},
    {"Texts:", 48, "  Vux  "},
    {"Texts:", 48, " Kelbo "},
    {"Texts:", 48, " Dorn  "},
}};

void fade_step(Machine& m, const ShowState& state, std::int16_t k) {
    const float mark = m.clock_seconds();
    write_snapshot(m, state, SnapshotTransform::scaled_down, k);
    m.timed_wait(mark, kFadeStep_s, WaitTest::greater);
}

std::vector<std::uint16_t> capture_title_layer(Machine& m, int colour) {
    m.clear_screen();
    m.set_text_colour(colour);
    m.print_line(kTitleText);
    std::vector<std::uint16_t> layer(kLayerWords);
    m.capture_block(0, 0, 239, 7, layer);
    return layer;
}

// The layers sit one pixel apart diagonally and combine by OR: 40, 42 and 44
// share bit 5 and 3, so B over C stays 42, A over C stays 44 and A with B
// gives 46, whatever the order of pasting.
void build_title(Machine& m) {
    const std::vector<std::uint16_t> a = capture_title_layer(m, 44);
    const std::vector<std::uint16_t> b = capture_title_layer(m, 42);
    const std::vector<std::uint16_t> c = capture_title_layer(m, 40);
    m.clear_screen();
    m.paste_block(40, 15, c, Machine::PasteAction::bit_or);
    m.paste_block(41, 16, b, Machine::PasteAction::bit_or);
    m.paste_block(42, 17, a, Machine::PasteAction::bit_or);
}

// Greens and cyans by pixel row: 50, 52, 52, 50, 48, 48, 49, 51.
int stripe_colour(int y) {
    return static_cast<int>(std::nearbyint(std::sin(static_cast<float>(y)) * 2.0f + 50.0f));
}

void draw_label(Machine& m, std::int16_t width) {
    glyph_scan(m, 0, 0, width, 8,
               [&m](int x, int y) { m.set_pixel(x + 140, y + 60, stripe_colour(y)); });
}

// Every glyph column moves as a whole by the rounded sine of its place in
// the wave; the name is drawn dotted at twice its size.
void draw_name(Machine& m, std::int16_t wave_phase, int colour) {
    glyph_scan(m, 0, 0, 56, 8, [&m, wave_phase, colour](int x, int y) {
        const auto column = static_cast<std::int16_t>(wave_phase + x);
        const float wave_y =
            static_cast<float>(2 * y + 100) + std::sin(static_cast<float>(column) / 3.0f);
        m.set_pixel(2 * x + 110, wave_y, colour);
    });
}

void show_page(Machine& m, std::int16_t page) {
    const CreditPage& credit = kCreditPages[page];
    m.set_text_colour(16);
    m.set_text_cursor(1, 1);
    m.print_line(credit.label);
    if (page > 0) {
        // Wipes "Code:"; later pages draw the same "Texts:" again over it.
        m.fill_box(140, 60, 179, 67, 0);
    }
    draw_label(m, credit.label_width);
    m.fill_box(0, 85, 319, 125, 0);
    // The name's seven cells cover the label's, background included.
    m.set_text_cursor(1, 1);
    m.print_line(credit.name);

    const float page_mark = m.clock_seconds();
    std::int16_t wave_phase = 1;
    for (;;) {
        // The erase pass repeats the last draw pass's phase, so it removes
        // exactly what that drew (on a page's first frame, black on black).
        draw_name(m, wave_phase, 0);
        ++wave_phase;
        draw_name(m, wave_phase, 9);
        const float frame_mark = m.clock_seconds();
        m.timed_wait(frame_mark, kFrame_s, WaitTest::greater);
        if (m.clock_seconds() - page_mark > kPage_s) {
            return;
        }
    }
}

}  // namespace

std::uint8_t transformed_component(std::int16_t v, SnapshotTransform transform, std::int16_t k) {
    std::int16_t value = v;
    switch (transform) {
        case SnapshotTransform::scaled_down:
            value = static_cast<std::int16_t>(v * k / 64);
            break;
        case SnapshotTransform::scaled_up:
            value = static_cast<std::int16_t>(v * 64 / k);
            break;
        case SnapshotTransform::exact:
            break;
    }
    return static_cast<std::uint8_t>(value & 0xFF);
}

void write_snapshot(Machine& m, const ShowState& state, SnapshotTransform transform,
                    std::int16_t k) {
    m.dac_write_index(0);
    for (const std::int16_t v : state.palette_snapshot) {
        m.dac_write_data(transformed_component(v, transform, k));
    }
}

void run_credits(Machine& m, const ShowState& state) {
    for (std::int16_t k = 63; k >= 0; --k) {
        fade_step(m, state, k);
    }
    build_title(m);
    for (std::int16_t k = 0; k <= 63; ++k) {
        fade_step(m, state, k);
    }
    for (std::int16_t page = 0; page < static_cast<std::int16_t>(kCreditPages.size()); ++page) {
        show_page(m, page);
    }
}

}  // namespace tw
