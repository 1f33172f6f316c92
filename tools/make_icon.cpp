// make_icon: turns shots of the show into the desktop's pictures.
//
//   make_icon icon SHOT.png SIZE OUT.png
//     The program's icon: the first letter of the title lettering in a shot
//     of the title, the T, in its warm colours on black.
//   make_icon svg SHOT.png OUT.svg
//     The same icon as squares in an SVG, for any size.
//   make_icon cpp SHOT.png SIZE OUT.cpp
//     The same icon's pixels as C++ data, for the window.
//   make_icon screenshot SHOT.png WIDTHxHEIGHT OUT.png
//     The whole shot at a 4:3 size, for the software centre, shown 4:3 as a
//     VGA monitor showed 320x200 and scaled down by area averaging.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

struct Image {
    int w = 0;
    int h = 0;
    std::vector<Rgb> px;
    Rgb& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    const Rgb& at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

Image read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        throw std::runtime_error(path + ": " + image.message);
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        throw std::runtime_error(path + ": " + image.message);
    }
    Image out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    out.px.resize(static_cast<std::size_t>(out.w) * out.h);
    for (std::size_t i = 0; i < out.px.size(); ++i) {
        out.px[i] = {bytes[3 * i] / 1.0, bytes[3 * i + 1] / 1.0, bytes[3 * i + 2] / 1.0};
    }
    return out;
}

void write_png(const std::string& path, const Image& img) {
    std::vector<png_byte> bytes;
    for (const Rgb& p : img.px) {
        for (const double c : {p.r, p.g, p.b}) {
            bytes.push_back(static_cast<png_byte>(std::clamp(c + 0.5, 0.0, 255.0)));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(img.w);
    image.height = static_cast<png_uint_32>(img.h);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
        throw std::runtime_error(path + ": " + image.message);
    }
}

// The title's warm colours, DAC entries 40-44 (red to yellow): full red, no
// blue. The group name's greys and white, the brown of "presents" and the
// green sequel line have none of them.
bool warm(const Rgb& p) {
    return p.r == 255 && p.b == 0;
}

// The title's first letter as the show printed it: one cell per pixel of
// the font, in its colour from the shot (none: unlit).
struct Letter {
    int columns = 0;
    int rows = 0;
    std::vector<std::optional<Rgb>> cells;
    const std::optional<Rgb>& at(int c, int r) const {
        return cells[static_cast<std::size_t>(r) * columns + c];
    }
};

Letter title_letter(const Image& shot) {
    int x0 = shot.w, y0 = shot.h, x1 = 0, y1 = 0;
    for (int y = 0; y < shot.h; ++y) {
        for (int x = 0; x < shot.w; ++x) {
            if (warm(shot.at(x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
        }
    }
    if (x1 <= x0) {
        throw std::runtime_error("no title lettering in the shot");
    }
    // The title draws each pixel of the font as a run of pixels of one
    // random colour: the run's width is what all runs of one colour share.
    int run = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1;) {
            int end = x + 1;
            if (warm(shot.at(x, y))) {
                const Rgb& c = shot.at(x, y);
                while (end < x1 && shot.at(end, y).r == c.r && shot.at(end, y).g == c.g &&
                       shot.at(end, y).b == c.b) {
                    ++end;
                }
                run = std::gcd(run, end - x);
            }
            x = end;
        }
    }
    // The letter ends at the first column with nothing lit.
    int end = x0;
    for (bool lit_column = true; lit_column && end < x1;) {
        lit_column = false;
        for (int y = y0; y < y1; ++y) {
            lit_column = lit_column || warm(shot.at(end, y));
        }
        end += lit_column ? 1 : 0;
    }
    Letter letter{(end - x0 + run - 1) / run, y1 - y0, {}};
    for (int r = 0; r < letter.rows; ++r) {
        for (int c = 0; c < letter.columns; ++c) {
            const Rgb& p = shot.at(x0 + c * run, y0 + r);
            letter.cells.push_back(warm(p) ? std::optional<Rgb>(p) : std::nullopt);
        }
    }
    return letter;
}

// The icon is a square of this many cells, the letter in its middle, with a
// cell of black around it at least.
int grid_cells(const Letter& letter) {
    return std::max(letter.columns, letter.rows) + 1;
}

// The letter on black, each cell size / grid pixels square (2 at 16 px):
// whole pixels, so that every size is as crisp as the font.
Image icon_image(const Letter& letter, int size) {
    Image out{size, size, std::vector<Rgb>(static_cast<std::size_t>(size) * size)};
    const int cell = std::max(1, size / grid_cells(letter));
    const int left = (size - letter.columns * cell) / 2;
    const int top = (size - letter.rows * cell) / 2;
    for (int r = 0; r < letter.rows; ++r) {
        for (int c = 0; c < letter.columns; ++c) {
            if (const auto& colour = letter.at(c, r)) {
                for (int y = 0; y < cell; ++y) {
                    for (int x = 0; x < cell; ++x) {
                        out.at(left + c * cell + x, top + r * cell + y) = *colour;
                    }
                }
            }
        }
    }
    return out;
}

std::string hex_colour(const Rgb& p) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(p.r),
                  static_cast<unsigned>(p.g), static_cast<unsigned>(p.b));
    return text;
}

// The same cells as squares: a black square of grid x grid units.
void write_svg(const std::string& path, const Letter& letter) {
    const int grid = grid_cells(letter);
    std::ofstream out(path);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << 2 * grid << ' ' << 2 * grid
        << "\" shape-rendering=\"crispEdges\">\n"
        << "<rect width=\"" << 2 * grid << "\" height=\"" << 2 * grid << "\" fill=\"#000000\"/>\n";
    // In half cells, so that a letter with an odd margin stays on the grid.
    const int left = 2 * grid - 2 * letter.columns;
    const int top = 2 * grid - 2 * letter.rows;
    for (int r = 0; r < letter.rows; ++r) {
        for (int c = 0; c < letter.columns; ++c) {
            if (const auto& colour = letter.at(c, r)) {
                out << "<rect x=\"" << left / 2 + 2 * c << "\" y=\"" << top / 2 + 2 * r
                    << "\" width=\"2\" height=\"2\" fill=\"" << hex_colour(*colour) << "\"/>\n";
            }
        }
    }
    out << "</svg>\n";
    if (!out) {
        throw std::runtime_error(path + ": cannot write");
    }
}

// The icon's pixels as 0xAARRGGBB words, for SDL_SetWindowIcon.
void write_cpp(const std::string& path, const Image& icon) {
    std::ofstream out(path);
    out << "// Made by make_icon from a shot of the title: the window's icon.\n"
        << "#include <cstdint>\n\nnamespace tw {\n\n"
        << "extern const int kWindowIconSize;\n"
        << "extern const std::uint32_t kWindowIconPixels[];\n"
        << "const int kWindowIconSize = " << icon.w << ";\n"
        << "const std::uint32_t kWindowIconPixels[] = {\n";
    for (std::size_t i = 0; i < icon.px.size(); ++i) {
        const Rgb& p = icon.px[i];
        char word[16];
        std::snprintf(word, sizeof word, "0xff%02x%02x%02x,", static_cast<unsigned>(p.r),
                      static_cast<unsigned>(p.g), static_cast<unsigned>(p.b));
        out << word << ((i + 1) % 8 == 0 ? "\n" : " ");
    }
    out << "};\n\n}  // namespace tw\n";
    if (!out) {
        throw std::runtime_error(path + ": cannot write");
    }
}

// Each source pixel 5 wide and 6 tall: the 4:3 of 320x200.
Image shown_4_3(const Image& shot) {
    constexpr int kSx = 5, kSy = 6;
    Image out{shot.w * kSx, shot.h * kSy, {}};
    out.px.resize(static_cast<std::size_t>(out.w) * out.h);
    for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
            out.at(x, y) = shot.at(x / kSx, y / kSy);
        }
    }
    return out;
}

// Area averaging: each output pixel is the mean of the rectangle of input it
// covers, weighted by how much of each input pixel lies inside it.
Image scale_down(const Image& in, int out_w, int out_h) {
    Image out{out_w, out_h, std::vector<Rgb>(static_cast<std::size_t>(out_w) * out_h)};
    const double step_x = static_cast<double>(in.w) / out_w;
    const double step_y = static_cast<double>(in.h) / out_h;
    for (int oy = 0; oy < out_h; ++oy) {
        for (int ox = 0; ox < out_w; ++ox) {
            Rgb sum;
            double weight = 0;
            const double x0 = ox * step_x, x1 = x0 + step_x, y0 = oy * step_y, y1 = y0 + step_y;
            for (int y = static_cast<int>(y0); y < std::min(in.h, static_cast<int>(y1) + 1); ++y) {
                const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                for (int x = static_cast<int>(x0); x < std::min(in.w, static_cast<int>(x1) + 1);
                     ++x) {
                    const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
                    if (w <= 0) {
                        continue;
                    }
                    const Rgb& p = in.at(x, y);
                    sum = {sum.r + w * p.r, sum.g + w * p.g, sum.b + w * p.b};
                    weight += w;
                }
            }
            out.at(ox, oy) = {sum.r / weight, sum.g / weight, sum.b / weight};
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    const bool sized = mode == "icon" || mode == "cpp" || mode == "screenshot";
    int w = 0, h = 0;
    char tail = 0;
    if ((mode == "icon" || mode == "cpp") && argc == 5) {
        w = h = std::atoi(argv[3]);
    } else if (mode == "screenshot" && argc == 5) {
        if (std::sscanf(argv[3], "%dx%d%c", &w, &h, &tail) != 2) {
            w = 0;
        }
    } else if (!(mode == "svg" && argc == 4)) {
        std::fprintf(stderr,
                     "Usage: make_icon icon SHOT.png SIZE OUT.png\n"
                     "       make_icon svg SHOT.png OUT.svg\n"
                     "       make_icon cpp SHOT.png SIZE OUT.cpp\n"
                     "       make_icon screenshot SHOT.png WIDTHxHEIGHT OUT.png\n");
        return 2;
    }
    if (sized && (w < 16 || w > 4096 || h < 16 || h > 4096)) {
        std::fprintf(stderr, "make_icon: the size must be from 16 to 4096 pixels a side\n");
        return 2;
    }
    try {
        const Image shot = read_png(argv[2]);
        if (mode == "screenshot") {
            write_png(argv[4], scale_down(shown_4_3(shot), w, h));
        } else if (mode == "svg") {
            write_svg(argv[3], title_letter(shot));
        } else if (mode == "cpp") {
            write_cpp(argv[4], icon_image(title_letter(shot), w));
        } else {
            write_png(argv[4], icon_image(title_letter(shot), w));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
