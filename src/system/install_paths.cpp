/*
 * Reads the executable's path from /proc and derives both search lists from its directory.
 */
#include "system/install_paths.h"

namespace tw {
namespace {

std::vector<std::filesystem::path> next_to_program_and(const char* relative_dir) {
    const auto dir = program_dir();
    if (dir.empty()) {
        return {};
    }
    // Folds ".." by text alone, without touching the disk: /opt/bin with ../share gives
    // /opt/share.
    return {dir, (dir / relative_dir).lexically_normal()};
}

}  // namespace

std::filesystem::path program_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed read gives an empty path, which leaves both lists empty.
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::vector<std::filesystem::path> installed_data_dirs() {
    return next_to_program_and(THORNWHISTLE_DATA_DIR_FROM_BIN);
}

std::vector<std::filesystem::path> installed_module_dirs() {
    return next_to_program_and(THORNWHISTLE_MODULE_DIR_FROM_BIN);
}

}  // namespace tw
