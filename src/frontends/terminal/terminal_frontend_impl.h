// The terminal front end's object, shared by the two files that define it:
// terminal_frontend.cpp (the terminal taken and given back, the screen, the
// signals' flags, each frame drawn) and terminal_output.cpp (writing without
// blocking, pacing, input and sound). Private to this folder.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "frontends/frontends.h"
#include "frontends/terminal/terminal_images.h"
#include "frontends/terminal/terminal_input.h"
#include "frontends/terminal/terminal_picture.h"
#include "frontends/terminal/terminal_query.h"
#include "frontends/terminal/terminal_restore.h"
#include "frontends/terminal/terminal_sound.h"
#include "system/signals.h"
#include "system/wrapped_lines.h"

namespace tw {

// At most 30 frames a second.
inline constexpr std::chrono::microseconds kFrameInterval{33333};
// How long the terminal has to answer the query at start.
inline constexpr std::chrono::milliseconds kQueryWait{100};
// The second full redraw after the last SIGWINCH, for terminals that lay out
// their screen again some time after the resize (mlterm keeps fragments of
// the old image otherwise).
inline constexpr std::chrono::milliseconds kResizeSettle{300};
// A cell's pixel size when an image mode is forced and the terminal tells
// none: the PC's own 8x16 text cell.
inline constexpr int kAssumedCellWidthPx = 8;
inline constexpr int kAssumedCellHeightPx = 16;
// Sixel colour registers when the terminal does not say: the VT340's (as
// xterm -ti vt340 has them).
inline constexpr int kVt340Registers = 16;
// How long the start note stands at the top of the show's screen.
inline constexpr std::chrono::seconds kStartNoteTime{8};
inline constexpr std::string_view kSyncBegin = "\x1b[?2026h";
inline constexpr std::string_view kSyncEnd = "\x1b[?2026l";

// The terminal's size in cells and pixels, as it says now.
TerminalSize query_size();

class TerminalFrontEnd final : public FrontEnd {
public:
    TerminalFrontEnd(const FrontEndOptions& options, TerminalAbilities abilities, int out_fd,
                     std::array<int, 2> wake_pipe)
        : options_(options), abilities_(abilities), out_fd_(out_fd), wake_pipe_(wake_pipe) {}

    // Takes the terminal: handlers, raw mode. False (with `error`)
    // when the terminal cannot be had.
    bool start(std::string& error);
    ~TerminalFrontEnd() override;

    void present(const Display& display) override;
    // The words written over the cells, in character cells.
    bool wants_words() const override { return true; }
    void pump(InputSink& sink) override;
    void wait_for_input(double timeout_s) override;

    void play_samples(std::span<const std::int16_t> samples) override;
    bool has_audio() const override { return sound_.has_device(); }
    bool ring_bell() override;

    void leave_graphics() override;
    void enter_graphics() override;
    bool has_keyboard() const override { return true; }
    void show_start_note(const std::string& note) override;
    std::string end_note() const override;

private:
    // Steps of start.
    void ask_terminal();
    void enter_screen();
    void new_picture();
    void handle_signal_flags();
    void draw_if_due();
    bool frame_waiting() const;
    void tend_start_note(SteadyClock::time_point now);
    void flush_output();
    void write_now(std::string_view bytes);

    FrontEndOptions options_;
    TerminalAbilities abilities_;
    int out_fd_;                    // the terminal, opened anew without blocking
    std::array<int, 2> wake_pipe_;  // written by the resize and resume handlers
    TerminalHandlers handlers_;

    bool graphics_ = false;  // the show is on the graphics screen
    TerminalSize size_;
    TerminalGraphics graphics_mode_ = TerminalGraphics::symbols;
    std::optional<SteadyClock::time_point> settle_at_;  // the redraw after a resize
    // One of the two makes the frames: character cells, or images.
    std::unique_ptr<TerminalPicture> picture_;
    std::unique_ptr<ImagePicture> images_;
    const Display* display_ = nullptr;  // the machine's, between its calls
    std::uint64_t shown_version_ = 0;
    bool redraw_ = true;
    SteadyClock::time_point next_frame_{};
    // The start note, and until when it stands (from the first frame).
    std::string start_note_;
    std::optional<SteadyClock::time_point> start_note_until_;

    std::string out_;       // bytes for the terminal, not yet written
    bool out_cut_ = false;  // a prefix of out_ has been written
    const bool in_multiplexer_ = inside_multiplexer(environ);
    TerminalInput input_{in_multiplexer_};

    TerminalSound sound_{options_.volume_percent, options_.mute};
};

}  // namespace tw
