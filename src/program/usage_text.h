// The --help text: the options, the keys and the environment, for the
// terminal. (The page lists its own parameters: page_options.h.)
#pragma once

#include <string>

namespace tw {

std::string usage_text();

}  // namespace tw
