// The machine follows the screen's words only while someone wants them: the
// front end, an output or the configuration. Whether it does changes
// nothing that is drawn, sounded or told of time.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine_fixture.h"
#include "show/credits.h"
#include "show_fixture.h"

namespace tw {
namespace {

using test::RecordingFrontEnd;
using test::sample_state;

// Keeps every frame and time it is handed, and how often the words changed.
class WatchingOutput final : public MachineOutput {
public:
    explicit WatchingOutput(bool wants) : wants_(wants) {}
    void frame(const Display& display, double time_s) override {
        seen.emplace_back(time_s, fingerprint(display));
    }
    void time_reached(const Display& display, double time_s) override {
        seen.emplace_back(-time_s, fingerprint(display));
    }
    void text(const TextEvents&) override { ++text_changes; }
    bool wants_words() const override { return wants_; }

    std::vector<std::pair<double, std::uint64_t>> seen;
    int text_changes = 0;

private:
    static std::uint64_t fingerprint(const Display& display) {
        std::uint64_t h = 14695981039346656037ull;
        const auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 1099511628211ull; };
        for (const std::uint8_t p : display.pixels()) {
            mix(p);
        }
        for (const std::uint8_t v : display.dac()) {
            mix(v);
        }
        return h;
    }
    bool wants_;
};

// A front end that asks for the words and does nothing with them.
class AskingFrontEnd final : public FrontEnd {
public:
    void present(const Display&) override {}
    void pump(InputSink&) override {}
    void wait_for_input(double) override {}
    bool wants_words() const override { return true; }
};

struct Case {
    const char* name;
    bool always;
    bool front_end_wants;  // one that asks (true) or the headless one
    bool output_wants;
    bool followed;
};

TEST(WordsOnRequest, AreFollowedOnlyWhenAskedForAndChangeNothingElse) {
    const Case cases[] = {
        {"no one", false, false, false, false},
        {"the configuration", true, false, false, true},
        {"the front end", false, true, false, true},
        {"an output", false, false, true, true},
    };
    std::vector<std::pair<double, std::uint64_t>> first_seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineConfig config;
        config.follow_words_always = c.always;
        std::unique_ptr<FrontEnd> front_end =
            c.front_end_wants ? std::make_unique<AskingFrontEnd>() : make_headless_front_end();
        WatchingOutput output(c.output_wants);
        test::TestMachine t(std::move(config), test::kNoon_s, std::move(front_end), {&output});
        t.m.set_graphics_mode();
        run_credits(t.m, sample_state());
        EXPECT_EQ(!t.m.display().labels().empty(), c.followed);
        EXPECT_EQ(!t.m.text_history().empty(), c.followed);
        EXPECT_EQ(output.text_changes > 0, c.followed);
        ASSERT_FALSE(output.seen.empty());
        if (first_seen.empty()) {
            first_seen = output.seen;
        } else {
            EXPECT_EQ(output.seen, first_seen);
        }
    }
}

// The text show lives on the words; the headless front end, and one that
// does not say, leave the machine to skip them.
TEST(WordsOnRequest, TheTextShowAsksForWordsAndTheHeadlessOneDoesNot) {
    EXPECT_TRUE(make_text_front_end()->wants_words());
    EXPECT_FALSE(make_headless_front_end()->wants_words());
    EXPECT_FALSE(RecordingFrontEnd([](const Display&) {}).wants_words());
}

}  // namespace
}  // namespace tw
