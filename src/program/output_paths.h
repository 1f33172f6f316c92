// The files a run writes, and the one it may read (--messages), held apart:
// two outputs under one name would overwrite each other, and an output on
// the messages' source would replace the user's own text.
#pragma once

#include "program/command_line.h"

namespace tw {

// Throws UsageError naming both options when two of them name one file: the
// same name, or two names of one existing file (a link, a path through
// ..). Devices such as /dev/null, which nothing replaces, may be shared.
void refuse_shared_output_paths(const CommandLine& cl);

}  // namespace tw
