// The terminal front end's costs.
//   Frame: DAC conversion, chafa and the cell diff for one changed clock, at
//     160x50 cells in truecolor (and tmux's 80x24 in 256 colours).
//   CountdownBytes: bytes sent per second of countdown on the virtual clock,
//     the clock alone and with the messages. Target: under 2 KB/s for the
//     clock alone.
//   IdleCountdown: the real program on a pseudo-terminal of 160x50 in
//     truecolor, no keys pressed, in character cells (mode 0), sixel (1)
//     and kitty (2) images; over 10 s, CPU seconds per wall second (target
//     at most 0.01 in the countdown) and bytes per second actually written
//     (target at most 10 KB/s for images). Takes about 2 minutes;
//     THORNWHISTLE_BIN names the program if it is not next to this file.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frontends/frontends.h"
#include "frontends/terminal/terminal_picture.h"
#include "show/title.h"

namespace {

// The screen as the countdown draws it: the title's picture and palette,
// the clock on row 10, the message area on rows 16-18.
class CountdownScreen {
public:
    CountdownScreen() { tw::run_title(machine_, show_); }

    void draw_clock(int left_s) {
        const int minutes = left_s / 60;
        machine_.set_text_colour(255 - minutes);
        machine_.set_text_cursor(10, 16);
        machine_.print_text(static_cast<double>(minutes));
        machine_.print_text(":");
        machine_.print_line(static_cast<double>(left_s % 60));
    }

    void draw_message(bool shown) {
        machine_.set_text_colour(31);
        for (int row = 16; row <= 18; ++row) {
            machine_.set_text_cursor(row, 1);
            machine_.print_text(shown ? "  A message of the data file, centred  "
                                      : "                                        ");
        }
    }

    const tw::Display& display() const { return machine_.display(); }

private:
    std::unique_ptr<tw::FrontEnd> front_end_ = tw::make_headless_front_end();
    tw::Machine machine_{*front_end_, tw::make_virtual_time(12 * 3600.0), {}};
    tw::ShowState show_;
};

void frame(benchmark::State& state, tw::TerminalColours colours, int columns, int rows) {
    CountdownScreen screen;
    tw::TerminalPicture picture(colours, tw::TerminalGraphics::symbols,
                                tw::fit_picture(columns, rows));
    std::string out;
    picture.clear(out, columns, rows);
    screen.draw_clock(3600);
    picture.render(screen.display(), out);
    int left_s = 3599;
    std::size_t bytes = 0;
    for (auto _ : state) {
        screen.draw_clock(left_s);
        left_s = left_s > 0 ? left_s - 1 : 3599;
        out.clear();
        picture.render(screen.display(), out);
        bytes += out.size();
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_Frame_160x50_truecolor(benchmark::State& state) {
    frame(state, tw::TerminalColours::truecolor, 160, 50);
}
BENCHMARK(BM_Frame_160x50_truecolor)->Unit(benchmark::kMillisecond);

void BM_Frame_80x24_256(benchmark::State& state) {
    frame(state, tw::TerminalColours::indexed_256, 80, 24);
}
BENCHMARK(BM_Frame_80x24_256)->Unit(benchmark::kMillisecond);

// A minute of countdown, one frame per second as the clock moves; with
// messages, the message area changes every five seconds as well.
void BM_CountdownBytes(benchmark::State& state) {
    const bool messages = state.range(0) != 0;
    CountdownScreen screen;
    tw::TerminalPicture picture(tw::TerminalColours::truecolor, tw::TerminalGraphics::symbols,
                                tw::fit_picture(160, 50));
    std::string out;
    picture.clear(out, 160, 50);
    screen.draw_clock(3600);
    picture.render(screen.display(), out);
    std::size_t bytes = 0;
    int seconds = 0;
    for (auto _ : state) {
        for (int s = 1; s <= 60; ++s) {
            ++seconds;
            if (messages && seconds % 5 == 0) {
                screen.draw_message(seconds % 10 == 5);
            }
            screen.draw_clock(3600 - seconds % 3600);
            out.clear();
            picture.render(screen.display(), out);
            bytes += out.size();
        }
    }
    state.counters["bytes_per_s"] = static_cast<double>(bytes) / seconds;
}
BENCHMARK(BM_CountdownBytes)->Arg(0)->Arg(1)->ArgNames({"messages"})->Unit(benchmark::kMillisecond);

std::string program_path() {
    if (const char* bin = std::getenv("THORNWHISTLE_BIN")) {
        return bin;
    }
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "thornwhistle")
        .string();
}

// User plus system CPU seconds of a process so far.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {  // utime, stime
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads the terminal's output until `until`; the bytes read.
std::size_t drain(int master_fd, std::chrono::steady_clock::time_point until) {
    std::size_t bytes = 0;
    char buf[65536];
    for (;;) {
        const auto left = until - std::chrono::steady_clock::now();
        const auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        if (left_ms <= 0) {
            return bytes;
        }
        pollfd fd{master_fd, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left_ms)) > 0) {
            const ssize_t n = read(master_fd, buf, sizeof buf);
            if (n <= 0) {
                return bytes;
            }
            bytes += static_cast<std::size_t>(n);
        }
    }
}

void BM_IdleCountdown(benchmark::State& state) {
    const std::string bin = program_path();
    if (!std::filesystem::exists(bin)) {
        state.SkipWithError(("no program at " + bin).c_str());
        return;
    }
    const auto skipped = std::chrono::seconds(state.range(0));
    constexpr std::array<const char*, 3> kModes{
        "--terminal-graphics=symbols", "--terminal-graphics=sixel", "--terminal-graphics=kitty"};
    const char* mode = kModes.at(static_cast<std::size_t>(state.range(1)));
    constexpr auto kMeasured = std::chrono::seconds(10);
    for (auto _ : state) {
        winsize size{};
        size.ws_col = 160;
        size.ws_row = 50;
        size.ws_xpixel = 160 * 9;  // kitty's cells of 9x18 pixels
        size.ws_ypixel = 50 * 18;
        int master_fd = -1;
        const pid_t pid = forkpty(&master_fd, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("COLORTERM", "truecolor", 1);
            execl(bin.c_str(), bin.c_str(), "--video=terminal", "--mute", mode, nullptr);
            _exit(127);
        }
        const auto start = std::chrono::steady_clock::now();
        drain(master_fd, start + skipped);
        const double cpu_before = cpu_seconds(pid);
        const auto measure_start = std::chrono::steady_clock::now();
        const std::size_t bytes = drain(master_fd, measure_start + kMeasured);
        const double cpu_after = cpu_seconds(pid);
        const double wall_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - measure_start).count();
        kill(pid, SIGTERM);
        drain(master_fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
        waitpid(pid, nullptr, 0);
        close(master_fd);
        state.counters["cpu_s_per_wall_s"] = (cpu_after - cpu_before) / wall_s;
        state.counters["bytes_per_s"] = static_cast<double>(bytes) / wall_s;
    }
}
// From 2 s: the title's pulse, the palette changing every tick. From 20 s:
// the countdown, after the title and its fade. In character cells, sixel
// and kitty images (forced: the pseudo-terminal answers no query).
BENCHMARK(BM_IdleCountdown)
    ->ArgsProduct({{2, 20}, {0, 1, 2}})
    ->ArgNames({"from_s", "mode"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
