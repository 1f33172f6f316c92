// The message file, file number 1 in binary access. Unlike the PC's open,
// which creates a missing file empty, this opens for reading only and never
// creates or writes anything: a missing file simply stays closed.
//
// A plain descriptor read with pread at the kept position: the message lookup
// seeks before every 4-byte probe, and a buffered stream would refill its
// whole buffer after each seek.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/run_time.h"

namespace tw {

void Machine::open_message_file(const std::string& name) {
    close_files();
    std::vector<std::filesystem::path> candidates{std::filesystem::path(name)};
    for (const std::filesystem::path& dir : config_.data_dirs) {
        candidates.push_back(dir / name);
    }
    for (const std::filesystem::path& path : candidates) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A directory opens on Linux but reads nothing.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            continue;
        }
        file_fd_ = fd;
        file_pos_ = 0;
        return;
    }
}

std::int32_t Machine::file_length() {
    if (file_fd_ < 0) {
        return 0;
    }
    struct stat info {};
    if (::fstat(file_fd_, &info) != 0 || info.st_size < 0) {
        return 0;
    }
    // The length is a 32-bit integer; a file beyond 2 GiB reads as that long.
    return static_cast<std::int32_t>(
        std::min<off_t>(info.st_size, std::numeric_limits<std::int32_t>::max()));
}

void Machine::seek_file(std::int32_t position) {
    if (position < 1) {
        throw RunTimeError(ErrorCode::bad_record_number, ErrorSite::seek_file);
    }
    if (file_fd_ < 0) {
        return;
    }
    // A position past the end is accepted and the next read gives nothing.
    file_pos_ = std::int64_t{position} - 1;
}

std::string Machine::read_bytes(int count) {
    if (file_fd_ < 0 || count <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(count), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(file_fd_, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(file_pos_ + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // the end of the file, or a fault: what was read so far
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    file_pos_ += static_cast<std::int64_t>(done);
    return bytes;
}

void Machine::close_files() {
    if (file_fd_ >= 0) {
        ::close(file_fd_);
    }
    file_fd_ = -1;
    file_pos_ = 0;
}

}  // namespace tw
