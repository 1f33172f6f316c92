// The window's entry point in the host module, under the name its row in
// frontend_table.cpp gives.
#include "frontends/frontends.h"

extern "C" tw::FrontEnd* thornwhistle_open_window(const tw::FrontEndOptions* options,
                                                  std::string* error) {
    return tw::make_window_front_end(*options, *error).release();
}
