/*
 * Tests how make_front_end picks a front end, by name or automatically from the surroundings.
 * FakeHost takes the place of the real window and terminal: its flags decide whether an open
 * succeeds, and its counters show which were tried. DisplayVariable has to be set up before the
 * automatic choice is made, as that choice depends on the environment.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "frontends/frontends.h"

namespace tw {
namespace {

// Stands in for the window and terminal: opens a headless front end or
// fails, and counts what was asked of it.
class FakeHost final : public HostFrontEnds {
public:
    // Both kinds fail by default, so a test has to switch on the one it wants to succeed.
    bool window_opens = false;
    bool terminal_opens = false;
    int window_asked = 0;
    int terminal_asked = 0;

    std::unique_ptr<FrontEnd> open(const FrontEndRow& row, const FrontEndOptions&,
                                   std::string& error) override {
        if (row.name == "window") {
            // Counted before the outcome is decided, so failed attempts show up too.
            ++window_asked;
            return opened(window_opens, "no window here", error);
        }
        // Any row other than these two reaching the host is reported as a failure.
        EXPECT_EQ(row.name, "terminal");
        ++terminal_asked;
        return opened(terminal_opens, "no terminal here", error);
    }

private:
    // Failure is a null pointer with the reason in error; on success error is left untouched.
    static std::unique_ptr<FrontEnd> opened(bool ok, const char* why, std::string& error) {
        if (!ok) {
            error = why;
            return nullptr;
        }
        return make_headless_front_end();
    }
};

// Sets or clears DISPLAY for one test.
class DisplayVariable {
public:
    explicit DisplayVariable(const char* value) {
        if (const char* old = std::getenv("DISPLAY")) {
            // Copied into a string, because the pointer from getenv may not outlive the setenv or
            // unsetenv below.
            saved_ = old;
        }
        value ? setenv("DISPLAY", value, 1) : unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    ~DisplayVariable() {
        saved_.empty() ? unsetenv("DISPLAY") : setenv("DISPLAY", saved_.c_str(), 1);
    }

private:
    std::string saved_;
};

FrontEndOptions with_video(const char* v) {
    FrontEndOptions options;
    options.video = v;
    return options;
}

TEST(FrontEndChoice, NoneNeverTouchesTheHostFrontEnds) {
    FakeHost host;
    std::string note;
    EXPECT_NE(make_front_end(with_video("none"), host, note), nullptr);
    // The counters only go up, so a sum of 0 means neither was asked.
    EXPECT_EQ(host.window_asked + host.terminal_asked, 0);
    EXPECT_EQ(note, "");
}

TEST(FrontEndChoice, AFrontEndAskedForByNameFailsWithItsReason) {
    FakeHost host;
    std::string note;
    try {
        make_front_end(with_video("window"), host, note);
        ADD_FAILURE() << "no error";
    } catch (const FrontEndError& e) {
        // The option as the user typed it, followed by the reason FakeHost gave.
        EXPECT_STREQ(e.what(), "--video=window: no window here");
    }
    EXPECT_THROW(make_front_end(with_video("terminal"), host, note), FrontEndError);
    host.window_opens = true;
    EXPECT_NE(make_front_end(with_video("window"), host, note), nullptr);
}

TEST(FrontEndChoice, AutomaticTakesTheWindowWhenThereIsADisplay) {
    // No display server has to run at :5, since FakeHost opens a headless front end instead of a
    // window.
    DisplayVariable display(":5");
    FakeHost host;
    host.window_opens = true;
    std::string note;
    EXPECT_NE(make_front_end(with_video("auto"), host, note), nullptr);
    EXPECT_EQ(host.window_asked, 1);
    EXPECT_EQ(host.terminal_asked, 0);
    EXPECT_EQ(note, "");
}

TEST(FrontEndChoice, AutomaticWithoutADisplayOrTerminalRunsHeadlessWithANote) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        GTEST_SKIP() << "run from a terminal";
    }
    DisplayVariable display(nullptr);
    FakeHost host;
    // The window would open if asked, so the count of 0 below shows it was passed over and not
    // tried in vain.
    host.window_opens = true;
    std::string note;
    EXPECT_NE(make_front_end(with_video("auto"), host, note), nullptr);
    EXPECT_EQ(host.window_asked, 0);
    EXPECT_NE(note.find("running headless"), std::string::npos);
}

}  // namespace
}  // namespace tw
