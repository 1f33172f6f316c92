// Loads the host front ends (each by the entry its row names), and the
// recorder, from their modules on first use. A module is never unloaded: the
// objects' code must outlive them.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "frontends/frontends.h"
#include "record/recorder.h"
#include "system/install_paths.h"

namespace tw {
namespace {

constexpr const char* kModuleName = "thornwhistle-frontends.so";
constexpr const char* kRecorderModuleName = "thornwhistle-recorder.so";

// Only builds the candidates, in the order of the install directories; whether a file exists shows
// when it is opened.
std::vector<std::filesystem::path> module_paths(const char* name) {
    std::vector<std::filesystem::path> paths;
    for (const auto& dir : installed_module_dirs()) {
        paths.push_back(dir / name);
    }
    return paths;
}

// The entry point `symbol` of the first module by that name that loads, or
// nullptr with `error` saying what was tried.
void* load_entry(const char* name, const char* symbol, std::string& error) {
    std::string tried;
    for (const auto& path : module_paths(name)) {
        // RTLD_NOW resolves the module's symbols at once, so a missing one fails here and the
        // search goes on, instead of ending the program at a later call. RTLD_LOCAL keeps the
        // module's symbols from serving libraries loaded later.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // dlerror tells the latest failure and then forgets it, so it is read once, right
            // after the failed call.
            tried += (tried.empty() ? "" : "; ") + std::string(dlerror());
            continue;
        }
        if (void* entry = dlsym(handle, symbol)) {
            return entry;
        }
        tried += (tried.empty() ? "" : "; ") + path.string() + ": no entry point";
    }
    error = "cannot load " + std::string(name) + " (" + tried + ")";
    return nullptr;
}

class LoadableHostFrontEnds final : public HostFrontEnds {
public:
    std::unique_ptr<FrontEnd> open(const FrontEndRow& row, const FrontEndOptions& options,
                                   std::string& error) override {
        auto entry = reinterpret_cast<FrontEndEntry>(load_entry(kModuleName, row.entry, error));
        return entry != nullptr ? std::unique_ptr<FrontEnd>(entry(&options, &error)) : nullptr;
    }
};

}  // namespace

std::unique_ptr<HostFrontEnds> loadable_host_front_ends() {
    return std::make_unique<LoadableHostFrontEnds>();
}

std::unique_ptr<Recorder> open_loadable_recorder(const RecordOptions& options) {
    // Packaged apart, so that the show alone pulls in no FFmpeg.
    const auto paths = module_paths(kRecorderModuleName);
    if (std::none_of(paths.begin(), paths.end(), [](const std::filesystem::path& p) {
            std::error_code ec;
            return std::filesystem::exists(p, ec);
        })) {
        throw RecordError("cannot record " + options.path +
                          ": the recorder is not installed (install the package "
                          "thornwhistle-recorder)");
    }
    std::string error;
    using Entry = Recorder* (*)(const RecordOptions*, std::string*);
    auto entry = reinterpret_cast<Entry>(
        load_entry(kRecorderModuleName, "thornwhistle_open_recorder", error));
    if (entry == nullptr) {
        throw RecordError("cannot record " + options.path + ": " + error);
    }
    std::unique_ptr<Recorder> recorder(entry(&options, &error));
    if (!recorder) {
        throw RecordError(error);
    }
    return recorder;
}

}  // namespace tw
