// The terminal's input: what standard input holds, read without waiting,
// the terminal's replies taken out of it and the rest decoded into keys. A
// lone ESC or a cut-off reply is held until its wait is over.
#pragma once

#include <chrono>
#include <vector>

#include "frontends/terminal/terminal_keys.h"
#include "frontends/terminal/terminal_query.h"

namespace tw {

using SteadyClock = std::chrono::steady_clock;

class TerminalInput {
public:
    explicit TerminalInput(bool in_multiplexer) : decoder_(in_multiplexer) {}

    // Reads all that standard input holds now, and lets the bytes held go
    // as they are once they are due.
    void read();
    // Bytes are held: a lone ESC or the start of a reply.
    bool pending() const { return replies_.pending() || decoder_.pending(); }
    // When the bytes held are to be taken as they are.
    SteadyClock::time_point due() const;
    // The terminal is gone (SIGHUP ends the show).
    bool closed() const { return closed_; }
    void close() { closed_ = true; }

    const TerminalReplies& replies() const { return replies_.replies(); }
    // The keys decoded so far, for the caller to take and clear.
    std::vector<KeyText>& keys() { return keys_; }

private:
    void feed(std::string_view bytes);

    TerminalReplyFilter replies_;  // the terminal's answers, out of the keys
    TerminalKeyDecoder decoder_;
    SteadyClock::time_point last_input_{};
    bool closed_ = false;
    std::vector<KeyText> keys_;
};

}  // namespace tw
