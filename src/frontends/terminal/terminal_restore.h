// The terminal left as it was found on every way out: the destructor for
// the normal end, end_program, run-time errors and the signals that
// signals.cpp turns into a ProgramEnd (SIGINT, SIGTERM, SIGHUP, SIGQUIT);
// handlers of this unit for suspend (SIGTSTP, restore and stop; SIGCONT,
// re-enter) and for crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT:
// restore and re-raise). Raw mode is set here too, as its undoing is.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <csignal>
#include <span>
#include <string>
#include <string_view>

namespace tw {

// The alternate screen, no cursor, and Alt sent as ESC before the key (the
// xterm family's metaSendsEscape 1036 and altSendsEscape 1039, whose old
// state is saved here and put back on leaving): otherwise xterm and mlterm
// as shipped set the key's eighth bit, and Alt+7 arrives as U+00B7.
inline constexpr std::string_view kEnterScreen =
    "\x1b[?1049h\x1b[?25l\x1b[?1036;1039s\x1b[?1036;1039h";
// CAN first: it cancels an escape sequence that a stop or a crash cut off,
// so what follows is read from the start. The screen is cleared in the
// default colours before it is left: a terminal without an alternate screen
// (GNU screen as shipped) would otherwise keep the last frame under the
// prompt.
inline constexpr std::string_view kLeaveScreen =
    "\x18\x1b[?2026l\x1b[0m\x1b[H\x1b[2J\x1b[?1036;1039r\x1b[?25h\x1b[?1049l";

// A handler can reach only objects of static storage, so what a handler
// needs of the terminal (the modes to undo and the termios to put back, the
// flags that the resize and resume handlers raise) is one object in
// terminal_restore.cpp, filled while one terminal front end is open. The
// front end reaches it only through these.
bool terminal_claimed();
// Drops what was written to the terminal and not yet read by it (tcflush):
// async-signal-safe, for a handler too.
void drop_unread_output(int out_fd);
bool on_alternate_screen();
// Said by the front end once the enter or leave bytes have gone out.
void set_alternate_screen(bool on);
// Whether SIGCONT or SIGWINCH came since the last ask.
bool take_resumed();
bool take_resized();

// The signals that may only be taken by the main thread, which blocks them
// while it checks a flag and writes.
inline constexpr std::array<int, 7> kMainThreadSignals{SIGTSTP, SIGCONT, SIGWINCH, SIGINT,
                                                       SIGTERM, SIGHUP,  SIGQUIT};
sigset_t signal_set(std::span<const int> signals);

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

// Claims the terminal for a front end writing to out_fd and woken through
// wake_write_fd, and hands the watchdog its way to restore the terminal.
// False (with `error`) when the terminal's settings cannot be read.
bool claim_terminal(int out_fd, int wake_write_fd, std::string& error);
class TerminalHandlers;
// Puts the termios back (after the output drains) and the handlers' former
// actions, and lets the terminal go.
void release_terminal(TerminalHandlers& handlers);

// Raw input with the signal keys kept: Ctrl+C, Ctrl+\ and Ctrl+Z stay the
// user's way out (SIGINT, SIGQUIT, SIGTSTP) and never reach the show. Output
// processing stays on for the lines others write to stderr meanwhile.
void enter_raw_mode();

// The handlers for suspend, resume, resize and crashes, and the actions
// they replaced, put back by uninstall.
class TerminalHandlers {
public:
    void install();
    void uninstall();

private:
    static constexpr std::size_t kCrashCount = 5;
    std::array<struct sigaction, kCrashCount> old_crash_{};
    struct sigaction old_tstp_ {};
    struct sigaction old_cont_ {};
    struct sigaction old_winch_ {};
    bool installed_ = false;
};

}  // namespace tw
