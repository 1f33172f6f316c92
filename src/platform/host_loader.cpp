// Loads the window and terminal front ends from their module on first use.
// The module is never unloaded: the front ends' code must outlive them.
#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "platform/frontends.h"
#include "platform/install_paths.h"

namespace tw {
namespace {

constexpr const char* kModuleName = "thornwhistle-frontends.so";

// Keeps the order of installed_module_dirs(), which is therefore the order in which load() tries
// the files.
std::vector<std::filesystem::path> module_paths() {
    std::vector<std::filesystem::path> paths;
    for (const auto& dir : installed_module_dirs()) {
        paths.push_back(dir / kModuleName);
    }
    return paths;
}

// Both open calls go through load(), so whichever comes first brings the module in and the other
// reuses it. When loading fails they return null with the reason in error.
class LoadableHostFrontEnds final : public HostFrontEnds {
public:
    std::unique_ptr<FrontEnd> open_window(const FrontEndOptions& options,
                                          std::string& error) override {
        HostFrontEnds* host = load(error);
        return host != nullptr ? host->open_window(options, error) : nullptr;
    }
    std::unique_ptr<FrontEnd> open_terminal(const FrontEndOptions& options,
                                            std::string& error) override {
        HostFrontEnds* host = load(error);
        return host != nullptr ? host->open_terminal(options, error) : nullptr;
    }

private:
    HostFrontEnds* load(std::string& error) {
        // Either outcome is final: a loaded host is reused, and a failed search is not repeated
        // but answered with the same message.
        if (host_ || !load_error_.empty()) {
            error = load_error_;
            return host_.get();
        }
        std::string tried;
        for (const auto& path : module_paths()) {
            // RTLD_NOW makes a module with unresolved symbols fail here, where the next path can
            // still be tried, instead of at a later call.
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                tried += (tried.empty() ? "" : "; ") + std::string(dlerror());
                continue;
            }
            using Entry = HostFrontEnds* (*)();
            auto entry = reinterpret_cast<Entry>(dlsym(handle, "thornwhistle_host_front_ends"));
            if (entry == nullptr) {
                tried += (tried.empty() ? "" : "; ") + path.string() + ": no entry point";
                continue;
            }
            // The first module with the entry point wins. Its object is owned here from now on.
            host_.reset(entry());
            return host_.get();
        }
        load_error_ = "cannot load " + std::string(kModuleName) + " (" + tried + ")";
        error = load_error_;
        return nullptr;
    }

    std::unique_ptr<HostFrontEnds> host_;
    // Doubles as the mark of a failed search: its fixed opening words keep it non-empty even when
    // there was no directory to try.
    std::string load_error_;
};

}  // namespace

std::unique_ptr<HostFrontEnds> loadable_host_front_ends() {
    return std::make_unique<LoadableHostFrontEnds>();
}

}  // namespace tw
