// The --shot files: the screen as PNG at the moments asked for, as an output
// of the machine's clock.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/outputs.h"

namespace tw {

// A --shot: the screen as it stands when the clock first reaches at_s, or as
// the program leaves it when at_end.
struct Shot {
    double at_s = 0;
    bool at_end = false;
    std::string path;
};

// Takes each timed shot when the clock first reaches its time and the end
// shots as the program leaves the screen. Once the run is over it warns of
// the shots whose time never came and tells of those not written, in one
// line each.
class ShotSchedule final : public MachineOutput {
public:
    explicit ShotSchedule(std::vector<Shot> shots);

    void time_reached(const Display& display, double time_s) override;
    void leaving(const Display& display, double time_s) override;
    void finish(double time_s, double end_s) override;
    std::vector<std::string> warnings() const override;
    std::vector<std::string> failures() const override;

private:
    void take(std::size_t i, const Display& display);

    std::vector<Shot> shots_;
    std::vector<bool> taken_;
    std::vector<std::size_t> timed_;  // indices of the timed shots, by time
    std::size_t next_timed_ = 0;
    std::string never_reached_;  // the warning, once the run is over
    std::string first_failure_;
    int failures_ = 0;
};

}  // namespace tw
