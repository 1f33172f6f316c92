#include "program/output_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tw {
namespace {

struct NamedFile {
    std::string option;  // "--wav", "--shot=end", ...
    std::string path;
};

// One key per file: an existing file's device and inode, whatever the name
// that reaches it; else the name made absolute with its folder resolved.
// Empty for what may be shared.
std::string file_key(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISCHR(info.st_mode)) {
            return {};
        }
        return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::weakly_canonical(path, error);
    return "name " + (error ? path : whole.string());
}

}  // namespace

void refuse_shared_output_paths(const CommandLine& cl) {
    std::vector<NamedFile> files;
    if (!cl.messages_path.empty()) {
        files.push_back({"--messages", cl.messages_path});
    }
    if (!cl.wav_path.empty()) {
        files.push_back({"--wav", cl.wav_path});
    }
    if (!cl.captions_path.empty()) {
        files.push_back({"--captions", cl.captions_path});
    }
    if (cl.record) {
        files.push_back({"--record", cl.record->path});
    }
    // Shots among themselves are left alone: a later one of the same name
    // is the user's way to keep the last.
    const std::size_t before_shots = files.size();
    for (const Shot& shot : cl.shots) {
        files.push_back({"--shot", shot.path});
    }
    for (const WallShot& shot : cl.wall_shots) {
        files.push_back({"--shot", shot.path});
    }
    std::vector<std::string> keys;
    for (const NamedFile& file : files) {
        keys.push_back(file_key(file.path));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = i + 1; j < files.size() && i < before_shots; ++j) {
            if (!keys[i].empty() && keys[i] == keys[j]) {
                const bool same_name = files[i].path == files[j].path;
                throw UsageError(files[i].option + " and " + files[j].option + " name " +
                                 (same_name
                                      ? "the same file, " + files[i].path
                                      : "one file, " + files[i].path + " and " + files[j].path) +
                                 "; each needs its own");
            }
        }
    }
}

}  // namespace tw
