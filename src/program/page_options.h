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

// The arguments of the link to share: the show's moment and choices, without
// the sender's own sound (mute), so that every viewer gets the start screen
// and the sound.
std::vector<std::string> shared_arguments(const std::vector<std::string>& args);

// The arguments that play the show from its start: without the moment of a
// joined show (began-at, ends-at), which the page then names anew.
std::vector<std::string> arguments_from_the_start(const std::vector<std::string>& args);

// Refuses, as a UsageError in the page's words, a parameter the page does
// not take: the desktop's own options with the reason, anything else as
// "unknown parameter 'foo' (see ?help)".
void check_page_parameters(const std::vector<std::string>& args);

// A usage error of the command line's parser in the page's words: "--speed"
// is the parameter "speed", and the help is "?help". What the message quotes
// of the user's values is kept as it is.
std::string in_page_terms(std::string_view message);

// The help of ?help and of the page's Help: the parameters a page takes.
std::string page_usage_text();

}  // namespace tw
