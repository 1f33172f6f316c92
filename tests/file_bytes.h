// A file read whole, as the tests compare files byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "system/whole_file.h"

namespace tw::test {

// Far above any file a test writes or reads; it only keeps a runaway file
// from filling the memory.
inline constexpr std::size_t kFileBytesLimit = std::size_t{256} << 20;

// The bytes of `path`; empty, with a test failure that says why, when it
// cannot be read.
inline std::string file_bytes(const std::filesystem::path& path) {
    WholeFile file = read_whole_file(path.string(), kFileBytesLimit);
    if (!file.bytes) {
        ADD_FAILURE() << "cannot read " << path << ": "
                      << whole_file_failure(file, mebibytes_text(kFileBytesLimit));
        return {};
    }
    return std::move(*file.bytes);
}

}  // namespace tw::test
