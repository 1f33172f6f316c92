// The last of stdout: what the program wrote there only reached its reader
// if the final flush and close say so (a full disk, a pipe whose reader
// left, a file system that stores on close).
#pragma once

namespace tw {

// Flushes and closes stdout: 0, or the errno of the first write, flush or
// close that failed there.
int close_standard_output();

}  // namespace tw
