#include "program/together.h"

#include <cmath>
#include <cstdio>

#include "frontends/frontends.h"
#include "show/show.h"
#include "show/title.h"

namespace tw {
namespace {

constexpr double kDay_s = 86400.0;
constexpr double kHour_s = 3600.0;

double floor_mod(double value, double modulus) {
    const double r = std::fmod(value, modulus);
    return r < 0 ? r + modulus : r;
}

// The clock value (seconds since the start's midnight) at which the title
// hands over to the countdown.
double countdown_start_clock(double start_s) {
    return seconds_for_tick(tick_at_or_after(start_s) + title_ticks(start_s));
}

}  // namespace

double time_of_day_s(const Moment& moment) {
    return floor_mod(moment.epoch_s + moment.utc_offset_s, kDay_s);
}

JoinedStart start_for_began_at(const Moment& began) {
    return {began.epoch_s, time_of_day_s(began)};
}

std::int64_t title_ticks(double start_s) {
    const auto front_end = make_headless_front_end();
    Machine machine(*front_end, make_virtual_time(start_s), MachineConfig{});
    const std::int64_t start_tick = machine.ticks();
    ShowState state;
    run_title(machine, state);
    return machine.ticks() - start_tick;
}

double show_length_s(double start_s, MachineConfig config) {
    config.keys.clear();
    config.follow_words_always = false;
    const auto front_end = make_headless_front_end();
    Machine machine(*front_end, make_virtual_time(start_s), config);
    ShowState state;
    // Without a keyboard or keys left, the finale's key wait ends the run.
    run_program(machine, state);
    return machine.show_time_s();
}

namespace {

// The start whose countdown begins in the second `hour_start_s`: aimed at the
// middle of it; the title's length may differ by a tick from one start to
// the next, so the aim is corrected by what the run gives.
double start_for_hour_start(double hour_start_s) {
    double start_s =
        hour_start_s + 0.5 - static_cast<double>(title_ticks(hour_start_s)) * kTickSeconds;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const double reached = std::floor(countdown_start_clock(start_s));
        if (reached == hour_start_s) {
            break;
        }
        start_s += hour_start_s - reached;
    }
    return start_s;
}

}  // namespace

JoinedStart start_for_ends_at(const Moment& ends) {
    const double end_of_day_s = time_of_day_s(ends);
    // The midnight the clock counts from: the end's, or the one before when
    // the show must start the day before.
    double midnight_epoch_s = ends.epoch_s - end_of_day_s;
    double hour_start_s = std::floor(end_of_day_s) - kHour_s;
    double start_s = start_for_hour_start(std::max(hour_start_s, 0.0));
    if (hour_start_s < 0 || start_s < 0) {
        midnight_epoch_s -= kDay_s;
        hour_start_s += kDay_s;
        start_s = start_for_hour_start(hour_start_s);
    }
    return {midnight_epoch_s + start_s, start_s};
}

std::optional<JoinedStart> joined_start(const CommandLine& cl) {
    if (cl.began_at) {
        return start_for_began_at(*cl.began_at);
    }
    if (cl.ends_at) {
        return start_for_ends_at(*cl.ends_at);
    }
    return std::nullopt;
}

std::vector<Shot> wall_shots_in_show_time(const std::vector<WallShot>& shots,
                                          double begin_epoch_s) {
    std::vector<Shot> out;
    for (const WallShot& wall : shots) {
        const double at_s = wall.epoch_s - begin_epoch_s;
        if (at_s < 0) {
            char text[96];
            std::snprintf(text, sizeof text, "--shot: @%.3f is %.3f s before the show begins",
                          wall.epoch_s, -at_s);
            throw UsageError(text);
        }
        Shot shot;
        shot.at_s = at_s;
        shot.path = wall.path;
        out.push_back(shot);
    }
    return out;
}

std::string wait_text(double seconds) {
    const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

}  // namespace tw
