// The front ends, one row each: what --video names, what --help says of it,
// where its code lives and how it is opened, and the options of its own.
// The automatic choice, the command line, the usage text and the page all
// read these rows; a new front end is its folder and its row.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/frontend.h"

namespace tw {

struct FrontEndOptions;

// Where a front end's code lives: in the program itself, or in the module
// the program loads on first use (so that a headless run never maps SDL,
// X11 or chafa).
enum class FrontEndModule { program, host };

using OpenFrontEnd = std::unique_ptr<FrontEnd> (*)(const FrontEndOptions& options,
                                                   std::string& error);
// A host front end's entry point, exported by the module under the row's
// `entry` name; nullptr with `*error` set when it cannot open.
using FrontEndEntry = FrontEnd* (*)(const FrontEndOptions* options, std::string* error);

// What a front end's option takes after its '='.
enum class OptionValue { none, choice, whole_number };

// Where --help lists an option: with --video, or after the file options.
enum class HelpPlace { after_video, after_files };

struct FrontEndOption {
    std::string_view name{};  // "--scale"
    OptionValue value = OptionValue::none;
    std::span<const std::string_view> choices{};  // OptionValue::choice; the first is the default
    int lowest = 0;                               // OptionValue::whole_number
    int highest = 0;
    std::string_view help_value{};  // what --help writes after '=' for a number ("N", "0..100")
    std::string_view help{};        // --help's lines, broken where --help breaks them
    HelpPlace place = HelpPlace::after_files;
    // Why the page refuses it; empty when the page takes it as a parameter.
    std::string_view not_in_page{};
    // Stores a checked value: the choice's index, the number, or 1 for a flag.
    void (*set)(FrontEndOptions& options, int value) = nullptr;
};

struct FrontEndRow {
    std::string_view name{};  // --video=NAME
    // What --help adds to --video's line for it, broken where --help breaks
    // it; empty for none.
    std::string_view help{};
    FrontEndModule module = FrontEndModule::program;
    OpenFrontEnd open = nullptr;  // FrontEndModule::program
    const char* entry = nullptr;  // FrontEndModule::host: the module's symbol
    // Tried by --video=auto, in the table's order: says why it is not even
    // tried (as in "not a terminal"), or nullptr to try it.
    const char* (*unavailable)() = nullptr;
    // Names it in the note when auto tried it and it failed: "no window".
    std::string_view lacking{};
    // The options it takes, its own and those it shares with others.
    std::span<const FrontEndOption* const> options{};
};

// --video's rows, in the order auto tries them and --help lists them.
std::span<const FrontEndRow> front_end_rows();
const FrontEndRow* find_front_end(std::string_view name);
// Where auto ends when nothing else opens.
const FrontEndRow& fallback_front_end();

// Every front end's options once each, in the order --help lists them
// within their place.
std::span<const FrontEndOption* const> front_end_options();
const FrontEndOption* find_front_end_option(std::string_view name);

}  // namespace tw
