// What the program tells the machine at its start: the command line, the
// keys of the script, the sound's volume, where the message file is found
// and the font.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/keys.h"

namespace tw {

// A key of the --keys script: pushed when the show's clock first reaches
// at_s seconds after the start.
struct ScriptedKey {
    double at_s = 0;
    KeyText key;
};

struct MachineConfig {
    std::string command_line;  // the words after the options, joined by blanks
    std::vector<ScriptedKey> keys;
    int volume_percent = 50;
    bool mute = false;
    // Where load_message looks for its file when the current directory has
    // none (next to the executable, the installed data directory).
    std::vector<std::filesystem::path> data_dirs;
    // --messages: the message file's bytes, read once at the start or built
    // from a message source, which every open then gives in place of a file
    // (no search), and the name its warnings give it.
    std::optional<std::string> message_image;
    std::string message_name;
    // The glyphs text is drawn with on the graphics screen (--font).
    FontTable font = font8x8();
    // The machine follows the screen's words (the labels of pictured words,
    // the text events) when the front end or one of the outputs wants them;
    // with this set, always, whoever is listening. The program clears it; a
    // test that looks at the words through a headless machine keeps it.
    bool follow_words_always = true;
};

}  // namespace tw
