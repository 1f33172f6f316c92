/*
 * Reads a file in 64 KiB chunks until its end, an error or the size bound, and turns the two kinds
 * of failure into message text.
 */
#include "system/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tw {

WholeFile read_whole_file(const std::string& path, std::size_t limit_bytes) {
    WholeFile file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.error_number = errno;
        return file;
    }
    std::string bytes;
    std::array<char, 65536> chunk{};
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            file.error_number = errno;
            break;
        }
        // Only the end of the file sets bytes, so a failure halfway never passes partial contents
        // off as the file; an empty file gives an empty string.
        if (n == 0) {
            file.bytes = std::move(bytes);
            break;
        }
        // Checked before appending, so exactly limit_bytes is accepted and the string never grows
        // past it.
        if (bytes.size() + static_cast<std::size_t>(n) > limit_bytes) {
            file.too_large = true;
            break;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return file;
}

std::string whole_file_failure(const WholeFile& file, const std::string& limit_text) {
    if (file.too_large) {
        return "larger than " + limit_text;
    }
    return std::strerror(file.error_number);
}

std::string mebibytes_text(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

}  // namespace tw
