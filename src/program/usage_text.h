// The --help text: the options, the keys and the environment, for the
// terminal and for the page's usage screen.
#pragma once

#include <string>

namespace tw {

std::string usage_text();

}  // namespace tw
