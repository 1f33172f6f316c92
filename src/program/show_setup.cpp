/*
 * Turns the parsed options into a clock, a shot list and machine settings, without changing the
 * command line it reads.
 */
#include "program/show_setup.h"

namespace tw {

std::unique_ptr<TimeSource> show_clock(const CommandLine& cl,
                                       const std::optional<JoinedStart>& joined) {
    // A joined start comes first: --fast, --speed and --start-time are then not consulted here.
    if (joined) {
        return make_joined_time(joined->start_s, joined->begin_epoch_s);
    }
    if (cl.fast) {
        return make_virtual_time(cl.start_time_s.value_or(local_time_of_day_s()));
    }
    return make_real_time(cl.speed, cl.start_time_s.value_or(-1));
}

std::vector<Shot> show_shots(const CommandLine& cl, double begin_epoch_s) {
    std::vector<Shot> shots = cl.shots;
    // Throws UsageError if a wall-clock shot lies before the begin.
    for (const Shot& shot : wall_shots_in_show_time(cl.wall_shots, begin_epoch_s)) {
        shots.push_back(shot);
    }
    return shots;
}

MachineConfig machine_config(const CommandLine& cl) {
    MachineConfig config;
    config.command_line = cl.words;
    config.keys = cl.keys;
    config.volume_percent = cl.front_end.volume_percent;
    config.mute = cl.front_end.mute;
    return config;
}

}  // namespace tw
