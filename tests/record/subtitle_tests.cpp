// The recordings' subtitles read back with libavformat: a minute of the show
// recorded to .mkv (WebVTT) and .mp4 (mov_text) must carry the messages that
// shots of the same show read from the screen, from the tick they appear to
// the tick they go.
extern "C" {
#include <libavformat/avformat.h>
}
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "indexed_png.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/font.h"
#include "program_runner.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

constexpr double kRecorded_s = 60;

struct Cue {
    double start_s = 0;
    double end_s = 0;
    std::vector<std::string> lines;
};

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const auto nl = text.find('\n', from);
        lines.push_back(text.substr(from, nl == std::string::npos ? nl : nl - from));
        if (nl == std::string::npos) {
            return lines;
        }
        from = nl + 1;
    }
}

// The words of a Matroska ASS event: the text after its eighth comma,
// its escapes undone.
std::string ass_words(const std::string& event) {
    std::size_t at = 0;
    for (int comma = 0; comma < 8 && at != std::string::npos; ++comma) {
        at = event.find(',', at == 0 && comma == 0 ? 0 : at + 1);
    }
    if (at == std::string::npos) {
        ADD_FAILURE() << "not an ASS event: " << event;
        return {};
    }
    const std::string text = event.substr(at + 1);
    std::string words;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\N") == 0) {
            words += '\n';
            ++i;
        } else if (text.compare(i, 2, "\\{") == 0 || text.compare(i, 2, "\\}") == 0) {
            words += text[++i];
        } else if (text.compare(i, 4, "\\\u2060") == 0) {
            words += '\\';
            i += 3;
        } else {
            words += text[i];
        }
    }
    return words;
}

// The subtitle packets of the file, on the show's clock (the file's
// timestamps less the picture's first, which shows show time 0).
std::vector<Cue> subtitle_cues(const fs::path& path, AVCodecID* codec) {
    std::vector<Cue> cues;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return cues;
    }
    avformat_find_stream_info(format, nullptr);
    int subtitles = -1;
    double offset_s = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            EXPECT_EQ(subtitles, -1) << "one subtitle stream";
            subtitles = static_cast<int>(i);
            *codec = s->codecpar->codec_id;
        } else if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            offset_s = static_cast<double>(s->start_time) * av_q2d(s->time_base);
        }
    }
    EXPECT_NE(subtitles, -1) << "a subtitle stream";
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == subtitles) {
            const AVRational tb = format->streams[subtitles]->time_base;
            std::string text(reinterpret_cast<const char*>(packet->data),
                             static_cast<std::size_t>(packet->size));
            if (*codec == AV_CODEC_ID_MOV_TEXT) {
                // A 16-bit length, then the text; an empty sample ends one.
                const std::size_t n = text.size() < 2 ? 0
                                                      : static_cast<std::uint8_t>(text[0]) << 8 |
                                                            static_cast<std::uint8_t>(text[1]);
                text = text.substr(std::min<std::size_t>(2, text.size()), n);
            } else if (*codec == AV_CODEC_ID_ASS) {
                text = ass_words(text);
            }
            const double start_s = static_cast<double>(packet->pts) * av_q2d(tb) - offset_s;
            const double end_s = start_s + static_cast<double>(packet->duration) * av_q2d(tb);
            if (!text.empty()) {
                cues.push_back({start_s, end_s, split_lines(text)});
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return cues;
}

// The words of text rows 16-18 of an indexed PNG shot, read back glyph by
// glyph against the font: the message area as the screen shows it.
std::vector<std::string> message_on_shot(const fs::path& path) {
    std::vector<std::string> lines;
    const std::optional<test::IndexedPng> shot = test::read_indexed_png(path);
    if (!shot) {
        return lines;
    }
    EXPECT_EQ(shot->width, kScreenWidth);
    EXPECT_GE(shot->height, kScreenHeight);
    if (shot->width != kScreenWidth || shot->height < kScreenHeight) {
        return lines;
    }
    const std::vector<std::uint8_t>& pixels = shot->indices;
    const FontTable& font = font8x8();
    for (int row = 15; row <= 17; ++row) {
        std::string line;
        for (int column = 0; column < kCellColumns; ++column) {
            Glyph cell{};
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    if (pixels[(row * 8 + y) * kScreenWidth + column * 8 + x] != 0) {
                        cell[y] = static_cast<std::uint8_t>(cell[y] | (0x80 >> x));
                    }
                }
            }
            char found = '?';
            for (int code = 32; code < 127; ++code) {
                if (font[code] == cell) {
                    found = static_cast<char>(code);
                    break;
                }
            }
            line += found;
        }
        const auto begin = line.find_first_not_of(' ');
        if (begin != std::string::npos) {
            lines.push_back(line.substr(begin, line.find_last_not_of(' ') - begin + 1));
        }
    }
    return lines;
}

class Subtitles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        dir_ = new fs::path(fs::path(testing::TempDir()) /
                            ("thornwhistle_subtitles_" + std::to_string(::getpid())));
        fs::create_directories(*dir_);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }
    static void run(const std::string& options) {
        const test::ProgramRun program =
            test::run_program("--video=none --fast --start-time=12:00:00 " + options);
        ASSERT_EQ(program.status, 0) << program.command;
    }
    static std::vector<Cue> recorded(const std::string& ext, AVCodecID* codec) {
        const fs::path file = *dir_ / ("show" + ext);
        run("--record='" + file.string() + "' --record-to=" + std::to_string(kRecorded_s));
        return subtitle_cues(file, codec);
    }
    static fs::path* dir_;
};
fs::path* Subtitles::dir_ = nullptr;

// The cues that carry a message: those with a line of the message file.
std::vector<Cue> message_cues(const std::vector<Cue>& cues) {
    std::set<std::string> message_lines;
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/data/messages.txt");
    for (std::string line; std::getline(in, line);) {
        message_lines.insert(line);
    }
    std::vector<Cue> out;
    for (const Cue& cue : cues) {
        Cue message = cue;
        std::erase_if(message.lines,
                      [&](const std::string& l) { return message_lines.count(l) == 0; });
        if (message.lines.empty()) {
            continue;
        }
        // MP4's samples follow each other: one message may span two.
        if (!out.empty() && out.back().lines == message.lines &&
            std::abs(out.back().end_s - message.start_s) < 0.0005) {
            out.back().end_s = message.end_s;
        } else {
            out.push_back(message);
        }
    }
    return out;
}

TEST_F(Subtitles, MatroskaCarriesTheMessagesTheShotsShowFromTickToTick) {
    AVCodecID codec = AV_CODEC_ID_NONE;
    const std::vector<Cue> messages = message_cues(recorded(".mkv", &codec));
    EXPECT_EQ(codec, AV_CODEC_ID_ASS);
    // A message every 10.1 s from 22 s on: four in the first minute.
    ASSERT_EQ(messages.size(), 4u);
    // A shot at a tick shows the screen as the tick before left it: so the
    // shots at the tick of each end of a cue, and one tick later, tell
    // that the end falls within that tick.
    std::string shots;
    std::vector<std::pair<double, const Cue*>> expected;
    const auto shot = [&](double at_s, const Cue* shows) {
        const std::string name = "at" + std::to_string(expected.size()) + ".png";
        shots += " --shot=" + std::to_string(at_s) + ":'" + (*dir_ / name).string() + "'";
        expected.emplace_back(at_s, shows);
    };
    for (const Cue& cue : messages) {
        shot(cue.start_s - 0.25 * kTickSeconds, nullptr);
        shot(cue.start_s + 0.75 * kTickSeconds, &cue);
        shot(cue.end_s - 0.25 * kTickSeconds, &cue);
        shot(cue.end_s + 0.75 * kTickSeconds, nullptr);
    }
    run("--keys='60 alt+7'" + shots);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [at_s, cue] = expected[i];
        SCOPED_TRACE("shot at " + std::to_string(at_s) + " s");
        const std::vector<std::string> shown =
            message_on_shot(*dir_ / ("at" + std::to_string(i) + ".png"));
        if (cue == nullptr) {
            EXPECT_TRUE(shown.empty()) << shown.front();
        } else {
            EXPECT_EQ(shown, cue->lines);
        }
    }
}

TEST_F(Subtitles, Mp4CarriesTheSameMessagesAtTheSameTimes) {
    AVCodecID mkv_codec = AV_CODEC_ID_NONE;
    AVCodecID mp4_codec = AV_CODEC_ID_NONE;
    const std::vector<Cue> mkv = message_cues(recorded(".mkv", &mkv_codec));
    const std::vector<Cue> mp4 = message_cues(recorded(".mp4", &mp4_codec));
    EXPECT_EQ(mp4_codec, AV_CODEC_ID_MOV_TEXT);
    // WebM keeps its own form of the same cues.
    AVCodecID webm_codec = AV_CODEC_ID_NONE;
    const std::vector<Cue> webm = message_cues(recorded(".webm", &webm_codec));
    EXPECT_EQ(webm_codec, AV_CODEC_ID_WEBVTT);
    for (const std::vector<Cue>* other : {&mp4, &webm}) {
        ASSERT_EQ(other->size(), mkv.size());
        for (std::size_t i = 0; i < mkv.size(); ++i) {
            EXPECT_EQ((*other)[i].lines, mkv[i].lines);
            EXPECT_NEAR((*other)[i].start_s, mkv[i].start_s, 0.0015);
            EXPECT_NEAR((*other)[i].end_s, mkv[i].end_s, 0.0015);
        }
    }
}

}  // namespace
}  // namespace tw
