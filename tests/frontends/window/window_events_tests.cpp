// Real X key events through the window front end: xdotool presses keys in
// the open window (through XTEST, as a keyboard would) and the key texts that
// pump() hands over are compared with the PC's. Needs an X server of its own
// with a key for é, named by THORNWHISTLE_XVFB_DISPLAY (window_test.sh starts
// one); skipped without it, since the keys would go to whatever window has
// the focus. Ctrl+Alt+F1 is not among the keys: the X server takes it for
// switching consoles and no client ever sees it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontends/frontends.h"
#include "key_texts.h"
#include "platform/display.h"

namespace tw {
namespace {

using test::ch;
using test::ext;
using test::show;

class RecordingSink : public InputSink {
public:
    void push_key(const KeyText& key) override { keys.push_back(key); }
    void request_end(int exit_code) override { end_codes.push_back(exit_code); }

    std::vector<KeyText> keys;
    std::vector<int> end_codes;
};

// Runs a shell command and returns its standard output.
std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[256];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    pclose(pipe);
    return out;
}

struct KeyRow {
    const char* xdotool_name;  // an X keysym name, with modifiers
    KeyText key;
};

// Each key is followed by F10, so that the keys of one row are known to be
// complete when F10's key text arrives: a key that gave two texts (Alt+A
// also typing "a") or none shows as such.
constexpr const char* kEndMarker = "F10";
const KeyText kEndMarkerKey = extended_key(68);

class WindowEvents : public testing::Test {
protected:
    void SetUp() override {
        const char* display_name = std::getenv("THORNWHISTLE_XVFB_DISPLAY");
        if (display_name == nullptr || *display_name == '\0') {
            GTEST_SKIP() << "THORNWHISTLE_XVFB_DISPLAY names no X server for the key events";
        }
        setenv("DISPLAY", display_name, 1);
        std::string error;
        front_end_ = make_window_front_end({.video = "window", .mute = true}, error);
        ASSERT_NE(front_end_, nullptr) << error;
        display_.set_graphics_mode();
        display_.set_pixel(0, 0, 1);
        front_end_->present(display_);

        window_id_ = command_output("timeout 5 xdotool search --sync --all --pid " +
                                    std::to_string(getpid()) + " --name '^Thornwhistle$'");
        window_id_ = window_id_.substr(0, window_id_.find('\n'));
        ASSERT_FALSE(window_id_.empty()) << "no window titled Thornwhistle";
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window_id_).c_str()), 0);
        // The focus and the window's first events are handled before any key.
        pump_for(std::chrono::milliseconds(200));
        sink_.keys.clear();
    }

    void pump_for(std::chrono::steady_clock::duration how_long) {
        const auto until = std::chrono::steady_clock::now() + how_long;
        while (std::chrono::steady_clock::now() < until) {
            front_end_->pump(sink_);
            front_end_->wait_for_input(0.05);
        }
    }

    // Presses the key, then the end marker; returns the key texts before the
    // marker, or the texts so far with a note when the marker never came.
    std::vector<KeyText> keys_for(const char* xdotool_name) {
        sink_.keys.clear();
        const std::string command = std::string("xdotool key ") + xdotool_name + " " + kEndMarker;
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "xdotool could not press " << xdotool_name;
            return {};
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            front_end_->pump(sink_);
            for (std::size_t i = 0; i < sink_.keys.size(); ++i) {
                if (sink_.keys[i] == kEndMarkerKey) {
                    return {sink_.keys.begin(), sink_.keys.begin() + i};
                }
            }
            front_end_->wait_for_input(0.05);
        }
        ADD_FAILURE() << "the end marker after " << xdotool_name << " never arrived; got "
                      << show(sink_.keys);
        return sink_.keys;
    }

    std::unique_ptr<FrontEnd> front_end_;
    Display display_;
    RecordingSink sink_;
    std::string window_id_;
};

TEST_F(WindowEvents, XKeysReachTheBufferAsPcKeyTexts) {
    const KeyRow rows[] = {
        // The show's own keys.
        {"alt+2", ext(121)},
        {"ctrl+F1", ext(94)},
        {"shift+F1", ext(84)},
        {"alt+F1", ext(104)},
        {"ctrl+Left", ext(115)},
        {"ctrl+End", ext(117)},
        {"alt+7", ext(126)},
        {"F7", ext(65)},
        {"shift+F12", ext(136)},
        // Characters, through SDL's text input.
        {"a", ch('a')},
        {"z", ch('z')},
        {"shift+a", ch('A')},
        {"shift+q", ch('Q')},
        {"2", ch('2')},
        {"shift+2", ch('@')},
        {"space", ch(' ')},
        {"semicolon", ch(';')},
        // A key of its own that SDL has no scancode for: only text input
        // gives it (the X keymap needs a key for é; window_test.sh adds one).
        {"eacute", ch(130)},
        // Control characters.
        {"Return", ch(13)},
        {"KP_Enter", ch(13)},
        {"Escape", ch(27)},
        {"BackSpace", ch(8)},
        {"Tab", ch(9)},
        {"ctrl+a", ch(1)},
        {"ctrl+z", ch(26)},
        // Extended codes.
        {"F1", ext(59)},
        {"F12", ext(134)},
        {"shift+Tab", ext(15)},
        {"Up", ext(72)},
        {"Left", ext(75)},
        {"Home", ext(71)},
        {"End", ext(79)},
        {"Prior", ext(73)},
        {"Next", ext(81)},
        {"Insert", ext(82)},
        {"Delete", ext(83)},
        {"alt+a", ext(30)},
        {"alt+shift+m", ext(50)},
        {"alt+1", ext(120)},
    };
    for (const KeyRow& row : rows) {
        EXPECT_EQ(show(keys_for(row.xdotool_name)), show({row.key})) << row.xdotool_name;
    }
    EXPECT_TRUE(sink_.end_codes.empty()) << "a key asked the program to end";
}

}  // namespace
}  // namespace tw
