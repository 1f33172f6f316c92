// The terminal front end: the show on a text terminal (over SSH, on a
// console, inside tmux). TerminalPicture (terminal_picture.h) makes the
// bytes of each frame; this file owns the terminal itself: raw mode, the
// alternate screen, the signals, the input pump and the writing of those
// bytes without blocking. Keys come through TerminalKeyDecoder, sound through
// SDL audio where there is a device and the terminal bell otherwise.
//
// The terminal is left as it was found on every way out: the destructor for
// the normal end, end_program, run-time errors and the signals that
// signals.cpp turns into a ProgramEnd (SIGINT, SIGTERM, SIGHUP, SIGQUIT);
// handlers of this file for suspend (SIGTSTP, restore and stop; SIGCONT,
// re-enter) and for crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT:
// restore and re-raise).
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
#include "frontends/sdl_audio.h"
#include "frontends/terminal/terminal_images.h"
#include "frontends/terminal/terminal_keys.h"
#include "frontends/terminal/terminal_picture.h"
#include "frontends/terminal/terminal_query.h"
#include "system/signals.h"

namespace tw {
namespace {

// ---- escape sequences ----------------------------------------------------------------

// The alternate screen, no cursor, and Alt sent as ESC before the key (the
// xterm family's metaSendsEscape 1036 and altSendsEscape 1039, whose old
// state is saved here and put back on leaving): otherwise xterm and mlterm
// as shipped set the key's eighth bit, and Alt+7 arrives as U+00B7.
constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[?1036;1039s\x1b[?1036;1039h";
// CAN first: it cancels an escape sequence that a stop or a crash cut off,
// so what follows is read from the start. The screen is cleared in the
// default colours before it is left: a terminal without an alternate screen
// (GNU screen as shipped) would otherwise keep the last frame under the
// prompt.
constexpr std::string_view kLeaveScreen =
    "\x18\x1b[?2026l\x1b[0m\x1b[H\x1b[2J\x1b[?1036;1039r\x1b[?25h\x1b[?1049l";

// ---- what the signal handlers need -----------------------------------------------------

// A handler can reach only objects of static storage. This one object is the
// terminal's counterpart of signals.cpp's state: the modes to undo and the
// termios to put back, for a handler that restores the terminal (suspend, a
// crash), and two flags that the resize and resume handlers raise for the
// front end to act on. It is filled while one TerminalFrontEnd is open and
// empty otherwise.
struct TerminalRestore {
    volatile std::sig_atomic_t open = 0;       // a front end is open
    volatile std::sig_atomic_t raw = 0;        // termios changed: `saved` goes back
    volatile std::sig_atomic_t alternate = 0;  // on the alternate screen
    volatile std::sig_atomic_t resized = 0;    // SIGWINCH came
    volatile std::sig_atomic_t resumed = 0;    // SIGCONT came
    termios saved{};
    int wake_write_fd = -1;  // wakes wait_for_input
    int out_fd = -1;         // the terminal, without blocking
};
TerminalRestore g_terminal;

// Async-signal-safe: write() and tcsetattr() only. Writes to standard output
// (a blocking descriptor), not to the front end's non-blocking one, so that
// a full terminal queue delays the bytes rather than losing them.
void restore_terminal_from_handler() {
    if (g_terminal.alternate != 0) {
        std::size_t done = 0;
        while (done < kLeaveScreen.size()) {
            const ssize_t n =
                write(STDOUT_FILENO, kLeaveScreen.data() + done, kLeaveScreen.size() - done);
            if (n <= 0 && errno != EINTR) {
                break;
            }
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        g_terminal.alternate = 0;
    }
    if (g_terminal.raw != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.saved);
        g_terminal.raw = 0;
    }
}

// For the watchdog, when the orderly way out is stuck: the same as above,
// but the screen's bytes go once to the descriptor that never blocks, as the
// terminal may be what holds the program (a reader that stopped reading).
void restore_terminal_for_watchdog() {
    if (g_terminal.raw != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.saved);
        g_terminal.raw = 0;
    }
    if (g_terminal.alternate != 0 && g_terminal.out_fd >= 0) {
        [[maybe_unused]] const ssize_t n =
            write(g_terminal.out_fd, kLeaveScreen.data(), kLeaveScreen.size());
        g_terminal.alternate = 0;
    }
}

void wake_front_end() {
    if (g_terminal.wake_write_fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(g_terminal.wake_write_fd, &byte, 1);
    }
}

void on_suspend(int) {
    const int saved_errno = errno;
    restore_terminal_from_handler();
    // SIGSTOP rather than SIGTSTP's default action: the kernel drops a
    // default SIGTSTP in an orphaned process group, which is what a program
    // started as the command of a tmux pane or an ssh session is in.
    raise(SIGSTOP);
    g_terminal.resumed = 1;
    wake_front_end();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    g_terminal.resumed = 1;
    wake_front_end();
    errno = saved_errno;
}

void on_resize(int) {
    const int saved_errno = errno;
    g_terminal.resized = 1;
    wake_front_end();
    errno = saved_errno;
}

// Installed with SA_RESETHAND: the signal raised again here is delivered
// with its default action (core dump) once the handler returns.
void on_crash(int sig) {
    restore_terminal_from_handler();
    raise(sig);
}

constexpr std::array<int, 5> kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The signals that may only be taken by the main thread, which blocks them
// while it checks a flag and writes.
constexpr std::array<int, 7> kMainThreadSignals{SIGTSTP, SIGCONT, SIGWINCH, SIGINT,
                                                SIGTERM, SIGHUP,  SIGQUIT};

sigset_t signal_set(std::span<const int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : signals) {
        sigaddset(&set, sig);
    }
    return set;
}

// Blocks the given signals for its lifetime.
class SignalBlock {
public:
    explicit SignalBlock(const sigset_t& set) { pthread_sigmask(SIG_BLOCK, &set, &old_); }
    ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t old_{};
};

using SteadyClock = std::chrono::steady_clock;

// A lone ESC is the Escape key once this long has passed without the rest of
// a sequence (vim waits 100 ms; tmux itself sends a key in one write).
constexpr std::chrono::milliseconds kEscapeWait{50};
// A terminal's reply cut off in the middle (over a slow link) is waited for
// longer: keys come whole, so a started sequence is most likely a reply.
constexpr std::chrono::milliseconds kReplyWait{500};
// At most 30 frames a second.
constexpr std::chrono::microseconds kFrameInterval{33333};
// How long the terminal has to answer the query at start.
constexpr std::chrono::milliseconds kQueryWait{100};
// The second full redraw after the last SIGWINCH, for terminals that lay out
// their screen again some time after the resize (mlterm keeps fragments of
// the old image otherwise).
constexpr std::chrono::milliseconds kResizeSettle{300};
// A cell's pixel size when an image mode is forced and the terminal tells
// none: the PC's own 8x16 text cell.
constexpr int kAssumedCellWidthPx = 8;
constexpr int kAssumedCellHeightPx = 16;
// Sixel colour registers when the terminal does not say: the VT340's (as
// xterm -ti vt340 has them).
constexpr int kVt340Registers = 16;
constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

TerminalSize query_size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) {
        return {};
    }
    return terminal_size_from(ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel);
}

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
    void pump(InputSink& sink) override;
    void wait_for_input(double timeout_s) override;

    void play_samples(std::span<const std::int16_t> samples) override;
    bool has_audio() const override { return audio_.has_device(); }
    bool ring_bell() override;

    void leave_graphics() override;
    void enter_graphics() override;
    bool has_keyboard() const override { return true; }
    std::string end_note() const override;

private:
    // Steps of start.
    void install_handlers();
    void open_audio();
    void enter_raw_mode();
    void ask_terminal();
    void enter_screen();
    void new_picture();
    void handle_signal_flags();
    void draw_if_due();
    bool frame_waiting() const;
    void flush_output();
    void write_now(std::string_view bytes);
    void read_input();
    void feed_input(std::string_view bytes);
    bool input_pending() const { return replies_.pending() || decoder_.pending(); }
    // When the bytes kept are to be taken as they are.
    SteadyClock::time_point input_due() const {
        return last_input_ + (replies_.holds_reply() ? kReplyWait : kEscapeWait);
    }

    FrontEndOptions options_;
    TerminalAbilities abilities_;
    int out_fd_;                    // the terminal, opened anew without blocking
    std::array<int, 2> wake_pipe_;  // written by the resize and resume handlers
    termios raw_{};
    std::array<struct sigaction, kCrashSignals.size()> old_crash_{};
    struct sigaction old_tstp_ {};
    struct sigaction old_cont_ {};
    struct sigaction old_winch_ {};
    bool handlers_installed_ = false;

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

    std::string out_;              // bytes for the terminal, not yet written
    bool out_cut_ = false;         // a prefix of out_ has been written
    TerminalReplyFilter replies_;  // the terminal's answers, out of the keys
    const bool in_multiplexer_ = inside_multiplexer(environ);
    TerminalKeyDecoder decoder_{in_multiplexer_};
    SteadyClock::time_point last_input_{};
    bool input_closed_ = false;
    std::vector<KeyText> keys_;

    SdlAudio audio_{options_.volume_percent, options_.mute};
    bool sound_lost_ = false;  // music came with no device to play it
};

bool TerminalFrontEnd::start(std::string& error) {
    if (tcgetattr(STDIN_FILENO, &g_terminal.saved) != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    g_terminal.wake_write_fd = wake_pipe_[1];
    g_terminal.out_fd = out_fd_;
    g_terminal.open = 1;
    set_watchdog_restore(restore_terminal_for_watchdog);
    install_handlers();
    enter_raw_mode();
    size_ = query_size();
    ask_terminal();
    new_picture();
    return true;
}

void TerminalFrontEnd::install_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_suspend;
    sigaction(SIGTSTP, &action, &old_tstp_);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, &old_cont_);
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, &old_winch_);
    action.sa_flags = SA_RESETHAND;
    action.sa_handler = on_crash;
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
        sigaction(kCrashSignals[i], &action, &old_crash_[i]);
    }
    handlers_installed_ = true;
}

void TerminalFrontEnd::open_audio() {
    // With each sound after a silence (sdl_audio.h). SDL starts its audio threads here; with these
    // signals blocked they inherit the block, so every handler runs on the main thread.
    const sigset_t main_only = signal_set(kMainThreadSignals);
    const SignalBlock block(main_only);
    // ALSA reports a missing sound card on stderr, line after line, into
    // the user's terminal; the missing device shows in end_note instead.
    const int saved_stderr = dup(STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_stderr >= 0 && null_fd >= 0) {
        dup2(null_fd, STDERR_FILENO);
    }
    audio_.open();
    if (saved_stderr >= 0 && null_fd >= 0) {
        dup2(saved_stderr, STDERR_FILENO);
    }
    for (int fd : {saved_stderr, null_fd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

TerminalFrontEnd::~TerminalFrontEnd() {
    if (g_terminal.alternate != 0) {
        leave_graphics();
    }
    if (g_terminal.raw != 0) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &g_terminal.saved);
        g_terminal.raw = 0;
    }
    if (handlers_installed_) {
        sigaction(SIGTSTP, &old_tstp_, nullptr);
        sigaction(SIGCONT, &old_cont_, nullptr);
        sigaction(SIGWINCH, &old_winch_, nullptr);
        for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
            sigaction(kCrashSignals[i], &old_crash_[i], nullptr);
        }
    }
    set_watchdog_restore(nullptr);
    g_terminal.wake_write_fd = -1;
    g_terminal.out_fd = -1;
    g_terminal.resized = 0;
    g_terminal.resumed = 0;
    g_terminal.open = 0;
    close(out_fd_);
    close(wake_pipe_[0]);
    close(wake_pipe_[1]);
}

// Raw input with the signal keys kept: Ctrl+C, Ctrl+\ and Ctrl+Z stay the
// user's way out (SIGINT, SIGQUIT, SIGTSTP) and never reach the show. Output
// processing stays on for the lines others write to stderr meanwhile.
void TerminalFrontEnd::enter_raw_mode() {
    raw_ = g_terminal.saved;
    raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                           ICRNL | IXON | IXOFF);
    raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw_.c_lflag |= ISIG;
    raw_.c_cflag = (raw_.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    raw_.c_cc[VMIN] = 0;  // read() never waits; poll() does the waiting
    raw_.c_cc[VTIME] = 0;
    const sigset_t main_only = signal_set(kMainThreadSignals);
    const SignalBlock block(main_only);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw_) == 0) {
        g_terminal.raw = 1;
    }
}

// Asks what the terminal can show and waits a moment for the answer; keys
// typed meanwhile are kept for the show.
void TerminalFrontEnd::ask_terminal() {
    write_now(terminal_query(!in_multiplexer_));
    const auto give_up = SteadyClock::now() + kQueryWait;
    while (!replies_.replies().answered && !input_closed_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - SteadyClock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) > 0) {
            read_input();
        }
    }
    const TerminalReplies& replies = replies_.replies();
    const bool cell_known = size_.cell_width_px > 0 || replies.cell_width_px > 0;
    graphics_mode_ =
        choose_graphics(options_.terminal_graphics, replies, abilities_.graphics, cell_known);
}

void TerminalFrontEnd::new_picture() {
    const TerminalGraphics graphics = graphics_mode_;
    int rows = size_.rows;
    if (size_.cell_width_px == 0) {
        // The terminal's own answer, when its window size has no pixels.
        size_.cell_width_px = replies_.replies().cell_width_px;
        size_.cell_height_px = replies_.replies().cell_height_px;
    }
    if (graphics != TerminalGraphics::symbols) {
        if (size_.cell_width_px == 0) {
            size_.cell_width_px = kAssumedCellWidthPx;
            size_.cell_height_px = kAssumedCellHeightPx;
        }
        rows -= 1;  // an image on the last row would scroll the screen
    }
    // xterm drops a sixel image wider or taller than it takes, whole.
    const PixelSize largest = graphics == TerminalGraphics::sixel
                                  ? largest_sixel_image(replies_.replies(), environ)
                                  : PixelSize{};
    const CellRect rect = fit_image(size_.columns, rows, size_.cell_width_px, size_.cell_height_px,
                                    largest.w, largest.h);
    picture_.reset();
    images_.reset();
    if (graphics == TerminalGraphics::symbols) {
        picture_ = std::make_unique<TerminalPicture>(abilities_.colours, graphics, rect,
                                                     size_.cell_width_px, size_.cell_height_px);
    } else {
        const int registers = replies_.replies().sixel_registers;
        images_ = std::make_unique<ImagePicture>(graphics, abilities_.colours, rect,
                                                 size_.cell_width_px, size_.cell_height_px,
                                                 registers > 0 ? registers : kVt340Registers);
    }
    redraw_ = true;
}

// Clears the alternate screen to black; the next frame sends every cell.
void TerminalFrontEnd::enter_screen() {
    if (out_cut_) {
        out_ = "\x18";  // ends the sequence that was cut off
    } else {
        out_.clear();
    }
    out_cut_ = false;
    std::string bytes;
    if (g_terminal.alternate == 0) {
        bytes += kEnterScreen;
    }
    if (picture_) {
        picture_->clear(bytes, size_.columns, size_.rows);
    } else {
        images_->clear(bytes, size_.columns, size_.rows);
    }
    redraw_ = true;
    out_ += bytes;
    const sigset_t main_only = signal_set(kMainThreadSignals);
    const SignalBlock block(main_only);
    g_terminal.alternate = 1;
    flush_output();
}

void TerminalFrontEnd::enter_graphics() {
    graphics_ = true;
    enter_screen();
}

void TerminalFrontEnd::leave_graphics() {
    graphics_ = false;
    display_ = nullptr;
    if (g_terminal.alternate == 0) {
        return;
    }
    // The frame in flight is finished first (for a moment at most), so that
    // the leaving sequence is not read as part of it.
    const auto give_up = SteadyClock::now() + std::chrono::milliseconds(200);
    while (!out_.empty() && SteadyClock::now() < give_up) {
        pollfd fd{out_fd_, POLLOUT, 0};
        poll(&fd, 1, 20);
        flush_output();
    }
    out_.clear();
    out_cut_ = false;
    const sigset_t main_only = signal_set(kMainThreadSignals);
    const SignalBlock block(main_only);
    if (images_) {
        std::string release;
        images_->release(release);
        write_now(release);
    }
    write_now(kLeaveScreen);
    g_terminal.alternate = 0;
}

void TerminalFrontEnd::handle_signal_flags() {
    if (g_terminal.resumed != 0) {
        g_terminal.resumed = 0;
        enter_raw_mode();
        if (graphics_) {
            enter_screen();  // the screen may hold anything after a stop
        }
    }
    const bool settled = settle_at_ && SteadyClock::now() >= *settle_at_;
    if (g_terminal.resized != 0 || settled) {
        settle_at_.reset();
        if (g_terminal.resized != 0) {
            settle_at_ = SteadyClock::now() + kResizeSettle;
        }
        g_terminal.resized = 0;
        size_ = query_size();
        new_picture();
        if (graphics_) {
            enter_screen();
        }
    }
}

bool TerminalFrontEnd::frame_waiting() const {
    return graphics_ && display_ != nullptr && g_terminal.alternate != 0 &&
           display_->mode() == DisplayMode::graphics &&
           (redraw_ || display_->frame_version() != shown_version_);
}

void TerminalFrontEnd::draw_if_due() {
    handle_signal_flags();
    if (!frame_waiting()) {
        return;
    }
    if (!out_.empty()) {
        flush_output();
        if (!out_.empty()) {
            return;  // the terminal is behind: this frame waits for it
        }
    }
    const auto now = SteadyClock::now();
    if (now < next_frame_) {
        return;
    }
    if (picture_) {
        picture_->render(*display_, out_);
        // A frame of cells too long for one synchronized update goes without
        // the bracket (images cut theirs between bands).
        if (out_.size() > kMaxSyncedBytes && out_.starts_with(kSyncBegin) &&
            out_.ends_with(kSyncEnd)) {
            out_ =
                out_.substr(kSyncBegin.size(), out_.size() - kSyncBegin.size() - kSyncEnd.size());
        }
    } else {
        images_->render(*display_, out_);
    }
    shown_version_ = display_->frame_version();
    redraw_ = false;
    if (!out_.empty()) {
        next_frame_ = now + kFrameInterval;
        flush_output();
    }
}

// Writes what the terminal takes without waiting. Frame bytes are for the
// alternate screen only: after a stop they are dropped (the resume redraws).
void TerminalFrontEnd::flush_output() {
    const sigset_t main_only = signal_set(kMainThreadSignals);
    const SignalBlock block(main_only);
    if (g_terminal.alternate == 0) {
        out_.clear();
        out_cut_ = false;
        return;
    }
    std::size_t done = 0;
    while (done < out_.size()) {
        const ssize_t n = write(out_fd_, out_.data() + done, out_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EAGAIN: the rest when the terminal has room
        }
    }
    out_.erase(0, done);
    out_cut_ = !out_.empty() && (done > 0 || out_cut_);
}

// Small mode changes, written out in full (a second at most).
void TerminalFrontEnd::write_now(std::string_view bytes) {
    const auto give_up = SteadyClock::now() + std::chrono::seconds(1);
    while (!bytes.empty() && SteadyClock::now() < give_up) {
        const ssize_t n = write(out_fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd fd{out_fd_, POLLOUT, 0};
            poll(&fd, 1, 50);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

void TerminalFrontEnd::present(const Display& display) {
    if (graphics_) {
        display_ = &display;
    }
    draw_if_due();
}

void TerminalFrontEnd::read_input() {
    if (input_closed_) {
        return;
    }
    char buf[512];
    for (;;) {
        // Asked first, in case raw mode (which makes read() return at once)
        // could not be set.
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) {
            break;
        }
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            feed_input(std::string_view(buf, static_cast<std::size_t>(n)));
            last_input_ = SteadyClock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || errno != EAGAIN) {
            input_closed_ = true;  // the terminal is gone; SIGHUP ends the show
        }
        break;
    }
    if (input_pending() && SteadyClock::now() >= input_due()) {
        decoder_.feed(replies_.take_held(), keys_);
        decoder_.flush(keys_);
    }
}

// The terminal's replies are taken out before the key decoder sees them.
void TerminalFrontEnd::feed_input(std::string_view bytes) {
    std::string keys_bytes;
    replies_.feed(bytes, keys_bytes);
    decoder_.feed(keys_bytes, keys_);
}

void TerminalFrontEnd::pump(InputSink& sink) {
    handle_signal_flags();
    read_input();
    for (const KeyText& key : keys_) {
        sink.push_key(key);
    }
    keys_.clear();
    flush_output();
    audio_.tend(SteadyClock::now());
}

void TerminalFrontEnd::wait_for_input(double timeout_s) {
    const auto deadline =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                 std::chrono::duration<double>(std::max(timeout_s, 0.0)));
    for (;;) {
        draw_if_due();
        auto wake = deadline;
        if (out_.empty() && frame_waiting()) {
            wake = std::min(wake, next_frame_);
        }
        if (input_pending()) {
            wake = std::min(wake, input_due());
        }
        if (settle_at_) {
            wake = std::min(wake, *settle_at_);
        }
        std::array<pollfd, 4> fds{{
            {input_closed_ ? -1 : STDIN_FILENO, POLLIN, 0},
            {signal_wake_fd(), POLLIN, 0},
            {wake_pipe_[0], POLLIN, 0},
            {out_.empty() ? -1 : out_fd_, POLLOUT, 0},
        }};
        const auto left = wake - SteadyClock::now();
        const int timeout_ms = left.count() <= 0
                                   ? 0
                                   : static_cast<int>(std::ceil(
                                         std::chrono::duration<double, std::milli>(left).count()));
        const int ready = poll(fds.data(), fds.size(), timeout_ms);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
            (fds[0].revents & POLLIN) == 0) {
            input_closed_ = true;
        }
        if ((fds[0].revents & POLLIN) != 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            char buf[64];
            while (read(wake_pipe_[0], buf, sizeof buf) > 0) {
            }
        }
        if ((fds[3].revents & POLLOUT) != 0) {
            flush_output();
        }
        const auto now = SteadyClock::now();
        if (input_pending() && now >= input_due()) {
            return;  // the lone ESC is due: the machine's pump takes it
        }
        if (now >= deadline) {
            draw_if_due();
            return;
        }
    }
}

void TerminalFrontEnd::play_samples(std::span<const std::int16_t> samples) {
    if (!audio_.has_device() && !audio_.failed() && !samples.empty()) {
        open_audio();
    }
    if (audio_.has_device()) {
        audio_.queue(samples);
    } else if (!samples.empty()) {
        sound_lost_ = true;
    }
}

bool TerminalFrontEnd::ring_bell() {
    write_now("\a");
    return true;
}

std::string TerminalFrontEnd::end_note() const {
    if (!sound_lost_ || options_.mute || options_.volume_percent <= 0) {
        return {};
    }
    return "thornwhistle: no audio device: the music was silent and beeps rang the terminal bell";
}

}  // namespace

std::unique_ptr<FrontEnd> make_terminal_front_end(const FrontEndOptions& options,
                                                  std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "standard input and output must be a terminal";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
        error = "the terminal (TERM) cannot show a picture";
        return nullptr;
    }
    if (g_terminal.open != 0) {
        error = "the terminal is in use";
        return nullptr;
    }
    // A descriptor of our own on the terminal, so that non-blocking writes
    // do not change standard output, which the shell shares.
    const int out_fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (out_fd < 0) {
        error = std::string("cannot open the terminal: ") + std::strerror(errno);
        return nullptr;
    }
    std::array<int, 2> wake_pipe{-1, -1};
    if (pipe2(wake_pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(out_fd);
        return nullptr;
    }
    TerminalAbilities abilities = detect_terminal_abilities(environ);
    // GNU screen 4 reads 24-bit colours as other attributes (dim, blink,
    // ...), whatever the environment it inherited from the terminal around
    // it (COLORTERM, TERM_PROGRAM) claims.
    if (std::getenv("STY") != nullptr && abilities.colours == TerminalColours::truecolor) {
        abilities.colours = TerminalColours::indexed_256;
    }
    auto front_end = std::make_unique<TerminalFrontEnd>(options, abilities, out_fd, wake_pipe);
    if (!front_end->start(error)) {
        return nullptr;
    }
    return front_end;
}

}  // namespace tw
