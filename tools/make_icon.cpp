// make_icon: turns shots of the show into the desktop's pictures.
//
//   make_icon icon SHOT.png SIZE OUT.png
//     The enlarged group name at the top of a shot of the title, split between
//     two letters into two lines so that it suits a square: the program's icon.
//   make_icon screenshot SHOT.png WIDTHxHEIGHT OUT.png
//     The whole shot at a 4:3 size, for the software centre.
//
// Both show the picture 4:3, as a VGA monitor showed 320x200, and scale it
// down by area averaging.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

bool lit(const Rgb& p) {
    return p.r + p.g + p.b > 0;
}

struct Box {
    int x0, y0, x1, y1;  // half-open
};

// The group name: everything lit in the top third of the screen.
Box group_name_box(const Image& shot) {
    Box box{shot.w, shot.h, 0, 0};
    for (int y = 0; y < shot.h / 3; ++y) {
        for (int x = 0; x < shot.w; ++x) {
            if (lit(shot.at(x, y))) {
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1),
                       std::max(box.y1, y + 1)};
            }
        }
    }
    if (box.x1 <= box.x0) {
        throw std::runtime_error("no group name in the top third of the shot");
    }
    return box;
}

// The unlit column nearest the middle of the box: a gap between two letters.
int split_column(const Image& shot, const Box& box) {
    const int middle = (box.x0 + box.x1) / 2;
    for (int d = 0; d < (box.x1 - box.x0) / 2; ++d) {
        for (const int x : {middle - d, middle + d}) {
            bool empty = true;
            for (int y = box.y0; y < box.y1 && empty; ++y) {
                empty = !lit(shot.at(x, y));
            }
            if (empty) {
                return x;
            }
        }
    }
    return middle;
}

// The two halves one above the other, centred, on a black square in which
// each source pixel is 5 wide and 6 tall (the 4:3 of 320x200).
Image square_layout(const Image& shot, const Box& box, int split) {
    constexpr int kSx = 5, kSy = 6;
    const Box halves[2] = {{box.x0, box.y0, split, box.y1}, {split + 1, box.y0, box.x1, box.y1}};
    const int line_h = (box.y1 - box.y0) * kSy;
    const int gap = line_h / 3;
    int width = 0;
    for (const Box& h : halves) {
        width = std::max(width, (h.x1 - h.x0) * kSx);
    }
    const int content = std::max(width, 2 * line_h + gap);
    const int side = content + content / 8;
    Image out{side, side, std::vector<Rgb>(static_cast<std::size_t>(side) * side)};
    const int top = (side - (2 * line_h + gap)) / 2;
    for (int i = 0; i < 2; ++i) {
        const Box& h = halves[i];
        const int left = (side - (h.x1 - h.x0) * kSx) / 2;
        const int y_off = top + i * (line_h + gap);
        for (int y = 0; y < line_h; ++y) {
            for (int x = 0; x < (h.x1 - h.x0) * kSx; ++x) {
                out.at(left + x, y_off + y) = shot.at(h.x0 + x / kSx, h.y0 + y / kSy);
            }
        }
    }
    return out;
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
    const std::string mode = argc == 5 ? argv[1] : "";
    int w = 0, h = 0;
    char tail = 0;
    if (mode == "icon") {
        w = h = std::atoi(argv[3]);
    } else if (mode == "screenshot") {
        if (std::sscanf(argv[3], "%dx%d%c", &w, &h, &tail) != 2) {
            w = 0;
        }
    } else {
        std::fprintf(stderr,
                     "Usage: make_icon icon SHOT.png SIZE OUT.png\n"
                     "       make_icon screenshot SHOT.png WIDTHxHEIGHT OUT.png\n");
        return 2;
    }
    if (w < 16 || w > 4096 || h < 16 || h > 4096) {
        std::fprintf(stderr, "make_icon: the size must be from 16 to 4096 pixels a side\n");
        return 2;
    }
    try {
        const Image shot = read_png(argv[2]);
        if (mode == "icon") {
            const Box box = group_name_box(shot);
            write_png(argv[4], scale_down(square_layout(shot, box, split_column(shot, box)), w, h));
        } else {
            write_png(argv[4], scale_down(shown_4_3(shot), w, h));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
