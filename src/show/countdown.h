#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "show/show_state.h"

namespace tw {

// The hour: the minutes and seconds left in a colour from green to red,
// messages that come and go every five seconds, and the hidden keys. Returns
// when more than 3600 s have passed since the hour began; Alt+7 leaves for
// the quit ending instead.
void run_countdown(Machine& m, ShowState& state);

// Acts on a key of the countdown's hidden keys (the caller takes keys only
// while the message area is empty). A time key moves hour_start.
void take_hidden_key(Machine& m, const ShowState& state, const KeyText& key,
                     std::int32_t& hour_start);

// The clock's figures for an elapsed time e = clock - hour start.
struct ClockFigures {
    std::int32_t minutes = 0;  // M, 0-60 during the hour
    std::int32_t seconds = 0;  // S, 0-59
};
ClockFigures clock_figures(double elapsed_s);

// The column at which a message line of n characters is centred.
int message_column(std::size_t length);

}  // namespace tw
