// Watching together: a show given by the wall-clock moment it began
// (--began-at) or its hour ends (--ends-at). Everything the show does follows
// from its start on the clock, so machines that agree on the begin show the
// same frame at the same moment. These are plain functions, so that every
// front end, the page's too, starts the same show from the same moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine_config.h"
#include "program/command_line.h"

namespace tw {

// When a joined show begins, and its clock at that moment.
struct JoinedStart {
    double begin_epoch_s = 0;
    // Seconds since the midnight before the begin, in the zone the moment
    // was written in: the start_s of the joined clock.
    double start_s = 0;
};

// The time of day of a moment in its own zone, seconds since its midnight.
double time_of_day_s(const Moment& moment);

JoinedStart start_for_began_at(const Moment& began);

// The begin that makes the hour end at `ends`: the countdown's hour starts at
// the whole second its clock reads when the title is over, so the clock
// shows 0:00 from half a second before the end and the hour is over at the
// first tick after it. The end is taken to the whole second it falls in. The
// title's length depends on the start, so it is run on the virtual clock.
JoinedStart start_for_ends_at(const Moment& ends);

// Ticks the title takes from a start at start_s, without keys, run on a
// headless machine with a virtual clock.
std::int64_t title_ticks(double start_s);

// Seconds from the begin of a show started at start_s (the clock's time of
// day) to its finale's prompt, where it waits for a key for good: a show
// joined later than that has ended. Run without keys on a headless machine
// with a virtual clock and the show's own configuration (its messages).
double show_length_s(double start_s, MachineConfig config);

// The joined start the command line asks for (--began-at or --ends-at).
std::optional<JoinedStart> joined_start(const CommandLine& cl);

// --shot=@EPOCH:FILE as shots in show time, for a show that begins at
// begin_epoch_s; a moment before the begin is a usage error.
std::vector<Shot> wall_shots_in_show_time(const std::vector<WallShot>& shots, double begin_epoch_s);

// "1:02:05": a wait in hours, minutes and seconds, for the line that says how
// long until the show begins.
std::string wait_text(double seconds);

}  // namespace tw
