// Where the program looks for its message file and its front-end module: next
// to itself (the build directory), then where an install puts them relative to
// the program's directory, so an installed tree works under any prefix and
// after it was moved.
#pragma once

#include <filesystem>
#include <vector>

namespace tw {

// The directory the running program is in; empty when it cannot be told.
std::filesystem::path program_dir();

// Directories to look for the installed message file in, in order.
std::vector<std::filesystem::path> installed_data_dirs();

// Directories to look for the front-end module in, in order.
std::vector<std::filesystem::path> installed_module_dirs();

}  // namespace tw
