// The two settings the environment may give: the access phrase
// (THORNWHISTLE_ACCESS_PHRASE) and the finale's password
// (THORNWHISTLE_FINALE_PASSWORD). A value the show cannot use leaves the
// default in force, with one warning.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "show/show_state.h"

namespace tw {

// The password is printed on one row of the 40-column graphics screen; a
// longer one would wrap and scroll "The secret password is:" away.
inline constexpr std::size_t kFinalePasswordWidth = 40;

// Puts the given values (std::nullopt: not set) into the state and returns
// the warnings, one per refused value. The phrase is upper-cased as the
// command tail is, so that it can match; the password is turned from UTF-8
// into code page 437.
std::vector<std::string> apply_settings(ShowState& state, std::optional<std::string_view> phrase,
                                        std::optional<std::string_view> password);

}  // namespace tw
