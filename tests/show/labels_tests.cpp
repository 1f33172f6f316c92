// The labels that the acts' glyph scans leave: the words scanned, a box that
// encloses the pixels drawn, and the colours, on a headless machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "show/credits.h"
#include "show/finale.h"
#include "show/title.h"
#include "show_fixture.h"

namespace tw {
namespace {

using test::expect_end;
using test::RecordingFrontEnd;
using test::sample_state;
using test::TestMachine;

std::vector<std::string> words_of(const std::vector<Label>& labels) {
    std::vector<std::string> words;
    for (const Label& label : labels) {
        words.push_back(label.words);
    }
    return words;
}

const Label* find_label(const std::vector<Label>& labels, const std::string& words) {
    const auto it = std::find_if(labels.begin(), labels.end(),
                                 [&words](const Label& l) { return l.words == words; });
    return it == labels.end() ? nullptr : &*it;
}

bool has_colour(const Label& label, int colour) {
    return std::any_of(label.colours.begin(), label.colours.end(),
                       [colour](const auto& c) { return c.first == colour; });
}

// The smallest box around the pixels of the given colours, below the rows
// where the source text is printed.
PixelBox box_of(const Pixels& pixels, int first_colour, int last_colour, int from_y = 8) {
    PixelBox box;
    for (int y = from_y; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const int c = pixels[y * kScreenWidth + x];
            if (c >= first_colour && c <= last_colour) {
                box.add(x, y);
            }
        }
    }
    return box;
}

// The labels and pixels as they stood at the first frame the act showed.
struct FirstFrame {
    std::optional<std::vector<Label>> labels;
    Pixels pixels{};
    DacTable dac{};
};

TEST(Labels, TheTitlesScansLabelTheirFieldsWithBoxesAroundTheirPixels) {
    FirstFrame first;
    TestMachine t(
        {}, test::kNoon_s, std::make_unique<RecordingFrontEnd>([&](const Display& d) {
            if (!first.labels && d.mode() == DisplayMode::graphics && !d.labels().empty()) {
                first.labels = d.labels();
                first.pixels = d.pixels();
            }
        }));
    ShowState state;
    run_title(t.m, state);
    ASSERT_TRUE(first.labels);
    EXPECT_EQ(words_of(*first.labels),
              (std::vector<std::string>{"MossKite", "presents", "Thornwhistle"}));
    const Label& group = *find_label(*first.labels, "MossKite");
    const Label& presents = *find_label(*first.labels, "presents");
    const Label& title = *find_label(*first.labels, "Thornwhistle");
    // The blocks' rows are 25-32 over a line of 16 (which the source text
    // shares, above y 8).
    PixelBox blocks = box_of(first.pixels, 25, 32);
    blocks.add(box_of(first.pixels, 16, 16));
    EXPECT_EQ(group.box, blocks);
    EXPECT_EQ(presents.box, box_of(first.pixels, 6, 6));
    EXPECT_EQ(title.box, box_of(first.pixels, 40, 44));
    // Each box lies inside its field's picture.
    const auto inside = [](const PixelBox& box, const PixelBox& field) {
        return box.left >= field.left && box.right <= field.right && box.top >= field.top &&
               box.bottom <= field.bottom;
    };
    EXPECT_TRUE(inside(group.box, PixelBox{30, 20, 285, 51}));
    EXPECT_TRUE(inside(presents.box, PixelBox{128, 79, 191, 88}));
    EXPECT_TRUE(inside(title.box, PixelBox{16, 120, 303, 127}));
    // "MossKite" has no descender, so its glyphs' row 7 (colour 32) is empty.
    for (int c = 25; c <= 31; ++c) {
        EXPECT_TRUE(has_colour(group, c)) << c;
    }
    EXPECT_FALSE(has_colour(group, 32));
    EXPECT_TRUE(has_colour(group, 16));
    EXPECT_EQ(presents.colours.size(), 1u);
    EXPECT_TRUE(has_colour(presents, 6));
    for (int c = 40; c <= 44; ++c) {
        EXPECT_TRUE(has_colour(title, c)) << c;
    }
    EXPECT_EQ(title.colours.size(), 5u);
    // The fade and the clear below the group name leave only its label.
    EXPECT_EQ(words_of(t.m.display().labels()), std::vector<std::string>{"MossKite"});
}

TEST(Labels, TheCreditsLabelTheirTitleLabelsAndNamesAsTheyComeAndGo) {
    TestMachine t;
    const ShowState state = sample_state();
    t.m.set_graphics_mode();
    run_credits(t.m, state);
    const std::vector<Label>& labels = t.m.display().labels();
    EXPECT_EQ(words_of(labels),
              (std::vector<std::string>{"MossKite Thornwhistle credits:", "Texts:", "Dorn"}));
    const Pixels& p = t.m.display().pixels();
    // The three layers pasted one pixel apart grow one label.
    const Label& title = *find_label(labels, "MossKite Thornwhistle credits:");
    EXPECT_EQ(title.box, (PixelBox{40, 15, 281, 24}));
    for (const int c : {40, 42, 44, 46}) {
        EXPECT_TRUE(has_colour(title, c)) << c;
    }
    const Label& label = *find_label(labels, "Texts:");
    EXPECT_EQ(label.box, box_of(p, 48, 52));
    const Label& name = *find_label(labels, "Dorn");
    EXPECT_EQ(name.box, box_of(p, 9, 9));
    EXPECT_EQ(name.colours.size(), 1u);
    // Every page's words, each once, in the order they appeared.
    std::vector<std::string> told;
    for (const TextEvent& e : t.m.text_history()) {
        told.push_back(e.text());
    }
    EXPECT_EQ(told, (std::vector<std::string>{"MossKite Thornwhistle credits:", "Code:", "Vux",
                                              "Texts:", "Pendrix", "Vux", "Kelbo", "Dorn"}));
}

TEST(Labels, TheFinalesLinesAreLabelledInTheDarkAndSeenOnceTheFadeShowsThem) {
    // Show time and DAC of every frame, to find the first that shows the
    // lines' greys.
    std::vector<std::pair<double, DacTable>> frames;
    std::vector<Label> labels;  // as the last frame of the graphics screen had them
    Pixels p{};
    Machine* machine = nullptr;
    TestMachine t({}, test::kNoon_s, std::make_unique<RecordingFrontEnd>([&](const Display& d) {
                      if (machine != nullptr && d.mode() == DisplayMode::graphics) {
                          frames.emplace_back(machine->show_time_s(), d.dac());
                          labels = d.labels();
                          p = d.pixels();
                      }
                  }));
    machine = &t.m;
    const ShowState state = sample_state();
    t.m.set_graphics_mode();
    expect_end([&] { run_finale(t.m, state); });
    ASSERT_EQ(words_of(labels),
              (std::vector<std::string>{"It's over now.", "We hope you enjoyed."}));
    PixelBox first;
    PixelBox second;
    // The blocks of the two lines, above the printed lines at the bottom.
    for (int y = 16; y < 160; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const int c = p[y * kScreenWidth + x];
            if (c >= 23 && c <= 31) {
                (y < 80 ? first : second).add(x, y);
            }
        }
    }
    EXPECT_EQ(labels[0].box, first);
    EXPECT_EQ(labels[1].box, second);
    EXPECT_EQ(first.top, 50);
    EXPECT_EQ(second.top, 100);
    EXPECT_EQ(second.left, 0);

    const auto grey_shows = [](const DacTable& dac) {
        for (int c = 23; c <= 31; ++c) {
            if (colour_shows(dac, c)) {
                return true;
            }
        }
        return false;
    };
    const auto shown = std::find_if(frames.begin(), frames.end(),
                                    [&](const auto& f) { return grey_shows(f.second); });
    ASSERT_NE(shown, frames.end());
    ASSERT_NE(shown, frames.begin());  // the blackout's frames come first
    const auto& history = t.m.text_history();
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[0].text(), "It's over now.");
    EXPECT_EQ(history[1].text(), "We hope you enjoyed.");
    EXPECT_EQ(history[2].text(), "The secret password is: / PoNdLiLyHeRoNwAtErFoX");
    EXPECT_EQ(history[3].text(), "Press almost any key to quit");
    EXPECT_EQ(history[0].start_s, shown->first);
    EXPECT_EQ(history[1].start_s, shown->first);
    EXPECT_LT(history[0].start_s, history[2].start_s);
    EXPECT_LT(history[2].start_s, history[3].start_s);
}

}  // namespace
}  // namespace tw
