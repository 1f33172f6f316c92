// A GIF's frames of what changed, read back by FFmpeg's GIF decoder: each
// picture exactly, colour for colour, and each frame no larger than its
// change.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "record/gif_frames.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Both the steps and decoded() use this size. Its 1200 pixels are enough for every one of the 256
// palette entries to stand on at least one pixel.
constexpr int kW = 40;
constexpr int kH = 30;

// One byte a pixel, row after row with no padding, each an index into the palette of 0xAARRGGBB
// entries. The test's steps change one Picture in turn, so each step starts from what the last one
// left.
struct Picture {
    std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(kW * kH, 0);
    std::array<std::uint32_t, 256> palette{};
};

// Looks each pixel up in the palette and drops the top byte, so the result compares directly with
// the 24-bit pixels that decoded() gives.
std::vector<std::uint32_t> colours_of(const Picture& p) {
    std::vector<std::uint32_t> out;
    for (const std::uint8_t i : p.indices) {
        out.push_back(p.palette[i] & 0xFFFFFF);
    }
    return out;
}

// A GIF file opened with FFmpeg's demuxer and decoder, freed at the end.
struct GifDecoder {
    // These two stay null until open() fills them. FFmpeg's free functions take a pointer to null,
    // so the destructor also works after an open() that stopped halfway.
    AVFormatContext* format = nullptr;
    AVCodecContext* c = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    GifDecoder() = default;
    // The struct owns its four FFmpeg objects; a copy would free them a second time.
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;
    bool open(const fs::path& path) {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
            return false;
        }
        avformat_find_stream_info(format, nullptr);
        const AVCodec* codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
        c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(c, format->streams[0]->codecpar);
        return avcodec_open2(c, codec, nullptr) == 0;
    }
    ~GifDecoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&c);
        avformat_close_input(&format);
    }
};

// Every frame of the file as 0xRRGGBB pixels.
std::vector<std::vector<std::uint32_t>> decoded(const fs::path& path) {
    std::vector<std::vector<std::uint32_t>> frames;
    GifDecoder gif;
    if (!gif.open(path)) {
        ADD_FAILURE() << "cannot open " << path;
        return frames;
    }
    AVCodecContext* c = gif.c;
    AVPacket* packet = gif.packet;
    AVFrame* frame = gif.frame;
    // Takes every frame the decoder has ready. The loop ends when the decoder wants another packet
    // or, after the flush, when it has no more.
    const auto take = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kW) * kH * 3);
            // The size stays the same, so this only converts the decoder's pixel format to three
            // bytes a pixel. The format is taken from each frame.
            SwsContext* sws =
                sws_getContext(kW, kH, static_cast<AVPixelFormat>(frame->format), kW, kH,
                               AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
            std::uint8_t* planes[1] = {rgb.data()};
            const int strides[1] = {kW * 3};
            sws_scale(sws, frame->data, frame->linesize, 0, kH, planes, strides);
            sws_freeContext(sws);
            std::vector<std::uint32_t> pixels;
            for (std::size_t i = 0; i < rgb.size(); i += 3) {
                pixels.push_back(static_cast<std::uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 |
                                 rgb[i + 2]);
            }
            frames.push_back(pixels);
        }
    };
    while (av_read_frame(gif.format, packet) >= 0) {
        avcodec_send_packet(c, packet);
        // The decoder keeps its own reference to the data, so the packet can be emptied at once
        // and used for the next read.
        av_packet_unref(packet);
        take();
    }
    // A null packet tells the decoder that the input is over; the second take() then collects what
    // it still held back.
    avcodec_send_packet(c, nullptr);
    take();
    return frames;
}

// The image descriptor's width and height, the first after byte `from`.
std::pair<int, int> image_size(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    // After the 0x2C come left, top, width and height, two bytes each with the low byte first, so
    // 40 is read from 0x28, 0x00. The first 00 2C pair wins, so `from` must lie past any colour
    // table that could hold one.
    for (std::size_t i = from; i + 9 < bytes.size(); ++i) {
        // The graphic control block ends, then the descriptor begins.
        if (bytes[i] == 0x00 && bytes[i + 1] == 0x2C) {
            return {bytes[i + 6] | bytes[i + 7] << 8, bytes[i + 8] | bytes[i + 9] << 8};
        }
    }
    // No frame has this size, so a missing descriptor fails the comparison.
    return {-1, -1};
}

TEST(GifFrames, EachFrameIsThePictureExactlyAndOnlyWhatChanged) {
    struct Step {
        const char* what;
        void (*change)(Picture&);
        bool written;  // a frame comes of it
        // A width of 0 leaves the rectangle unchecked.
        int w, h;      // the frame's rectangle
    };
    const Step steps[] = {
        {"the first picture, whole",
         [](Picture& p) {
             // A grey ramp: entry 5 is 0x050505, and no two entries share a colour.
             for (int e = 0; e < 256; ++e) {
                 p.palette[e] = 0xFF000000u | static_cast<std::uint32_t>(e * 0x010101);
             }
             for (int y = 0; y < kH; ++y) {
                 for (int x = 0; x < kW; ++x) {
                     // Only entries 0 to 15 stand on pixels, which leaves 100, 101, 200 and 201
                     // unused for the later steps.
                     p.indices[y * kW + x] = static_cast<std::uint8_t>((x + y) % 16);
                 }
             }
         },
         true, kW, kH},
        {"an entry on no pixel changes: nothing new",
         [](Picture& p) { p.palette[200] = 0xFF123456; }, false, 0, 0},
        {"a pixel takes another entry of the same colour: nothing new",
         [](Picture& p) {
             // The index at (4, 1) goes from 5 to 201 but the colour stays, so a comparison of
             // indices alone would see a change here.
             p.palette[201] = p.palette[5];
             p.indices[kW + 4] = 201;  // (4, 1) shows entry 5
         },
         false, 0, 0},
        {"two pixels, a colour in the file's table",
         [](Picture& p) {
             // The pixels are (10, 3) and (12, 5), so the smallest rectangle around both is
             // columns 10 to 12 and rows 3 to 5: 3 by 3.
             p.indices[3 * kW + 10] = 100;
             p.indices[5 * kW + 12] = 101;
         },
         true, 3, 3},
        {"a palette change shows where that entry stands, in a colour of its own",
         [](Picture& p) { p.palette[7] = 0xFFFF0000; }, true, 0, 0},
        {"every pixel in a new colour each",
         [](Picture& p) {
             // Red is 0 and blue is 0x80 in all of these, which no colour on the screen had
             // before, so every pixel differs and the frame must be the whole picture.
             for (int e = 0; e < 256; ++e) {
                 p.palette[e] = 0xFF000000u | static_cast<std::uint32_t>(e) << 8 | 0x80;
             }
             for (int i = 0; i < kW * kH; ++i) {
                 p.indices[i] = static_cast<std::uint8_t>(i % 256);
             }
         },
         true, kW, kH},
    };
    // The process id keeps test processes that run at the same time off each other's file.
    const fs::path file =
        fs::path(testing::TempDir()) / ("gif_frames_" + std::to_string(::getpid()) + ".gif");
    // One encoder serves all the steps, since each frame depends on the picture before it.
    GifFrames gif(kW, kH);
    Picture picture;
    std::vector<std::uint8_t> bytes;
    std::vector<std::vector<std::uint32_t>> expected;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change(picture);
        // Where this step's bytes will begin in the file, for image_size() below.
        const std::size_t at = bytes.size();
        const std::vector<std::uint8_t> f =
            gif.frame(picture.indices.data(), kW, picture.palette, false);
        EXPECT_EQ(!f.empty(), s.written);
        if (f.empty()) {
            continue;
        }
        bytes.insert(bytes.end(), f.begin(), f.end());
        // The whole picture is expected even when the frame holds a small rectangle, because the
        // decoder lays each frame over the last.
        expected.push_back(colours_of(picture));
        if (s.w > 0) {
            // The first frame's bytes also carry the file's 13-byte header and its table of 256
            // colours at 3 bytes each, so the search starts after those 781 bytes.
            EXPECT_EQ(image_size(bytes, at + (at == 0 ? 13 + 768 : 0)),
                      (std::pair<int, int>{s.w, s.h}));
        }
    }
    // Asked for, a frame with nothing new is one transparent pixel.
    const std::size_t at = bytes.size();
    const std::vector<std::uint8_t> kept =
        gif.frame(picture.indices.data(), kW, picture.palette, true);
    bytes.insert(bytes.end(), kept.begin(), kept.end());
    // The same picture is expected a second time, as the transparent pixel lets the old one show
    // through.
    expected.push_back(colours_of(picture));
    EXPECT_EQ(image_size(bytes, at), (std::pair<int, int>{1, 1}));
    // The GIF trailer, which ends the file.
    bytes.push_back(0x3B);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // decoded() opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const auto frames = decoded(file);
    fs::remove(file);
    // The loop below indexes both lists by the same number, so a difference in length has to stop
    // the test here.
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i] == expected[i]) << "frame " << i;
    }
}

// The codes' widths grow and the table starts over on a long picture:
// a picture of noise many times the table's size still reads back whole.
TEST(GifFrames, ALongPictureOfNoiseReadsBack) {
    // Larger than 255, so the width and height need their high bytes too: 300 is 0x2C, 0x01.
    constexpr int kBig = 300;
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(kBig) * kBig);
    // A fixed seed gives the same noise in every run. The top byte is taken because the low bits
    // of such a generator repeat after a short time.
    std::uint32_t seed = 12345;
    for (auto& c : codes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<std::uint8_t>(seed >> 24);
    }
    // The header is written by hand, so that only gif_lzw() is under test. 0xF7 announces a global
    // table of 256 colours.
    std::vector<std::uint8_t> bytes{'G',       'I',         'F',       '8',  '9', 'a', kBig & 0xFF,
                                    kBig >> 8, kBig & 0xFF, kBig >> 8, 0xF7, 0,   0};
    for (int e = 0; e < 256; ++e) {
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(e), 0, static_cast<std::uint8_t>(255 - e)});
    }
    bytes.insert(bytes.end(),
                 {0x2C, 0, 0, 0, 0, kBig & 0xFF, kBig >> 8, kBig & 0xFF, kBig >> 8, 0});
    // 8 bits cover all 256 codes. The result goes straight between the descriptor and the trailer,
    // so it must bring its own code size byte and block lengths.
    const std::vector<std::uint8_t> data = gif_lzw(codes, 8);
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(0x3B);
    const fs::path file =
        fs::path(testing::TempDir()) / ("gif_noise_" + std::to_string(::getpid()) + ".gif");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    GifDecoder gif;
    ASSERT_TRUE(gif.open(file));
    AVFrame* frame = gif.frame;
    ASSERT_GE(av_read_frame(gif.format, gif.packet), 0);
    ASSERT_EQ(avcodec_send_packet(gif.c, gif.packet), 0);
    ASSERT_EQ(avcodec_receive_frame(gif.c, frame), 0);
    // Counted rather than checked one by one, so a failure gives one message and not up to 90000.
    int wrong = 0;
    for (int y = 0; y < kBig; ++y) {
        for (int x = 0; x < kBig; ++x) {
            // Rows may be padded, so the step from row to row is linesize and not 4 * kBig.
            const std::uint8_t* p = frame->data[0] + y * frame->linesize[0] + 4 * x;
            const std::uint8_t e = codes[static_cast<std::size_t>(y) * kBig + x];
            // BGRA in memory: blue 255 - e, red e.
            wrong += (p[0] != 255 - e || p[2] != e) ? 1 : 0;
        }
    }
    EXPECT_EQ(frame->format, AV_PIX_FMT_BGRA);
    EXPECT_EQ(wrong, 0);
    fs::remove(file);
}

}  // namespace
}  // namespace tw
