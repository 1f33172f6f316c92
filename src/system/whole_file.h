// A whole file read into memory, with a bound on its size, so that an endless
// input such as /dev/zero is refused instead of filling the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tw {

struct WholeFile {
    std::optional<std::string> bytes;  // the contents, when read
    int error_number = 0;              // errno of a failed open or read
    bool too_large = false;            // longer than the bound
};

WholeFile read_whole_file(const std::string& path, std::size_t limit_bytes);

// Why the file was not read, for "cannot read PATH: ...": the system's text,
// or that it is larger than `limit_text` (such as "the 16 MiB a message
// file may hold").
std::string whole_file_failure(const WholeFile& file, const std::string& limit_text);

// A bound in whole mebibytes, for such texts ("16 MiB").
std::string mebibytes_text(std::uint64_t bytes);

}  // namespace tw
