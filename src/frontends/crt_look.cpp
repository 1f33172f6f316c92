/*
 * Draws an indexed picture as glowing beam lines behind a striped colour mask, either through
 * generated GLSL or on the CPU with the same sums. CrtPicture's constructor works out all that
 * depends on sizes alone: each output row's three beam lines and each output column's four source
 * taps. draw() then spreads changed source rows sideways into spread_, and adds up three spread
 * rows for each output pixel that needs it. spread_ and the kept source persist between draws, so
 * unchanged rows cost nothing. Sums are made on decoded light; encoding comes last. A change to
 * the shader's formulas needs its twin in CrtPicture.
 */
#include "frontends/crt_look.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tw {
namespace {

using L = CrtLook;

// Divides the beam's bell curve so that its area is one whatever its width: a wider line is
// flatter, not brighter in total.
constexpr float kSqrtTwoPi = 2.5066283f;
constexpr int kProfileSteps = 64;  // the profile's table over a line's brightness
constexpr int kEncodeSteps = 4096;

// The look's numbers as the shaders see them: one #define each, so the
// shaders and the CPU read the same values.
std::string shader_numbers() {
    const std::pair<const char*, float> numbers[] = {
        {"BEAM_LINES", static_cast<float>(L::kBeamLines)},
        {"LINE_DARK", L::kLineWidthDark},
        {"LINE_BRIGHT", L::kLineWidthBright},
        {"BLUR", L::kBlur},
        {"BLOOM_WIDTH", L::kBloomWidth},
        {"BLOOM", L::kBloom},
        {"MASK_OTHER", L::kMaskOther},
        {"GAIN", L::kGain},
        {"GAMMA_IN", L::kGammaIn},
        {"GAMMA_OUT", L::kGammaOut},
        {"PIXEL_BLUR", L::kPixelBlur},
        {"LINES_FADE", L::kLinesFade},
        {"LINES_GONE", L::kLinesGone},
        {"SQRT_TWO_PI", kSqrtTwoPi},
    };
    std::string text;
    for (const auto& [name, value] : numbers) {
        char line[96];
        // Nine significant digits are enough for a float to survive the trip through text
        // unchanged.
        std::snprintf(line, sizeof line, "%.9g", static_cast<double>(value));
        // GLSL ES converts no int to float: every number is written as a float.
        const std::string number = std::string(line).find_first_of(".e") == std::string::npos
                                       ? std::string(line) + ".0"
                                       : std::string(line);
        text += "#define " + std::string(name) + " " + number + "\n";
    }
    return text;
}

// The #version line has to precede everything else in a shader, so both shader functions begin
// with this.
std::string prologue(bool es) {
    return es ? "#version 100\nprecision highp float;\n" : "#version 120\n";
}

// The fragment shader's body; CrtPicture below does the same sums.
constexpr const char* kFragmentBody = R"(
uniform sampler2D screen;
uniform vec2 source;
uniform vec2 picture;
uniform vec2 origin;

vec3 decode(vec3 c) {
    return pow(c, vec3(GAMMA_IN));
}

// Source row `row` through the four taps of this column: blurred, with the
// bloom of its bright pixels added.
vec3 spread(float row, vec4 xs, vec4 blur, vec4 bloom) {
    float t = (row + 0.5) / source.y;
    vec3 c0 = decode(texture2D(screen, vec2(xs.x, t)).rgb);
    vec3 c1 = decode(texture2D(screen, vec2(xs.y, t)).rgb);
    vec3 c2 = decode(texture2D(screen, vec2(xs.z, t)).rgb);
    vec3 c3 = decode(texture2D(screen, vec2(xs.w, t)).rgb);
    return c0 * (blur.x + bloom.x * c0) + c1 * (blur.y + bloom.y * c1) +
           c2 * (blur.z + bloom.z * c2) + c3 * (blur.w + bloom.w * c3);
}

// One beam line's light at distance d (in lines) from its middle, of
// brightness c, f lines to an output pixel.
// `even` is the same over the whole picture, so the branches, which skip
// what the mix would weigh by nothing, cost a GPU nothing and spare a
// rasteriser on the CPU the exponentials.
vec3 line_light(vec3 c, float d, float f, float even) {
    float cover = max(min(d + 0.5 * f, 0.5) - max(d - 0.5 * f, -0.5), 0.0) / f;
    if (even >= 1.0) {
        return c * cover;
    }
    vec3 s = mix(vec3(LINE_DARK), vec3(LINE_BRIGHT), clamp(c, 0.0, 1.0));
    vec3 se = sqrt(s * s + PIXEL_BLUR * f * f);
    vec3 band = exp(-0.5 * d * d / (se * se)) / (se * SQRT_TWO_PI);
    return c * (even > 0.0 ? mix(band, vec3(cover), even) : band);
}

void main() {
    float x = gl_FragCoord.x - origin.x;
    float y = picture.y - (gl_FragCoord.y - origin.y);
    float u = x * source.x / picture.x;
    float v = y * BEAM_LINES / picture.y;
    float f = BEAM_LINES / picture.y;
    float even = clamp((f - LINES_FADE) / (LINES_GONE - LINES_FADE), 0.0, 1.0);
    // The four source columns nearest u and their weights, the same for
    // every row.
    float first = floor(u - 0.5) - 1.0;
    vec4 taps = vec4(first) + vec4(0.0, 1.0, 2.0, 3.0);
    vec4 d = u - (taps + 0.5);
    vec4 blur = exp(-0.5 * d * d / (BLUR * BLUR));
    blur /= dot(blur, vec4(1.0));
    vec4 bloom = exp(-0.5 * d * d / (BLOOM_WIDTH * BLOOM_WIDTH));
    bloom *= BLOOM / dot(bloom, vec4(1.0));
    vec4 xs = (clamp(taps, 0.0, source.x - 1.0) + 0.5) / source.x;
    // The three nearest beam lines; a screen of 200 rows shows one row on
    // two of them, spread once.
    float k = floor(v);
    float r0 = floor((k - 1.0) * source.y / BEAM_LINES);
    float r1 = floor(k * source.y / BEAM_LINES);
    float r2 = floor((k + 1.0) * source.y / BEAM_LINES);
    vec3 c0 = spread(r0, xs, blur, bloom);
    vec3 c2 = spread(r2, xs, blur, bloom);
    vec3 c1 = r1 == r0 ? c0 : r1 == r2 ? c2 : spread(r1, xs, blur, bloom);
    vec3 light = line_light(c1, v - (k + 0.5), f, even);
    if (k >= 1.0) {
        light += line_light(c0, v - (k - 0.5), f, even);
    }
    if (k + 1.0 < BEAM_LINES) {
        light += line_light(c2, v - (k + 1.5), f, even);
    }
    float stripe = mod(floor(x), 3.0);
    vec3 mask = vec3(MASK_OTHER) + (1.0 - MASK_OTHER) *
        vec3(step(stripe, 0.5), step(0.5, stripe) * step(stripe, 1.5), step(1.5, stripe));
    vec3 shown = clamp(light * mask * GAIN, 0.0, 1.0);
    gl_FragColor = vec4(pow(shown, vec3(1.0 / GAMMA_OUT)), 1.0);
}
)";

// Corners are passed on as clip space positions; the fragment shader works out its place from
// gl_FragCoord, so nothing else is handed over.
constexpr const char* kVertexBody = R"(
attribute vec2 corner;
void main() {
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// Filled on the first call and shared afterwards: the light of each 8-bit channel value, on a
// scale of 0 to 1.
const std::array<float, 256>& decode_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v) {
            t[v] = std::pow(static_cast<float>(v) / 255.0f, L::kGammaIn);
        }
        return t;
    }();
    return table;
}

const std::array<float, kEncodeSteps + 2>& encode_table() {
    static const std::array<float, kEncodeSteps + 2> table = [] {
        std::array<float, kEncodeSteps + 2> t{};
        for (int i = 0; i <= kEncodeSteps; ++i) {
            t[i] = 255.0f * std::pow(static_cast<float>(i) / kEncodeSteps, 1.0f / L::kGammaOut);
        }
        // Full light gives i = kEncodeSteps in encode(), which also reads the entry after it. The
        // repeated last value keeps that read inside the table and the result at 255.
        t[kEncodeSteps + 1] = t[kEncodeSteps];
        return t;
    }();
    return table;
}

// Light 0..1 as an 8-bit value of the screen it is shown on.
inline std::uint32_t encode(float light) {
    const float at = std::clamp(light, 0.0f, 1.0f) * kEncodeSteps;
    const int i = static_cast<int>(at);
    const auto& t = encode_table();
    // Interpolates between two entries, then rounds by adding a half before the cut to an integer.
    // The most this reaches is 255.5, which becomes 255, so a channel cannot spill into its
    // neighbour's bits.
    return static_cast<std::uint32_t>(t[i] + (t[i + 1] - t[i]) * (at - i) + 0.5f);
}

// One channel's light from one beam line: its brightness times the profile
// tabulated over the brightness (which sets the line's width).
inline float line_light(const std::array<float, 65>& profile, float c) {
    // Bloom can lift c above 1. The line's width stops growing there, but the product below still
    // uses the whole of c.
    const float at = std::min(c, 1.0f) * kProfileSteps;
    // Held one below the last step so that i + 1 exists: c = 1 gives i = 63 and a fraction of 1,
    // which is exactly profile[64].
    const int i = std::min(static_cast<int>(at), kProfileSteps - 1);
    return c * (profile[i] + (profile[i + 1] - profile[i]) * (at - i));
}

}  // namespace

std::string crt_vertex_shader(bool es) {
    return prologue(es) + kVertexBody;
}

std::string crt_fragment_shader(bool es) {
    return prologue(es) + shader_numbers() + kFragmentBody;
}

CrtPicture::CrtPicture(PixelSize source_px, PixelSize picture_px)
    : source_px_(source_px),
      picture_px_(picture_px),
      rows_(std::max(picture_px.h, 0)),
      columns_(std::max(picture_px.w, 0)),
      spread_(static_cast<std::size_t>(source_px.h) * std::max(picture_px.w, 0) * 3, 0.0f),
      changed_(source_px) {
    const float lines = static_cast<float>(L::kBeamLines);
    // Beam lines per output row; the floor of 1 avoids a division by zero for an empty picture.
    const float f = lines / static_cast<float>(std::max(picture_px.h, 1));
    // The share of plain coverage in the mix: 0 when f is kLinesFade, 1 when it is kLinesGone, and
    // in between a gradual change from separate lines to an even picture.
    const float even =
        std::clamp((f - L::kLinesFade) / (L::kLinesGone - L::kLinesFade), 0.0f, 1.0f);
    for (int y = 0; y < picture_px.h; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) * f;
        const int k = static_cast<int>(std::floor(v));
        RowLines& row = rows_[y];
        for (int i = 0; i < 3; ++i) {
            const int line = k + i - 1;
            const bool on = line >= 0 && line < L::kBeamLines;
            row.source_row[i] = on ? line * source_px.h / L::kBeamLines : 0;
            const float d = v - (static_cast<float>(line) + 0.5f);
            // The part of this output row, f lines high, that the beam line covers, from 0 to 1.
            // With f = 0.5 and d = 0 the row lies wholly inside the line and the cover is 1.
            const float cover =
                std::max(std::min(d + 0.5f * f, 0.5f) - std::max(d - 0.5f * f, -0.5f), 0.0f) / f;
            for (int step = 0; step <= kProfileSteps; ++step) {
                const float c = static_cast<float>(step) / kProfileSteps;
                const float s = L::kLineWidthDark + (L::kLineWidthBright - L::kLineWidthDark) * c;
                // The output pixel's own height widens the beam, added as squares as for two blurs
                // in a row.
                const float se = std::sqrt(s * s + L::kPixelBlur * f * f);
                const float band = std::exp(-0.5f * d * d / (se * se)) / (se * kSqrtTwoPi);
                row.profile[i][step] = on ? band + (cover - band) * even : 0.0f;
            }
        }
    }
    for (int x = 0; x < picture_px.w; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) * static_cast<float>(source_px.w) /
                        static_cast<float>(picture_px.w);
        // The first of the four columns whose middles lie nearest u. For u = 5.2 it is 3, and the
        // taps 3 to 6 have their middles at 3.5 to 6.5, two on each side.
        const float first = std::floor(u - 0.5f) - 1.0f;
        ColumnTaps& taps = columns_[x];
        float blur_sum = 0;
        float bloom_sum = 0;
        for (int i = 0; i < 4; ++i) {
            const float j = first + static_cast<float>(i);
            const float d = u - (j + 0.5f);
            // Past an edge the outermost column is repeated, while the weight still follows the
            // unclamped distance.
            taps.source_x[i] = std::clamp(static_cast<int>(j), 0, source_px.w - 1);
            taps.blur[i] = std::exp(-0.5f * d * d / (L::kBlur * L::kBlur));
            taps.bloom[i] = std::exp(-0.5f * d * d / (L::kBloomWidth * L::kBloomWidth));
            blur_sum += taps.blur[i];
            bloom_sum += taps.bloom[i];
        }
        for (int i = 0; i < 4; ++i) {
            // Blur weights add up to 1, so an even area keeps its light; bloom weights add up to
            // kBloom, the strength of the added glow.
            taps.blur[i] /= blur_sum;
            taps.bloom[i] *= L::kBloom / bloom_sum;
        }
    }
}

// Fills one row of spread_, already at the output's width but still one per source row. draw()
// relies on it having run for a row since that row's colours last changed.
void CrtPicture::spread_row(int row, std::span<const std::uint8_t> source,
                            const std::array<std::uint32_t, 256>& colours) {
    const auto& decode = decode_table();
    const std::uint8_t* in = source.data() + static_cast<std::size_t>(row) * source_px_.w;
    float* out = spread_.data() + static_cast<std::size_t>(row) * picture_px_.w * 3;
    for (int x = 0; x < picture_px_.w; ++x) {
        const ColumnTaps& taps = columns_[x];
        float rgb[3] = {0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t c = colours[in[taps.source_x[i]]];
            const float channel[3] = {decode[(c >> 16) & 0xFF], decode[(c >> 8) & 0xFF],
                                      decode[c & 0xFF]};
            for (int n = 0; n < 3; ++n) {
                // The bloom term grows with the square of the light: at half light it is a quarter
                // of what it is at full, so the glow comes mainly from bright pixels.
                rgb[n] += channel[n] * (taps.blur[i] + taps.bloom[i] * channel[n]);
            }
        }
        out[3 * x] = rgb[0];
        out[3 * x + 1] = rgb[1];
        out[3 * x + 2] = rgb[2];
    }
}

// Paints only the output rows that a change reaches, so `out` must still hold the previous draw.
// The span returned counts output rows, unlike the source rows from find(), and may enclose rows
// that were skipped.
RowSpan CrtPicture::draw(std::span<const std::uint8_t> source,
                         const std::array<std::uint32_t, 256>& colours, std::uint32_t* out,
                         std::ptrdiff_t pitch_px) {
    const int width = picture_px_.w;
    if (width <= 0 || picture_px_.h <= 0) {
        return {};
    }
    const RowSpan changed = changed_.find(source, colours);
    if (changed.empty()) {
        return {};
    }
    for (int y = changed.top; y <= changed.bottom; ++y) {
        // Rows between the first and last change may be unchanged; their earlier spread is still
        // valid.
        if (changed_.changed(y)) {
            spread_row(y, source, colours);
        }
    }
    // One line per stripe, repeating every three output columns: the stripe's own channel passes
    // whole, the other two are scaled by kMaskOther.
    const float weights[3][3] = {{1.0f, L::kMaskOther, L::kMaskOther},
                                 {L::kMaskOther, 1.0f, L::kMaskOther},
                                 {L::kMaskOther, L::kMaskOther, 1.0f}};
    RowSpan drawn{picture_px_.h, -1};
    for (int y = 0; y < picture_px_.h; ++y) {
        const RowLines& lines = rows_[y];
        // An output row mixes three source rows, so a change in one of them is enough to repaint
        // it.
        if (!changed_.changed(lines.source_row[0]) && !changed_.changed(lines.source_row[1]) &&
            !changed_.changed(lines.source_row[2])) {
            continue;
        }
        drawn.top = std::min(drawn.top, y);
        drawn.bottom = y;
        const float* spread[3];
        for (int i = 0; i < 3; ++i) {
            spread[i] = spread_.data() + static_cast<std::size_t>(lines.source_row[i]) * width * 3;
        }
        std::uint32_t* row_out = out + y * pitch_px;
        for (int x = 0; x < width; ++x) {
            const float* mask = weights[x % 3];
            std::uint32_t pixel = 0xFF000000u;
            for (int n = 0; n < 3; ++n) {
                float light = 0;
                for (int i = 0; i < 3; ++i) {
                    // The three lines' light is added before encoding, since encoded values do not
                    // add up as light does.
                    light += line_light(lines.profile[i], spread[i][3 * x + n]);
                }
                // Red lands in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, the order in
                // which spread_row reads the palette.
                pixel |= encode(light * mask[n] * L::kGain) << (16 - 8 * n);
            }
            row_out[x] = pixel;
        }
    }
    // Last, because the loops above still ask changed_ about this draw; from here on the next
    // find() compares with this picture.
    changed_.keep(source, colours);
    return drawn;
}

}  // namespace tw
