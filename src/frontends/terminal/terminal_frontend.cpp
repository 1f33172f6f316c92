// The terminal front end: the show on a text terminal (over SSH, on a
// console, inside tmux). TerminalPicture (terminal_picture.h) makes the
// bytes of each frame; this file owns the terminal itself: the alternate
// screen, the signals' flags, the input pump and the writing of those
// bytes without blocking, paced to the frame rate. Keys come through
// TerminalInput, sound through SDL audio where there is a device and the
// terminal bell otherwise. The terminal is left as it was found on every way
// out: terminal_restore.h.
#include "frontends/terminal/terminal_frontend_impl.h"

namespace tw {

TerminalSize query_size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) {
        return {};
    }
    return terminal_size_from(ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel);
}

bool TerminalFrontEnd::start(std::string& error) {
    if (!claim_terminal(out_fd_, wake_pipe_[1], error)) {
        return false;
    }
    handlers_.install();
    enter_raw_mode();
    size_ = query_size();
    ask_terminal();
    new_picture();
    return true;
}

TerminalFrontEnd::~TerminalFrontEnd() {
    if (on_alternate_screen()) {
        leave_graphics();
    }
    release_terminal(handlers_);
    close(out_fd_);
    close(wake_pipe_[0]);
    close(wake_pipe_[1]);
}

// Asks what the terminal can show and waits a moment for the answer; keys
// typed meanwhile are kept for the show.
void TerminalFrontEnd::ask_terminal() {
    write_now(terminal_query(!in_multiplexer_));
    const auto give_up = SteadyClock::now() + kQueryWait;
    while (!input_.replies().answered && !input_.closed()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - SteadyClock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) > 0) {
            input_.read();
        }
    }
    const TerminalReplies& replies = input_.replies();
    const bool cell_known = size_.cell_width_px > 0 || replies.cell_width_px > 0;
    graphics_mode_ =
        choose_graphics(options_.terminal_graphics, replies, abilities_.graphics, cell_known);
}

void TerminalFrontEnd::new_picture() {
    const TerminalGraphics graphics = graphics_mode_;
    if (size_.cell_width_px == 0) {
        // The terminal's own answer, when its window size has no pixels.
        size_.cell_width_px = input_.replies().cell_width_px;
        size_.cell_height_px = input_.replies().cell_height_px;
    }
    if (graphics != TerminalGraphics::symbols) {
        if (size_.cell_width_px == 0) {
            size_.cell_width_px = kAssumedCellWidthPx;
            size_.cell_height_px = kAssumedCellHeightPx;
        }
    }
    // xterm drops a sixel image wider or taller than it takes, whole.
    const PixelSize largest = graphics == TerminalGraphics::sixel
                                  ? largest_sixel_image(input_.replies(), environ)
                                  : PixelSize{};
    const CellRect rect =
        graphics == TerminalGraphics::symbols
            ? fit_picture(size_.columns, size_.rows, size_.cell_width_px, size_.cell_height_px)
            : fit_image(size_.columns, size_.rows, size_.cell_width_px, size_.cell_height_px,
                        largest.w, largest.h);
    picture_.reset();
    images_.reset();
    if (graphics == TerminalGraphics::symbols) {
        picture_ = std::make_unique<TerminalPicture>(abilities_.colours, graphics, rect,
                                                     size_.cell_width_px, size_.cell_height_px);
    } else {
        const int registers = input_.replies().sixel_registers;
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
    if (!on_alternate_screen()) {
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
    set_alternate_screen(true);
    flush_output();
}

void TerminalFrontEnd::enter_graphics() {
    graphics_ = true;
    enter_screen();
}

void TerminalFrontEnd::leave_graphics() {
    graphics_ = false;
    display_ = nullptr;
    if (!on_alternate_screen()) {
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
    if (!out_.empty()) {
        // The terminal has stopped reading: the pictures it has not taken
        // yet are dropped, so that the bytes that give its screen back come
        // first (they open with CAN, which ends an image cut short).
        drop_unread_output(out_fd_);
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
    set_alternate_screen(false);
}

void TerminalFrontEnd::handle_signal_flags() {
    if (take_resumed()) {
        enter_raw_mode();
        if (graphics_) {
            enter_screen();  // the screen may hold anything after a stop
        }
    }
    const bool settled = settle_at_ && SteadyClock::now() >= *settle_at_;
    const bool resized = take_resized();
    if (resized || settled) {
        settle_at_.reset();
        if (resized) {
            settle_at_ = SteadyClock::now() + kResizeSettle;
        }
        size_ = query_size();
        new_picture();
        if (graphics_) {
            enter_screen();
        }
    }
}

bool TerminalFrontEnd::frame_waiting() const {
    return graphics_ && display_ != nullptr && on_alternate_screen() &&
           display_->mode() == DisplayMode::graphics &&
           (redraw_ || display_->frame_version() != shown_version_);
}

// The start note over the top of the screen (where the show's pictures
// leave room in every act), after the frame's own bytes:
// each frame that writes cells writes it again, so that it stays on top. The
// cursor and colours are saved and put back around it (DECSC, DECRC), so the
// picture's own record of them stays true. When its time is up, the whole
// screen is drawn again without it.
void TerminalFrontEnd::tend_start_note(SteadyClock::time_point now) {
    if (start_note_.empty()) {
        return;
    }
    if (!start_note_until_) {
        start_note_until_ = now + kStartNoteTime;
    }
    if (now >= *start_note_until_) {
        start_note_.clear();
        enter_screen();
        return;
    }
    if (!out_.empty() || redraw_) {
        const std::vector<std::string> lines =
            wrap_at_blanks(start_note_, static_cast<std::size_t>(std::max(size_.columns, 1)));
        // Grey on black, the rows filled out with blanks in black: a
        // terminal without bce (GNU screen) erases in its default colours.
        out_ +=
            "\x1b"
            "7\x1b[0;37;40m";
        for (int i = 0; i < static_cast<int>(lines.size()) && i < size_.rows; ++i) {
            const std::string& line = lines[static_cast<std::size_t>(i)];
            append_cursor_to(out_, 0, i);
            out_ += line;
            out_.append(static_cast<std::size_t>(
                            std::max(size_.columns - static_cast<int>(line.size()), 0)),
                        ' ');
        }
        out_ +=
            "\x1b"
            "8";
    }
}

void TerminalFrontEnd::show_start_note(const std::string& note) {
    start_note_ = note;
    start_note_until_.reset();
}

void TerminalFrontEnd::draw_if_due() {
    handle_signal_flags();
    if (start_note_until_ && SteadyClock::now() >= *start_note_until_ && graphics_) {
        tend_start_note(SteadyClock::now());
    }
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
    tend_start_note(now);
    if (!out_.empty()) {
        next_frame_ = now + kFrameInterval;
        flush_output();
    }
}

std::string TerminalFrontEnd::end_note() const {
    std::string note = sound_.end_note();
    if (options_.crt) {
        // Cells and terminal images have no beam lines to draw.
        note += (note.empty() ? "" : "\n") +
                std::string(
                    "thornwhistle: --crt does not apply to the terminal; its picture "
                    "stayed as it is");
    }
    return note;
}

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
    if (terminal_claimed()) {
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
