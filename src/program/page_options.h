// The page's query string as the program's command line, so that the page
// and the desktop share one parser: "?fast&start-time=12:00:00&mute" is
// "--fast --start-time=12:00:00 --mute", and "words=SEVEN+OWLS" gives the
// words after the options ("-- SEVEN OWLS").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

// `query` is location.search, with or without its leading '?'. Items are
// split at '&' and decoded as a form is ('+' a blank, %XX a byte).
std::vector<std::string> arguments_from_query(std::string_view query);

// The query string that gives these arguments back (the link to share).
std::string query_from_arguments(const std::vector<std::string>& args);

}  // namespace tw
