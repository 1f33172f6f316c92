// The CRT look on the CPU, which the recorder draws with and the shaders
// follow: 400 beam lines at any height, no beat between the lines and the
// pixel rows, crisp at whole multiples, a grille that keeps the brightness,
// and only the rows a change reaches drawn again.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "frontends/crt_look.h"
#include "platform/display.h"

namespace tw {
namespace {

std::array<std::uint32_t, 256> grey_colours() {
    std::array<std::uint32_t, 256> colours{};
    for (int e = 0; e < 256; ++e) {
        colours[e] = 0xFF000000u | static_cast<std::uint32_t>(e) * 0x010101u;
    }
    return colours;
}

// The picture of a 320x200 screen all of one grey, drawn at `size`.
std::vector<std::uint32_t> flat_picture(PixelSize size, std::uint8_t grey) {
    CrtPicture look({kScreenWidth, kScreenHeight}, size);
    const std::vector<std::uint8_t> source(kScreenWidth * kScreenHeight, grey);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(size.w) * size.h, 0);
    look.draw(source, grey_colours(), out.data(), size.w);
    return out;
}

// Each output row's mean green (the grille's middle stripe), in the middle
// third of the columns.
std::vector<double> vertical_profile(const std::vector<std::uint32_t>& picture, PixelSize size) {
    std::vector<double> profile(size.h, 0.0);
    for (int y = 0; y < size.h; ++y) {
        for (int x = size.w / 3; x < 2 * size.w / 3; ++x) {
            profile[y] += (picture[static_cast<std::size_t>(y) * size.w + x] >> 8) & 0xFF;
        }
        profile[y] /= size.w / 3;
    }
    return profile;
}

// The magnitude of each frequency, in cycles over the whole height, of the
// profile's middle (away from the top and bottom lines).
std::vector<double> spectrum(const std::vector<double>& profile) {
    const std::size_t n = profile.size();
    std::vector<double> magnitude(n / 2, 0.0);
    double mean = 0;
    for (const double p : profile) {
        mean += p / n;
    }
    for (std::size_t k = 1; k < n / 2; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t y = 0; y < n; ++y) {
            sum += (profile[y] - mean) *
                   std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * y) / n);
        }
        magnitude[k] = std::abs(sum) / n;
    }
    return magnitude;
}

TEST(CrtLook, ShowsFourHundredLinesWithoutABeatAtAnyHeight) {
    // Below 960 rows the lines give way to their even light, so only the
    // absence of a beat is asked there.
    for (const int height : {600, 720, 800, 870, 930, 960, 1000, 1080, 1200, 1440}) {
        const PixelSize size{height * 4 / 3, height};
        for (const std::uint8_t grey : {std::uint8_t{96}, std::uint8_t{255}}) {
            const std::vector<double> magnitude =
                spectrum(vertical_profile(flat_picture(size, grey), size));
            std::size_t strongest = 1;
            double beat = 0;
            for (std::size_t k = 1; k < magnitude.size(); ++k) {
                if (magnitude[k] > magnitude[strongest]) {
                    strongest = k;
                }
                if (k < 390) {
                    beat = std::max(beat, magnitude[k]);
                }
            }
            if (height >= 960) {
                EXPECT_EQ(strongest, 400u) << height << " px tall, grey " << int(grey);
            }
            // A beat between the lines and the rows would show as a slow
            // wave: none stronger than one level.
            EXPECT_LT(beat, 1.0) << height << " px tall, grey " << int(grey);
        }
    }
}

TEST(CrtLook, WholeMultiplesRepeatEveryLineExactly) {
    for (const int per_line : {2, 3}) {
        const PixelSize size{400 * per_line * 4 / 3, 400 * per_line};
        const std::vector<double> profile = vertical_profile(flat_picture(size, 160), size);
        for (int y = per_line * 2; y < size.h - per_line * 2; ++y) {
            ASSERT_EQ(profile[y], profile[y + per_line]) << "row " << y << " at " << per_line;
        }
    }
}

TEST(CrtLook, GapsShowOnDarkColoursAndCloseOnBrightOnes) {
    const PixelSize size{1280, 960};
    // How deep the gaps go: the darkest row against the brightest, as light.
    auto depth = [&](std::uint8_t grey) {
        const std::vector<double> profile = vertical_profile(flat_picture(size, grey), size);
        double low = 1e9;
        double high = 0;
        for (int y = 100; y < 200; ++y) {
            low = std::min(low, std::pow(profile[y] / 255.0, 2.2));
            high = std::max(high, std::pow(profile[y] / 255.0, 2.2));
        }
        return low / high;
    };
    EXPECT_LT(depth(64), 0.5);
    EXPECT_GT(depth(255), 0.9);
}

TEST(CrtLook, KeepsAtLeastTwoThirdsOfTheLight) {
    const PixelSize size{1280, 960};
    for (const int grey : {80, 160, 255}) {
        const std::vector<std::uint32_t> picture =
            flat_picture(size, static_cast<std::uint8_t>(grey));
        double light = 0;
        int counted = 0;
        for (int y = 200; y < 760; ++y) {
            for (int x = 200; x < 1080; ++x) {
                const std::uint32_t p = picture[static_cast<std::size_t>(y) * size.w + x];
                for (const int shift : {16, 8, 0}) {
                    light += std::pow(((p >> shift) & 0xFF) / 255.0, 2.2);
                    ++counted;
                }
            }
        }
        const double crisp = std::pow(grey / 255.0, 2.2);
        EXPECT_GT(light / counted / crisp, 2.0 / 3.0) << "grey " << grey;
        EXPECT_LT(light / counted / crisp, 1.2) << "grey " << grey;
    }
}

TEST(CrtLook, DrawsAgainOnlyTheRowsAChangeReaches) {
    const PixelSize size{960, 720};
    CrtPicture look({kScreenWidth, kScreenHeight}, size);
    std::vector<std::uint8_t> source(kScreenWidth * kScreenHeight, 0);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>((i * 7) % 251);
    }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(size.w) * size.h, 0);
    const auto colours = grey_colours();
    EXPECT_FALSE(look.draw(source, colours, out.data(), size.w).empty());
    EXPECT_TRUE(look.draw(source, colours, out.data(), size.w).empty());
    source[100 * kScreenWidth + 50] ^= 0x55;
    const RowSpan drawn = look.draw(source, colours, out.data(), size.w);
    // Row 100 is beam lines 200 and 201, 3.6 output rows each.
    EXPECT_GE(drawn.top, 350);
    EXPECT_LE(drawn.top, 360);
    EXPECT_GE(drawn.bottom, 363);
    EXPECT_LE(drawn.bottom, 372);
    std::vector<std::uint32_t> fresh(out.size(), 0);
    CrtPicture({kScreenWidth, kScreenHeight}, size).draw(source, colours, fresh.data(), size.w);
    EXPECT_EQ(out, fresh);
}

TEST(CrtLook, ShadersCarryTheNumbersAndSuitBothLanguages) {
    const std::string desktop = crt_fragment_shader(false);
    const std::string web = crt_fragment_shader(true);
    EXPECT_TRUE(desktop.starts_with("#version 120\n"));
    EXPECT_TRUE(web.starts_with("#version 100\nprecision highp float;\n"));
    EXPECT_EQ(desktop.substr(desktop.find('\n') + 1), web.substr(web.find("#define")));
    EXPECT_NE(desktop.find("#define BEAM_LINES 400.0\n"), std::string::npos);
    EXPECT_NE(desktop.find("#define MASK_OTHER 0.699999988\n"), std::string::npos);
    EXPECT_TRUE(crt_vertex_shader(true).starts_with("#version 100\n"));
}

}  // namespace
}  // namespace tw
