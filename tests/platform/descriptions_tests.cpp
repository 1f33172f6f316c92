// What is heard and seen without words, told as text events: the sounds by
// the way their notes go, a flash of the background by its colour, and what
// the show describes itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/text_events.h"

namespace tw {
namespace {

using test::TestMachine;

// Leaves follow_words_always at its default, which is what keeps the words recorded here; the test
// of a machine with no one following has to switch it off itself.
MachineConfig following_words() {
    MachineConfig config;
    config.mute = true;
    return config;
}

// Keeps just the events of kind description, and checks on the way that each lasts exactly
// kDescribedFor_s, so a test that reads descriptions checks their length too.
std::vector<std::string> descriptions(const Machine& m) {
    std::vector<std::string> out;
    for (const TextEvent& e : m.text_history()) {
        if (e.kind == TextKind::description) {
            out.push_back(e.text());
            EXPECT_EQ(e.end_s, e.start_s + kDescribedFor_s) << e.text();
        }
    }
    return out;
}

struct SoundCase {
    const char* music;  // nullptr: the beep
    const char* words;
};

TEST(Descriptions, EachSoundIsToldByTheWayItsNotesGo) {
    // The direction comes from the notes alone: c e d goes up and then down, so it is plainly a
    // tune, while the rest p4 between c and d does not stop them counting as rising.
    const std::vector<SoundCase> cases{
        {"c4d4e4", "[a rising tune plays]"}, {"e4d4c4", "[a falling tune plays]"},
        {"c4e4d4", "[a tune plays]"},        {"c4", "[a note sounds]"},
        {"c4p4d4", "[a rising tune plays]"}, {nullptr, "[a beep]"},
    };
    for (const SoundCase& c : cases) {
        TestMachine t(following_words());
        t.m.set_graphics_mode();
        // Read before the sound starts, because the call that plays it may move the clock on.
        const double start_s = t.m.show_time_s();
        if (c.music != nullptr) {
            t.m.play_music(c.music);
        } else {
            t.m.beep();
        }
        // Comparing the whole list also shows that the sound was told once and nothing else was
        // described.
        EXPECT_EQ(descriptions(t.m), std::vector<std::string>{c.words})
            << (c.music ? c.music : "beep");
        ASSERT_FALSE(t.m.text_history().empty());
        // Told on the first frame the sound plays under.
        EXPECT_NEAR(t.m.text_history().back().start_s, start_s, kTickSeconds + 1e-9);
    }
}

struct FlashCase {
    int red, green, blue;
    const char* words;
};

TEST(Descriptions, AFlashOfTheBackgroundIsToldOnceByItsColour) {
    const std::vector<FlashCase> cases{
        {63, 0, 63, "[the screen flashes magenta]"}, {63, 63, 63, "[the screen flashes white]"},
        {0, 0, 63, "[the screen flashes blue]"},     {0, 63, 63, "[the screen flashes cyan]"},
        {63, 63, 0, "[the screen flashes yellow]"},  {63, 0, 0, "[the screen flashes red]"},
        {0, 63, 0, "[the screen flashes green]"},
    };
    for (const FlashCase& c : cases) {
        TestMachine t;
        t.m.set_graphics_mode();
        TextEvents events;
        // The first look, at a black background, is the state the later looks are compared with;
        // it starts no event.
        EXPECT_FALSE(events.observe(t.m.display(), 1.0));
        // Each part runs from 0 to 63 and has its own byte, red lowest: magenta is 63 + 65536 * 63
        // = 4128831.
        t.m.set_palette_attribute(0, c.red + 256 * c.green + 65536 * c.blue);
        ASSERT_TRUE(events.observe(t.m.display(), 2.0)) << c.words;
        ASSERT_EQ(events.started().size(), 1u);
        EXPECT_EQ(events.started()[0].text(), c.words);
        EXPECT_EQ(events.started()[0].kind, TextKind::description);
        // Lit on, it is the same flash; black and lit again, a new one.
        t.m.set_pixel(1, 1, 3);
        // The new pixel makes the picture differ from the last one observed, so the false result
        // must come from the background having stayed lit.
        EXPECT_FALSE(events.observe(t.m.display(), 3.0)) << c.words;
        t.m.set_palette_attribute(0, 0);
        EXPECT_FALSE(events.observe(t.m.display(), 4.0));
        t.m.set_palette_attribute(0, c.red + 256 * c.green + 65536 * c.blue);
        EXPECT_TRUE(events.observe(t.m.display(), 5.0)) << c.words;
    }
}

TEST(Descriptions, WhatTheShowDescribesIsToldOnlyWhileSomeoneFollowsTheWords) {
    TestMachine followed(following_words());
    followed.m.set_graphics_mode();
    followed.m.describe("a blue box sweeps along the bottom");
    // A wait for more than 0.01 s lasts one tick, which lets the described words reach the history
    // before it is read.
    followed.m.timed_wait(followed.m.clock_seconds(), 0.01f, WaitTest::greater);
    EXPECT_EQ(descriptions(followed.m),
              std::vector<std::string>{"[a blue box sweeps along the bottom]"});
    // Nothing is drawn for it.
    EXPECT_EQ(followed.m.display().labels().size(), 0u);

    MachineConfig no_one;  // a headless run with no output wanting words
    no_one.follow_words_always = false;
    no_one.mute = true;
    TestMachine alone(no_one);
    alone.m.set_graphics_mode();
    alone.m.describe("a blue box sweeps along the bottom");
    alone.m.play_music("c4d4e4");
    // Neither the show's own words nor the tune, told as rising on a followed machine, leaves a
    // trace.
    EXPECT_TRUE(alone.m.display().described().empty());
    EXPECT_TRUE(alone.m.text_history().empty());
}

TEST(Descriptions, TheFullHourIsNotToldTheClocksFirstMinuteIs) {
    TestMachine t;
    t.m.set_graphics_mode();
    TextEvents events;
    t.m.set_text_colour(195);
    t.m.set_text_cursor(10, 16);
    t.m.print_line(" 60 : 0 ");
    // Display rows count from 0 and cursor rows from 1, so clock row 9 is the row 10 just printed
    // on.
    t.m.display().set_clock_row(9, minutes_left_words(60));
    events.observe(t.m.display(), 0.0);
    EXPECT_TRUE(events.started().empty());
    t.m.set_text_cursor(10, 16);
    t.m.print_line(" 59 : 59 ");
    t.m.display().set_clock_row(9, minutes_left_words(59));
    ASSERT_TRUE(events.observe(t.m.display(), 1.0));
    ASSERT_EQ(events.started().size(), 1u);
    EXPECT_EQ(events.started()[0].text(), "59 minutes left");
}

}  // namespace
}  // namespace tw
