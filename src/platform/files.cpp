// The message file, file number 1 in binary access. Unlike the PC's open,
// which creates a missing file empty, this opens for reading only and never
// creates or writes anything: a missing file simply stays closed.
//
// The message lookup seeks before every 4-byte probe, thousands of times a
// load, so the file is read whole at its first read and probed in memory.
// It is opened without blocking and taken only if it is a regular file: a
// FIFO or a device of that name would hang the open or the reads. Given
// --messages, the bytes are in memory from the start and no file is opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/machine.h"

namespace tw {

void Machine::open_message_file(const std::string& name) {
    close_files();
    if (config_.message_image) {
        file_in_memory_ = true;
        file_bytes_ = *config_.message_image;
        // Always the same file, as far as the search's memory goes.
        file_identity_ = {0, 0, static_cast<std::int64_t>(file_bytes_->size()), 0};
        return;
    }
    std::vector<std::filesystem::path> candidates{std::filesystem::path(name)};
    for (const std::filesystem::path& dir : config_.data_dirs) {
        candidates.push_back(dir / name);
    }
    for (const std::filesystem::path& path : candidates) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            // A directory of that name is no message file either, but it is
            // nothing anyone would mistake for one.
            if (!S_ISDIR(info.st_mode)) {
                warn_once(path.string() + ": not a regular file; skipped");
            }
            continue;
        }
        file_fd_ = fd;
        file_pos_ = 0;
        file_identity_ = {
            static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
        return;
    }
}

std::int32_t Machine::file_length() {
    if (!message_file_open()) {
        return 0;
    }
    // The length is a 32-bit integer; a file beyond 2 GiB reads as that long.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(file_identity_.size, std::numeric_limits<std::int32_t>::max()));
}

void Machine::seek_file(std::int32_t position) {
    if (position < 1) {
        throw RunTimeError(ErrorCode::bad_record_number, ErrorSite::seek_file);
    }
    if (!message_file_open()) {
        return;
    }
    // A position past the end is accepted and the next read gives nothing.
    file_pos_ = std::int64_t{position} - 1;
}

void Machine::read_whole_file() {
    file_bytes_.emplace();
    if (file_identity_.size > kFileSizeLimit) {
        return;  // load_message has said why; reads give nothing
    }
    std::string& bytes = *file_bytes_;
    bytes.resize(static_cast<std::size_t>(file_identity_.size));
    // In pieces, so that a slow disk still lets a signal end the show.
    constexpr std::size_t piece = std::size_t{1} << 20;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(file_fd_, bytes.data() + done,
                                  std::min(piece, bytes.size() - done), static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            check_signals();
            continue;
        }
        if (n <= 0) {
            break;  // the file got shorter, or a fault: what was read so far
        }
        done += static_cast<std::size_t>(n);
        check_signals();
    }
    bytes.resize(done);
}

std::string Machine::read_bytes(int count) {
    if (!message_file_open() || count <= 0) {
        return {};
    }
    if (!file_bytes_) {
        read_whole_file();
    }
    const std::string& bytes = *file_bytes_;
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t from = std::min(file_pos_, size);
    const std::int64_t to = std::min(from + count, size);
    file_pos_ += to - from;
    return bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void Machine::close_files() {
    if (file_fd_ >= 0) {
        ::close(file_fd_);
    }
    file_fd_ = -1;
    file_in_memory_ = false;
    file_pos_ = 0;
    file_identity_ = {};
    file_bytes_.reset();
}

}  // namespace tw
