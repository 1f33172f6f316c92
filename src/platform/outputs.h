// The machine's outputs beside the front end: whatever the program wants
// made of the frames and samples (shots, a WAV file, a recording). The
// machine hands every output the same pictures and sounds on the show's
// clock and never knows what becomes of them; the program chooses the
// outputs. Host types never appear here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/text_events.h"

namespace tw {

// An output may throw OutputError from any call but finish when it cannot
// go on: the machine drops it and ends the program with exit code 1 and the
// error's message.
class MachineOutput {
public:
    virtual ~MachineOutput() = default;

    // The display as the show is about to let time pass at show time time_s:
    // every frame, also while the clock catches up. The picture shown during
    // a tick is the last one handed in at it.
    virtual void frame(const Display&, double /*time_s*/) {}
    // The show's clock stands at show time time_s: told at the start, each
    // time the machine has let time pass and as a timed wait begins, so the
    // same time may come more than once; the display as it stands then.
    virtual void time_reached(const Display&, double /*time_s*/) {}
    // The words on the screen have changed: events began or ended
    // (text_events.h), as the machine follows them for every output.
    virtual void text(const TextEvents&) {}
    // Speaker samples, 48 kHz mono, that start at show time start_s.
    virtual void samples(double /*start_s*/, std::span<const std::int16_t>) {}
    // The program leaves the display as it stands, before the display mode
    // of the start comes back. Told again when the way out is interrupted
    // (a signal during the error report's key).
    virtual void leaving(const Display&, double /*time_s*/) {}
    // The run is over: the show stopped at show time time_s, its sound at
    // end_s. The rest is written and the file put under its name.
    virtual void finish(double /*time_s*/, double /*end_s*/) {}

    // Show time that a wait for a key which no key will end (the finale's
    // prompt, with nothing left to press) is held before the program ends,
    // for an output that shows time passing: a recording would otherwise end
    // on the very tick the prompt appears, too soon for anyone to read it.
    virtual double key_wait_hold_s() const { return 0.0; }

    // Whether this output has any use for the screen's words (text(), the
    // display's labels, and the frame versions that they move on); as for
    // the front end, only one that asks is given them.
    virtual bool wants_words() const { return false; }

    // For stderr once the run is over.
    virtual std::vector<std::string> warnings() const { return {}; }
    // What was asked for and could not be written, one line each: the run
    // then ends with exit code 1.
    virtual std::vector<std::string> failures() const { return {}; }
};

}  // namespace tw
