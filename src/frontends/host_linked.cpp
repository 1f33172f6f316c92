// The host front ends as linked in: what the tests and the benchmarks use,
// and what the loadable module hands to the program.
#include "frontends/frontends.h"

namespace tw {
namespace {

class LinkedHostFrontEnds final : public HostFrontEnds {
public:
    std::unique_ptr<FrontEnd> open_window(const FrontEndOptions& options,
                                          std::string& error) override {
        return make_window_front_end(options, error);
    }
    std::unique_ptr<FrontEnd> open_terminal(const FrontEndOptions& options,
                                            std::string& error) override {
        return make_terminal_front_end(options, error);
    }
};

}  // namespace

std::unique_ptr<HostFrontEnds> linked_host_front_ends() {
    return std::make_unique<LinkedHostFrontEnds>();
}

}  // namespace tw

// The module's one entry point, looked up by name with dlsym.
extern "C" tw::HostFrontEnds* thornwhistle_host_front_ends() {
    return tw::linked_host_front_ends().release();
}
