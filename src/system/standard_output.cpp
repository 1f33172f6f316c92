#include "system/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace tw {

int close_standard_output() {
    errno = 0;
    std::cout.flush();
    // cout writes through stdio's stdout, so its failures are stdout's too;
    // a failed write earlier leaves the error flag, though not its errno.
    const bool failed_before = !std::cout || std::ferror(stdout) != 0;
    int error_number = failed_before ? (errno != 0 ? errno : EIO) : 0;
    if (std::fclose(stdout) != 0 && error_number == 0) {
        error_number = errno != 0 ? errno : EIO;
    }
    return error_number;
}

}  // namespace tw
