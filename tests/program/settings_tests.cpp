/*
 * Checks how the access phrase and the finale password reach the show's state, and what the title
 * then makes of the phrase. apply_settings takes both as optional values, stores what it accepts,
 * and gives back one warning for each value it refuses, with the default standing in its place.
 * run_title later compares the machine's command line with the stored phrase and sets the access
 * flag, so the settings have to be applied before it runs.
 */
#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "program/settings.h"
#include "show/show_state.h"
#include "show/title.h"

namespace tw {
namespace {

TEST(Settings, ValuesAndWhatIsRefused) {
    struct Case {
        const char* name;
        // No value means the setting is absent, which gives the default without a warning. An
        // empty value is a different case: it is refused for the phrase but accepted as a
        // password.
        std::optional<std::string_view> phrase;
        std::optional<std::string_view> password;
        std::string want_phrase;
        std::string want_password;
        std::vector<std::string> warnings;  // each the start of one warning's setting
    };
    // The cases hold only views of these two strings, so they must be declared first and outlive
    // the table. They stand on either side of the password's limit of 40 characters.
    const std::string forty(40, 'x');
    const std::string forty_one(41, 'x');
    // The phrase stays in UTF-8 and only its ASCII letters are upper-cased, so the bytes of the ç
    // come through unchanged. The password keeps its case and is turned into code page 437, one
    // byte for each character: é becomes 0x82, ½ 0xAB and the heart 0x03. Its length is counted
    // after that, which is why forty é in eighty bytes still fit. The heart's code is below 0x20
    // and is accepted, while a typed tab is refused.
    const Case cases[] = {
        {"none set", std::nullopt, std::nullopt, kDefaultAccessPhrase, kDefaultFinalePassword, {}},
        {"phrase upper-cased as the tail is",
         "open sesame, ça va",
         std::nullopt,
         "OPEN SESAME, \xC3\xA7"
         "A VA",
         kDefaultFinalePassword,
         {}},
        {"empty phrase refused",
         "",
         std::nullopt,
         kDefaultAccessPhrase,
         kDefaultFinalePassword,
         {"THORNWHISTLE_ACCESS_PHRASE is empty"}},
        {"password in code page 437",
         std::nullopt,
         "Caf\xC3\xA9 \xC2\xBD \xE2\x99\xA5",
         kDefaultAccessPhrase,
         "Caf\x82 \xAB \x03",
         {}},
        {"password kept in its case", std::nullopt, "MiXeD", kDefaultAccessPhrase, "MiXeD", {}},
        {"empty password", std::nullopt, "", kDefaultAccessPhrase, "", {}},
        {"forty characters fit", std::nullopt, forty, kDefaultAccessPhrase, forty, {}},
        {"forty-one do not",
         std::nullopt,
         forty_one,
         kDefaultAccessPhrase,
         kDefaultFinalePassword,
         {"THORNWHISTLE_FINALE_PASSWORD is 41 characters long"}},
        {"forty code page 437 characters from eighty bytes",
         std::nullopt,
         std::string_view("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                          "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                          "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                          "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                          "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
         kDefaultAccessPhrase,
         std::string(40, '\x82'),
         {}},
        {"no code page 437 form",
         std::nullopt,
         "5 \xE2\x82\xAC",
         kDefaultAccessPhrase,
         kDefaultFinalePassword,
         {"THORNWHISTLE_FINALE_PASSWORD holds U+20AC"}},
        {"control character",
         std::nullopt,
         "a\tb",
         kDefaultAccessPhrase,
         kDefaultFinalePassword,
         {"THORNWHISTLE_FINALE_PASSWORD holds U+0009"}},
        {"not UTF-8",
         std::nullopt,
         "caf\xE9",
         kDefaultAccessPhrase,
         kDefaultFinalePassword,
         {"THORNWHISTLE_FINALE_PASSWORD is not valid UTF-8"}},
        {"both refused, one warning each",
         "",
         forty_one,
         kDefaultAccessPhrase,
         kDefaultFinalePassword,
         {"THORNWHISTLE_ACCESS_PHRASE is empty", "THORNWHISTLE_FINALE_PASSWORD is 41"}},
    };
    for (const Case& c : cases) {
        // A fresh state for each case keeps an accepted value from showing up in the next one,
        // where a default may be expected.
        ShowState state;
        const std::vector<std::string> warnings = apply_settings(state, c.phrase, c.password);
        EXPECT_EQ(state.access_phrase, c.want_phrase) << c.name;
        EXPECT_EQ(state.finale_password, c.want_password) << c.name;
        // The counts must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << c.name;
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_EQ(warnings[i].rfind(c.warnings[i], 0), 0u) << c.name << ": " << warnings[i];
        }
    }
}

// The phrase as a setting: upper-cased like the tail, so that any case of it
// matches; an empty one is refused and arms nothing for a run without words.
TEST(Settings, TheAccessPhraseArmsTheTitlesFlag) {
    struct Case {
        std::string setting;
        std::string line;
        int flag;
    };
    // The third case shows that a phrase of one's own replaces the default, whose words then no
    // longer set the flag. With an empty setting the default stays in force: an empty line does
    // not match it, and "seven owls dance at noon" does, in any case of letters.
    const Case cases[] = {
        {"open sesame", "Open Sesame", 1},
        {"Open Sesame", "OPEN SESAME", 1},
        {"open sesame", "SEVEN OWLS DANCE AT NOON", 0},
        {"", "", 0},
        {"", "seven owls dance at noon", 1},
    };
    for (const Case& c : cases) {
        MachineConfig config;
        // The line goes into the config before the machine is built from it, as run_title gets
        // only the machine and the state.
        config.command_line = c.line;
        test::FramedMachine run(config);
        ShowState state;
        // An empty setting is passed on here as a value that is set but empty, not as an absent
        // one, so the last two cases go through the refusal.
        apply_settings(state, c.setting, std::nullopt);
        run_title(run.t->m, state);
        EXPECT_EQ(state.access_flag, c.flag) << "'" << c.setting << "' / '" << c.line << "'";
    }
}

}  // namespace
}  // namespace tw
