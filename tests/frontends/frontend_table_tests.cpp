// The man page and the bash completion list the front ends and their options
// by hand; these tests hold them to the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/frontend_table.h"

namespace tw {
namespace {

std::vector<std::string> lines_of(const std::string& relative) {
    // TEST_SOURCE_DIR is a string set by the build, so the files are found whatever the working
    // directory. A file that cannot be opened fails the expectation but does not stop the test;
    // the result is then empty and later lookups find nothing.
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/" + relative);
    EXPECT_TRUE(in) << relative;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    // Extraction skips runs of white space, so no empty word is ever stored.
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// --video's words: auto, then the rows'.
std::vector<std::string> video_words() {
    std::vector<std::string> words{"auto"};
    for (const FrontEndRow& row : front_end_rows()) {
        words.emplace_back(row.name);
    }
    return words;
}

std::vector<std::string> choice_words(const FrontEndOption& option) {
    return {option.choices.begin(), option.choices.end()};
}

// An option as roff writes it: "--terminal-graphics" is "\-\-terminal\-graphics".
std::string in_roff(std::string_view name) {
    std::string out;
    for (const char c : name) {
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return out;
}

const std::vector<std::string>& man_page() {
    // Read on the first call only; later calls share the same lines, so the lookups can call this
    // inside their loops.
    static const std::vector<std::string> lines = lines_of("man/thornwhistle.6");
    return lines;
}

// The man page's line that introduces `option` (after a .TP), or empty.
std::string man_entry(std::string_view option) {
    const std::string roff = in_roff(option);
    // Starts at 1 because each candidate is judged by the line before it.
    for (std::size_t i = 1; i < man_page().size(); ++i) {
        const std::string& line = man_page()[i];
        if (man_page()[i - 1] != ".TP") {
            continue;
        }
        // What stands before the first space is taken as the macro and dropped; a line without a
        // space has no option to compare.
        const auto space = line.find(' ');
        if (space == std::string::npos) {
            continue;
        }
        const std::string rest = line.substr(space + 1);
        // The name must end the line or be followed by "=", so an option whose name merely begins
        // with this one is not mistaken for it. The first match wins.
        if (rest == roff || rest.starts_with(roff + "=")) {
            return rest;
        }
    }
    return {};
}

// "{ auto | window | none }" in a man page entry as its words.
std::vector<std::string> man_choices(const std::string& entry) {
    const auto open = entry.find('{');
    const auto close = entry.find('}');
    // An entry without both braces yields no words, which then differs from any list of choices
    // that has some.
    if (open == std::string::npos || close == std::string::npos) {
        return {};
    }
    std::vector<std::string> words;
    // In the example above the braces are at 0 and 23, so the 22 characters between them are split
    // and the bars dropped. A bar counts as a separator only with white space on both sides.
    for (const std::string& w : words_of(entry.substr(open + 1, close - open - 1))) {
        if (w != "|") {
            words.push_back(w);
        }
    }
    return words;
}

const std::vector<std::string>& completion() {
    static const std::vector<std::string> lines = lines_of("dist/bash-completion/thornwhistle");
    return lines;
}

// The words `compgen -W` offers after `option`, or nullopt when the
// completion has no case of its own for it.
std::optional<std::vector<std::string>> completed_words(std::string_view option) {
    // The whole line has to equal this label, indent included, so an option that shares its case
    // with others is not found here.
    const std::string label = "        " + std::string(option) + ")";
    // Written as i + 1 < size because the next line is read too, and because size - 1 would wrap
    // round for an empty file.
    for (std::size_t i = 0; i + 1 < completion().size(); ++i) {
        if (completion()[i] != label) {
            continue;
        }
        const std::string& next = completion()[i + 1];
        const auto open = next.find("-W '");
        // The 4 skips the marker -W ' itself, so the search finds the closing quote. Without a
        // marker the sum wraps round, but open is tested before either position is used.
        const auto close = next.find('\'', open + 4);
        if (open == std::string::npos || close == std::string::npos) {
            // An empty list means the case exists but its next line offers no quoted words;
            // nullopt means there is no such case.
            return std::vector<std::string>{};
        }
        return words_of(next.substr(open + 4, close - open - 4));
    }
    return std::nullopt;
}

// The options after which the completion offers nothing: free values.
std::vector<std::string> completed_with_nothing() {
    for (const std::string& line : completion()) {
        if (line.starts_with("        --help | --version")) {
            std::vector<std::string> options;
            for (std::string w : words_of(line)) {
                // The last option carries the closing bracket of the case, as in "--version)"; a
                // bracket standing alone becomes empty and is dropped below.
                if (w.ends_with(")")) {
                    w.pop_back();
                }
                if (w != "|" && !w.empty()) {
                    options.push_back(w);
                }
            }
            return options;
        }
    }
    return {};
}

TEST(FrontEndTable, TheManPageListsTheFrontEndsAndTheirChoices) {
    // Checked apart from the loop, because these words come from the front end rows and not from
    // an option's own choices.
    EXPECT_EQ(man_choices(man_entry("--video")), video_words());
    for (const FrontEndOption* option : front_end_options()) {
        const std::string entry = man_entry(option->name);
        SCOPED_TRACE(std::string(option->name));
        // Ends the test at the first option without an entry, since the checks below need its
        // text.
        ASSERT_FALSE(entry.empty()) << "no entry in the man page";
        switch (option->value) {
            case OptionValue::none:
                // man_entry also accepts a name followed by "=", so only full equality shows that
                // no value is documented.
                EXPECT_EQ(entry, in_roff(option->name)) << "takes no value";
                break;
            case OptionValue::choice:
                EXPECT_EQ(man_choices(entry), choice_words(*option));
                break;
            case OptionValue::whole_number:
                EXPECT_TRUE(entry.starts_with(in_roff(option->name) + "= ")) << entry;
                break;
        }
    }
}

TEST(FrontEndTable, TheCompletionOffersTheFrontEndsAndTheirChoices) {
    EXPECT_EQ(completed_words("--video"), video_words());
    const std::vector<std::string> nothing = completed_with_nothing();
    // With an empty list offers_nothing would be false for every option, and the check on flags
    // would pass without having tested anything.
    ASSERT_FALSE(nothing.empty());
    for (const FrontEndOption* option : front_end_options()) {
        SCOPED_TRACE(std::string(option->name));
        const bool offers_nothing =
            std::find(nothing.begin(), nothing.end(), option->name) != nothing.end();
        switch (option->value) {
            case OptionValue::none:
                // Flags come from --help (_parse_help) and take nothing after.
                EXPECT_FALSE(offers_nothing);
                // Stricter than an empty list: a flag must have no case line of its own at all.
                EXPECT_EQ(completed_words(option->name), std::nullopt);
                break;
            case OptionValue::choice:
                // An optional equals a plain list only when it holds one, so a missing case fails
                // here as well as wrong or reordered words.
                EXPECT_EQ(completed_words(option->name), choice_words(*option));
                break;
            case OptionValue::whole_number:
                EXPECT_TRUE(offers_nothing) << "a number is typed, not completed";
                break;
        }
    }
}

}  // namespace
}  // namespace tw
