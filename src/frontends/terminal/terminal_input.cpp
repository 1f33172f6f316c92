#include "frontends/terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tw {
namespace {

// A lone ESC is the Escape key once this long has passed without the rest of
// a sequence (vim waits 100 ms; tmux itself sends a key in one write).
constexpr std::chrono::milliseconds kEscapeWait{50};
// A terminal's reply cut off in the middle (over a slow link) is waited for
// longer: keys come whole, so a started sequence is most likely a reply.
constexpr std::chrono::milliseconds kReplyWait{500};

}  // namespace

SteadyClock::time_point TerminalInput::due() const {
    return last_input_ + (replies_.holds_reply() ? kReplyWait : kEscapeWait);
}

void TerminalInput::read() {
    if (closed_) {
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
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            feed(std::string_view(buf, static_cast<std::size_t>(n)));
            last_input_ = SteadyClock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || errno != EAGAIN) {
            closed_ = true;  // the terminal is gone; SIGHUP ends the show
        }
        break;
    }
    if (pending() && SteadyClock::now() >= due()) {
        decoder_.feed(replies_.take_held(), keys_);
        decoder_.flush(keys_);
    }
}

// The terminal's replies are taken out before the key decoder sees them.
void TerminalInput::feed(std::string_view bytes) {
    std::string keys_bytes;
    replies_.feed(bytes, keys_bytes);
    decoder_.feed(keys_bytes, keys_);
}

}  // namespace tw
