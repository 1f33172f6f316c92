// record_packets FILE: every packet of a recording, stream by stream in the
// order of each stream, one line each (stream, pts, dts, duration, size and
// a 64-bit FNV-1a hash of its bytes), so that two recordings can be told
// to hold the same packets whatever the container's layout.
extern "C" {
#include <libavformat/avformat.h>
}

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    AVFormatContext* format = nullptr;
    if (argc != 2) {
        std::fprintf(stderr, "Usage: record_packets FILE\n");
        return 2;
    }
    if (avformat_open_input(&format, argv[1], nullptr, nullptr) < 0) {
        std::fprintf(stderr, "record_packets: cannot open %s\n", argv[1]);
        return 1;
    }
    std::map<int, std::vector<std::string>> lines;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        std::uint64_t hash = 1469598103934665603ull;
        for (int i = 0; i < packet->size; ++i) {
            hash = (hash ^ packet->data[i]) * 1099511628211ull;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%d %" PRId64 " %" PRId64 " %" PRId64 " %d %016" PRIx64,
                      packet->stream_index, packet->pts, packet->dts, packet->duration,
                      packet->size, hash);
        lines[packet->stream_index].push_back(line);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    for (const auto& [stream, texts] : lines) {
        for (const std::string& text : texts) {
            std::puts(text.c_str());
        }
    }
    return 0;
}
