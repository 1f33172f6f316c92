/*
 * Takes screen pictures at set show times or when the program leaves, and collects what went wrong
 * for the end of the run. Timed shots are visited through a sorted list of indices with a cursor
 * that only moves forward, so each is tried once. The shots themselves keep the order they were
 * given in, which the end shots follow.
 */
#include "record/shots.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "record/png_writer.h"

namespace tw {
namespace {

// Seconds for a message: as few digits as tell the value.
std::string seconds_text(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", s);
    return text;
}

}  // namespace

ShotSchedule::ShotSchedule(std::vector<Shot> shots) : shots_(std::move(shots)) {
    taken_.assign(shots_.size(), false);
    for (std::size_t i = 0; i < shots_.size(); ++i) {
        if (!shots_[i].at_end) {
            timed_.push_back(i);
        }
    }
    // Stable, so shots set for the same time are taken in the order given.
    std::stable_sort(timed_.begin(), timed_.end(), [this](std::size_t a, std::size_t b) {
        return shots_[a].at_s < shots_[b].at_s;
    });
}

void ShotSchedule::time_reached(const Display& display, double time_s) {
    // Takes every shot that has come due: with shots at 1 s and 1.5 s and a first call at 2 s,
    // both get the same display. The small slack lets a time that rounding left just short still
    // count as reached.
    while (next_timed_ < timed_.size() && shots_[timed_[next_timed_]].at_s <= time_s + 1e-9) {
        take(timed_[next_timed_++], display);
    }
}

void ShotSchedule::leaving(const Display& display, double /*time_s*/) {
    for (std::size_t i = 0; i < shots_.size(); ++i) {
        if (shots_[i].at_end && !taken_[i]) {
            take(i, display);
        }
    }
}

void ShotSchedule::take(std::size_t i, const Display& display) {
    // Marked before the write, so a shot that fails is neither tried again nor reported as never
    // reached.
    taken_[i] = true;
    const std::string error = write_screen_png(shots_[i].path, display);
    // Counts every failure but keeps only the first message.
    if (!error.empty() && failures_++ == 0) {
        first_failure_ = error;
    }
}

void ShotSchedule::finish(double time_s, double /*end_s*/) {
    // One warning for all the shots whose time never came.
    int never_reached = 0;
    const Shot* first = nullptr;
    for (std::size_t i = 0; i < shots_.size(); ++i) {
        const Shot& shot = shots_[i];
        if (!taken_[i] && !shot.at_end) {
            ++never_reached;
            // Looks for the earliest time, not the first in the list; on equal times the one given
            // first stays.
            if (!first || shot.at_s < first->at_s) {
                first = &shot;
            }
        }
    }
    if (first) {
        const std::string shot = "--shot=" + seconds_text(first->at_s) + ":" + first->path;
        const std::string which =
            never_reached == 1 ? shot
                               : std::to_string(never_reached) + " shots (the first: " + shot + ")";
        never_reached_ = "the show ended after " + seconds_text(time_s) +
                         " s, before the time of " + which + "; not taken";
    }
}

std::vector<std::string> ShotSchedule::warnings() const {
    if (never_reached_.empty()) {
        return {};
    }
    return {never_reached_};
}

std::vector<std::string> ShotSchedule::failures() const {
    if (failures_ == 0) {
        return {};
    }
    if (failures_ == 1) {
        return {first_failure_};
    }
    // The first failure is told in full and the others as a number: three failures end in "and 2
    // more shots not written".
    return {first_failure_ + " (and " + std::to_string(failures_ - 1) + " more shots not written)"};
}

}  // namespace tw
