// load_message as the countdown calls it: open, probe, decode, close, on the
// shipped qelvo.dat and on a generated 1 MB file of 10,000 records. Target:
// under 0.2 ms a call on the shipped file. The clock moves one tick between
// calls (outside the timing) so that every call draws fresh probes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/message_file.h"
#include "data/record_index.h"
#include "frontends/frontends.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

// The build puts qelvo.dat next to the programs, the benchmarks among them.
fs::path shipped_file() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path() / tw::kMessageFileName;
}

std::string generated_file(int records, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> line_length(20, 40);
    std::vector<std::vector<std::string>> messages;
    for (int i = 0; i < records; ++i) {
        std::vector<std::string> lines;
        for (int k = 0; k < 3; ++k) {
            std::string line(static_cast<std::size_t>(line_length(random)), ' ');
            for (char& ch : line) {
                ch = static_cast<char>(letter(random));
            }
            lines.push_back(std::move(line));
        }
        messages.push_back(std::move(lines));
    }
    return tw::assemble_message_file(messages).bytes;
}

// A directory of its own holding only the file to read, made the current
// directory while the benchmark runs.
class ScratchDirectory {
public:
    ScratchDirectory(const std::string& name, const std::string& bytes)
        : path_(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))),
          previous_(fs::current_path()) {
        fs::create_directories(path_);
        std::ofstream(path_ / tw::kMessageFileName, std::ios::binary) << bytes;
        fs::current_path(path_);
    }
    ~ScratchDirectory() {
        fs::current_path(previous_);
        fs::remove_all(path_);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

private:
    fs::path path_;
    fs::path previous_;
};

void run_loads(benchmark::State& bench, const std::string& bytes, const char* name) {
    ScratchDirectory scratch(name, bytes);
    auto front_end = tw::make_headless_front_end();
    tw::Machine machine(*front_end, tw::make_virtual_time(43200.0), {});
    std::array<std::string, 3> lines;
    std::int64_t probes = 0;
    for (auto _ : bench) {
        const tw::MessageLoad load = tw::load_message_traced(machine, lines);
        if (load.outcome != tw::MessageLoad::Outcome::shown) {
            bench.SkipWithError("the file gave no message");
            break;
        }
        probes += load.probes;
        bench.PauseTiming();
        machine.timed_wait(machine.clock_seconds(), 0.01f, tw::WaitTest::greater);
        bench.ResumeTiming();
    }
    bench.counters["probes"] =
        benchmark::Counter(static_cast<double>(probes), benchmark::Counter::kAvgIterations);
    bench.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void BM_LoadMessageShipped(benchmark::State& bench) {
    std::ifstream in(shipped_file(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.empty()) {
        bench.SkipWithError("no qelvo.dat next to the benchmark; build the message_file target");
        return;
    }
    run_loads(bench, bytes, "tw_bench_shipped");
}
BENCHMARK(BM_LoadMessageShipped)->Unit(benchmark::kMicrosecond);

void BM_LoadMessageGenerated1MB(benchmark::State& bench) {
    run_loads(bench, generated_file(10'000, 1993), "tw_bench_generated");
}
BENCHMARK(BM_LoadMessageGenerated1MB)->Unit(benchmark::kMicrosecond);

// The decoder alone, on the longest record the rules allow.
void BM_DecodeRecord(benchmark::State& bench) {
    const std::string record =
        tw::encode_record({std::string(40, 'a'), std::string(40, 'b'), std::string(40, 'c')});
    const std::string_view text = std::string_view(record).substr(tw::kRecordMarker.size());
    for (auto _ : bench) {
        benchmark::DoNotOptimize(tw::decode_record(text));
    }
}
BENCHMARK(BM_DecodeRecord);

// The whole-file walk of check and --messages on the worst file there is,
// markers only (a stray every two bytes), from 64 KiB up to the 16 MiB the
// show reads: the time grows with the size, not with its square.
void BM_ExamineMarkersOnly(benchmark::State& bench) {
    std::string bytes;
    for (std::int64_t i = 0; i < bench.range(0) / 4; ++i) {
        bytes += tw::kRecordMarker;
    }
    for (auto _ : bench) {
        benchmark::DoNotOptimize(
            tw::examine_message_file(bytes, {.markers = false, .visit = nullptr, .problems = 100}));
    }
    bench.SetBytesProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_ExamineMarkersOnly)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

// The index behind the strays of list: built, then asked for the record at
// every fourth byte, on the file that is all markers, on one that alternates
// a character and a line end, and on the densest in lines that follow a line
// end ("\r\rxx", the most lines the index keeps a row for). Also the bytes
// the index holds for each byte of the file.
void BM_IndexEveryFourthStart(benchmark::State& bench) {
    static constexpr std::array<std::string_view, 3> patterns = {"NKNK", "x\r", "\r\rxx"};
    const std::string_view pattern = patterns.at(static_cast<std::size_t>(bench.range(1)));
    std::string bytes;
    while (static_cast<std::int64_t>(bytes.size()) < bench.range(0)) {
        for (const char ch : pattern) {
            // The markers are stored as they are; text is shifted.
            bytes.push_back(bench.range(1) == 0 ? ch
                                                : static_cast<char>(tw::encode_text_byte(
                                                      static_cast<std::uint8_t>(ch))));
        }
    }
    bytes.resize(static_cast<std::size_t>(bench.range(0)));
    std::size_t held = 0;
    for (auto _ : bench) {
        const tw::RecordIndex index(bytes);
        for (std::size_t start = 0; start < bytes.size(); start += 4) {
            benchmark::DoNotOptimize(index.decode_at(start));
        }
        held = index.held_bytes();
    }
    bench.SetLabel(std::string(pattern == "NKNK"  ? "NKNK"
                               : pattern == "x\r" ? "x-CR"
                                                  : "CR-CR-xx"));
    bench.counters["index_bytes_per_file_byte"] =
        static_cast<double>(held) / static_cast<double>(bytes.size());
    bench.SetBytesProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_IndexEveryFourthStart)
    ->ArgsProduct({{64 << 10, 1 << 20, 16 << 20}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
