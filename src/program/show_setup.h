// What the desktop program and the page both make of a parsed command line
// before a show runs: its clock, its shots in show time and the machine's
// configuration. In one place, so that the two run the same show from the
// same options.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "program/command_line.h"
#include "program/together.h"

namespace tw {

// The clock of a joined show, the virtual clock for --fast, else the real
// clock at --speed; --start-time gives the time of day it starts from.
std::unique_ptr<TimeSource> show_clock(const CommandLine& cl,
                                       const std::optional<JoinedStart>& joined);

// --shot's shots in show time, those given by a moment (@EPOCH) included,
// for a show that begins at begin_epoch_s.
std::vector<Shot> show_shots(const CommandLine& cl, double begin_epoch_s);

// The machine's configuration from the command line: the words after the
// options, the scripted keys, the volume and mute. What only one program
// has (the data directories, the font, own messages) it adds itself.
MachineConfig machine_config(const CommandLine& cl);

}  // namespace tw
