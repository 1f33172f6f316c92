#pragma once

#include <array>
#include <string_view>

#include "platform/machine.h"

namespace tw {

// The joke ending texts, number k at index k - 1. Texts 4, 6 and 8 only look
// like system messages.
inline constexpr std::array<std::string_view, 16> kEndingTexts = {
    "You `JUST MIGHT' regret this!",
    "Quitting so soon?",
    "You'll answer to MOSSKITE for quitting so soon!",
    "Runtime error 201 at 00C7:039F",
    "Type EXIT to return to the intro",
    "File not found.",
    "I hope you have a GOOD reason to quit now.",
    "A serious disk error has occurred while formatting drive C:",
    "You pressed ALT-7!",
    "Returning to DOS-hell ...",
    "Hey! Where are you going?",
    "This intro CAN'T be THAT boring!",
    "What's wrong? I thought you liked this intro.",
    "I'LL BE BACK!",
    "Watch this intro again soon.",
    "There are over 15 different ending texts. What you seen them all yet?",
};

// The ending text for a random number r in [0, 1): 1 to 16, each equally
// likely.
int ending_number(float r);

// The early way out of the hour: the text screen, one ending text picked at
// random on its first row, and the end of the program. Never returns.
[[noreturn]] void quit_ending(Machine& m);

}  // namespace tw
