// The message file, file number 1 in binary access. Unlike the PC's open,
// which creates a missing file empty, this opens for reading only and never
// creates or writes anything: a missing file simply stays closed.
#include <algorithm>
#include <limits>
#include <system_error>

#include "platform/run_time.h"

namespace tw {

void Machine::open_message_file(const std::string& name) {
    close_files();
    std::vector<std::filesystem::path> candidates{std::filesystem::path(name)};
    for (const std::filesystem::path& dir : config_.data_dirs) {
        candidates.push_back(dir / name);
    }
    for (const std::filesystem::path& path : candidates) {
        std::error_code error;
        // A directory opens as a stream on Linux but reads nothing.
        if (std::filesystem::is_directory(path, error)) {
            continue;
        }
        file_.open(path, std::ios::in | std::ios::binary);
        if (file_.is_open()) {
            return;
        }
        file_.clear();
    }
}

std::int32_t Machine::file_length() {
    if (!file_.is_open()) {
        return 0;
    }
    file_.clear();
    const std::streampos here = file_.tellg();
    file_.seekg(0, std::ios::end);
    const std::streamoff end = file_.tellg();
    file_.seekg(here);
    if (end < 0) {
        return 0;
    }
    // The length is a 32-bit integer; a file beyond 2 GiB reads as that long.
    return static_cast<std::int32_t>(
        std::min<std::streamoff>(end, std::numeric_limits<std::int32_t>::max()));
}

void Machine::seek_file(std::int32_t position) {
    if (position < 1) {
        throw RunTimeError(ErrorCode::bad_record_number, ErrorSite::seek_file);
    }
    if (!file_.is_open()) {
        return;
    }
    // Clears the end-of-file state of the last read; a position past the end
    // is accepted and the next read gives nothing.
    file_.clear();
    file_.seekg(std::streamoff{position} - 1, std::ios::beg);
}

std::string Machine::read_bytes(int count) {
    if (!file_.is_open() || count <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(count), '\0');
    file_.read(bytes.data(), count);
    bytes.resize(static_cast<std::size_t>(file_.gcount()));
    if (!file_) {
        file_.clear();
    }
    return bytes;
}

void Machine::close_files() {
    if (file_.is_open()) {
        file_.close();
    }
    file_.clear();
}

}  // namespace tw
