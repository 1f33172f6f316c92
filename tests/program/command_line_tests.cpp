/*
 * Checks how a list of program arguments becomes the settings of a run, and which arguments are
 * refused. The tests call the local parse helper, then either read fields of the returned
 * CommandLine or expect a UsageError, whose text is often compared as well. One group covers the
 * general options and the words left for the show, another the recording options. The last
 * command-line test walks the front-end tables instead of a fixed list, so it follows rows and
 * options added there. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "frontends/frontend_table.h"
#include "program/command_line.h"
#include "program/usage_text.h"
#include "record/record_format.h"

namespace tw {
namespace {

// Takes the list by value so that a test can pass a braced list and read a field of the result in
// the same expression. A refused argument comes out as a UsageError exception, which the tests for
// bad input catch around this call.
CommandLine parse(std::vector<std::string> args) {
    return parse_command_line(args);
}

TEST(CommandLine, WordsAfterTheOptionsAreTheCommandTail) {
    // The first word that is not an option ends the options, so the second --fast stays in the
    // words. The first one was still read as a flag.
    const CommandLine cl = parse({"--fast", "seven", "owls", "--fast"});
    EXPECT_TRUE(cl.fast);
    EXPECT_EQ(cl.words, "seven owls --fast");
    // A bare "--" ends the options too and is itself dropped, which lets the words begin with
    // something that looks like an option.
    EXPECT_EQ(parse({"--", "--video=none"}).words, "--video=none");
    EXPECT_EQ(parse({}).words, "");
}

TEST(CommandLine, Options) {
    const CommandLine cl =
        parse({"--video=none", "--start-time=23:59:30.50", "--shot=5:a.png", "--shot=end:b.png",
               "--wav=o.wav", "--scale=3", "--volume=0", "--mute", "--fullscreen",
               "--keys=5 alt+2; 9.5 f7", "--terminal-graphics=sixel"});
    EXPECT_EQ(cl.front_end.video, "none");
    // The clock time becomes seconds since midnight: 23 * 3600 + 59 * 60 + 30.5 = 86370.5.
    EXPECT_DOUBLE_EQ(*cl.start_time_s, 86370.5);
    // ASSERT, not EXPECT, because the next lines index the vector and would read past its end if a
    // shot were missing.
    ASSERT_EQ(cl.shots.size(), 2u);
    EXPECT_DOUBLE_EQ(cl.shots[0].at_s, 5);
    EXPECT_EQ(cl.shots[0].path, "a.png");
    // The word "end" in place of a number sets at_end instead of giving a time in seconds.
    EXPECT_TRUE(cl.shots[1].at_end);
    EXPECT_EQ(cl.wav_path, "o.wav");
    EXPECT_EQ(cl.front_end.scale, 3);
    EXPECT_EQ(cl.front_end.volume_percent, 0);
    EXPECT_TRUE(cl.front_end.mute);
    EXPECT_TRUE(cl.front_end.fullscreen);
    EXPECT_EQ(cl.front_end.terminal_graphics, TerminalGraphicsChoice::sixel);
    EXPECT_EQ(parse({}).front_end.terminal_graphics, TerminalGraphicsChoice::automatic);
    ASSERT_EQ(cl.keys.size(), 2u);
    // The script is cut at the semicolon, and each part is a time in seconds followed by a key
    // name. A named key is stored as its extended code: 121 for alt+2, 65 for f7.
    EXPECT_EQ(cl.keys[0].key, extended_key(121));
    EXPECT_DOUBLE_EQ(cl.keys[1].at_s, 9.5);
    EXPECT_EQ(cl.keys[1].key, extended_key(65));
}

TEST(CommandLine, TheTextShowAndTheCaptions) {
    // The capital extension is deliberate input: .VTT is accepted like .vtt, and the path keeps
    // its spelling.
    const CommandLine cl = parse({"--video=text", "--captions=show.VTT"});
    EXPECT_EQ(cl.front_end.video, "text");
    EXPECT_EQ(cl.captions_path, "show.VTT");
    EXPECT_EQ(parse({"--captions=a.srt"}).captions_path, "a.srt");
    EXPECT_EQ(parse({}).captions_path, "");
}

TEST(CommandLine, BadOptionsAndValuesNameTheOption) {
    // Each row pairs the arguments with the option that the message must name. Several values sit
    // just outside a limit whose accepted side is tested in PlainNumbersAndTimesAreTaken: 0.0009
    // and 1000.5 for the speed, 1000000001 seconds for a key. In the row with --fast and --speed=2
    // each option is valid alone, and only the pair is refused.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "--bogus"},
        {{"--video=tv"}, "--video"},
        {{"--terminal-graphics=regis"}, "--terminal-graphics"},
        {{"--start-time=25:00:00"}, "--start-time"},
        {{"--start-time=12:00"}, "--start-time"},
        {{"--speed=0"}, "--speed"},
        {{"--speed=1e-300"}, "--speed"},
        {{"--speed=0.0009"}, "--speed"},
        {{"--speed=1000.5"}, "--speed"},
        {{"--fast", "--speed=2"}, "--speed"},
        {{"--keys=5"}, "--keys"},
        {{"--keys=x alt+2"}, "--keys"},
        {{"--keys=1 hyper+q"}, "--keys"},
        {{"--shot=a.png"}, "--shot"},
        {{"--shot=soon:a.png"}, "--shot"},
        {{"--volume=101"}, "--volume"},
        {{"--scale=0"}, "--scale"},
        {{"--fast=yes"}, "--fast"},
        {{"--crt=on"}, "--crt"},
        {{"--video"}, "--video"},
        {{"--captions=words.txt"}, "--captions"},
        {{"--captions"}, "--captions"},
        {{"--captions=.vt"}, "--captions"},
        // Only the plain forms: no signs, blanks, tabs or hexadecimal.
        {{"--start-time=+1:+2:+3"}, "--start-time"},
        {{"--start-time= 1: 2: 3"}, "--start-time"},
        {{"--start-time=\t1:02:03"}, "--start-time"},
        {{"--start-time=-0:00:00"}, "--start-time"},
        {{"--start-time=12:00:00.-1"}, "--start-time"},
        {{"--start-time=12:00:00.5 "}, "--start-time"},
        {{"--speed=0x10"}, "--speed"},
        {{"--speed= 2"}, "--speed"},
        {{"--speed=+2"}, "--speed"},
        {{"--speed=inf"}, "--speed"},
        {{"--volume=+5"}, "--volume"},
        // Times the show never reaches, and that would overflow the ticks.
        {{"--keys=5e17 a"}, "--keys"},
        {{"--keys=1000000001 a"}, "--keys"},
        {{"--keys=1e308 a"}, "--keys"},
        {{"--keys=0x5 a"}, "--keys"},
        {{"--shot=5e17:a.png"}, "--shot"},
        {{"--shot=nan:a.png"}, "--shot"},
        {{"--shot=-1:a.png"}, "--shot"},
    };
    for (const auto& [args, option] : cases) {
        // A parse that returns normally runs on into ADD_FAILURE, which records the failure
        // without leaving the loop, so one accepted value does not hide the rows after it.
        try {
            parse(args);
            ADD_FAILURE() << args[0] << " was accepted";
        } catch (const UsageError& e) {
            // Only the option's name is looked for, so the rest of the message can be reworded
            // without touching this table.
            EXPECT_NE(std::string(e.what()).find(option), std::string::npos) << e.what();
        }
    }
}

// What a command line comes to, as one text, to compare two spellings of it.
std::string taken(const CommandLine& cl) {
    // The bars keep neighbouring fields apart, so that two different command lines do not merge
    // into the same text. A missing start time is written as -1, which no accepted time can equal.
    // A field that is not written here is not compared, so a new option that takes a value has to
    // be added here as well as to the table of the test below.
    std::string text =
        cl.front_end.video + "|" + std::to_string(cl.speed) + "|" +
        std::to_string(cl.start_time_s.value_or(-1)) + "|" + std::to_string(cl.front_end.scale) +
        "|" + std::to_string(cl.front_end.volume_percent) + "|" +
        std::to_string(static_cast<int>(cl.front_end.terminal_graphics)) + "|" + cl.wav_path + "|" +
        cl.captions_path + "|" + cl.font_path + "|" + cl.messages_path + "|" +
        (cl.began_at ? cl.began_at->text : "") + "|" +
        (cl.record ? cl.record->path + std::to_string(cl.record->size_px.w) : "") + "|" + cl.words +
        "|" + (cl.help ? "help" : "") + (cl.version ? "version" : "");
    // The lists come last because their length varies, and each entry carries its own label, so a
    // timed shot cannot be mistaken for a wall-clock shot.
    for (const ScriptedKey& key : cl.keys) {
        text += "|key " + std::to_string(key.at_s) + " " + key.key;
    }
    for (const Shot& shot : cl.shots) {
        text += "|shot " + std::to_string(shot.at_s) + shot.path;
    }
    for (const WallShot& shot : cl.wall_shots) {
        text += "|wall shot " + std::to_string(shot.epoch_s) + shot.path;
    }
    return text;
}

TEST(CommandLine, AValueIsJoinedByAnEqualsSignOrIsTheNextArgument) {
    // Each option with a value, in both forms, followed by words of the show.
    const std::vector<std::vector<std::string>> cases = {
        {"--speed", "30"},
        {"--video", "none"},
        {"--start-time", "23:59:30"},
        {"--began-at", "2026-12-31T23:00:00Z"},
        {"--keys", "5 alt+2; 9.5 f7"},
        {"--shot", "5:a.png"},
        {"--shot", "@1798758000:a.png"},
        {"--wav", "o.wav"},
        {"--captions", "o.vtt"},
        {"--record", "o.webm", "--record-size", "640x480"},
        {"--font", "f.psf"},
        {"--messages", "m.txt"},
        {"--scale", "3"},
        {"--volume", "20"},
        {"--terminal-graphics", "sixel"},
        // A value is taken whatever it looks like.
        {"--messages", "--fast"},
        {"--wav", "-"},
    };
    for (const std::vector<std::string>& spaced : cases) {
        std::vector<std::string> joined;
        // The strings of a case are read in pairs, an option and its value, so each case needs an
        // even number of them. The --record case has four and gives two joined arguments,
        // --record=o.webm and --record-size=640x480.
        for (std::size_t i = 0; i < spaced.size(); i += 2) {
            joined.push_back(spaced[i] + "=" + spaced[i + 1]);
        }
        std::vector<std::string> with_words = spaced;
        // The words show where parsing stopped. A value that was not consumed would turn up in
        // front of "seven", and one argument too many consumed would swallow it.
        with_words.insert(with_words.end(), {"seven", "owls"});
        joined.insert(joined.end(), {"seven", "owls"});
        SCOPED_TRACE(spaced[0] + " " + spaced[1]);
        EXPECT_EQ(taken(parse(with_words)), taken(parse(joined)));
        // Checked outright as well, since the comparison above would also hold if both forms lost
        // the words in the same way.
        EXPECT_EQ(parse(with_words).words, "seven owls");
    }
    EXPECT_EQ(parse({"--messages", "--fast"}).messages_path, "--fast");
    // The --fast here was used up as the file name, so it must not act as a flag too.
    EXPECT_FALSE(parse({"--messages", "--fast"}).fast);
    EXPECT_DOUBLE_EQ(parse({"--speed", "30"}).speed, 30);
}

TEST(CommandLine, ShortFormsAndAValueMissingAtTheEnd) {
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"-V"}).version);
    EXPECT_TRUE(parse({"--version"}).version);
    // A flag takes no argument after it: that is a word of the show.
    EXPECT_EQ(parse({"--fast", "30"}).words, "30");
    // The word after a flag is not read as its value, not even "on"; it ends the options and goes
    // to the show.
    EXPECT_EQ(parse({"--mute", "on"}).words, "on");
    // The option is the last argument, so there is no next one to serve as its value. The loop
    // variable is a std::string because the expected message is built from it with +.
    for (const std::string option : {"--speed", "--video", "--keys", "--shot", "--volume"}) {
        try {
            parse({"--fast", option});
            ADD_FAILURE() << option << " without a value was accepted";
        } catch (const UsageError& e) {
            // The whole message is compared here, because it has to show both ways of giving the
            // value.
            EXPECT_EQ(std::string(e.what()),
                      option + ": needs a value (" + option + "=VALUE or " + option + " VALUE)");
        }
    }
}

TEST(CommandLine, PlainNumbersAndTimesAreTaken) {
    EXPECT_DOUBLE_EQ(parse({"--speed=1e2"}).speed, 100);
    EXPECT_DOUBLE_EQ(parse({"--speed=.5"}).speed, 0.5);
    // 0.001 and 1000 are the ends of the speed range, and both belong to it.
    EXPECT_DOUBLE_EQ(parse({"--speed=0.001"}).speed, 0.001);
    EXPECT_DOUBLE_EQ(parse({"--speed=1000"}).speed, 1000);
    EXPECT_DOUBLE_EQ(*parse({"--start-time=00:00:00"}).start_time_s, 0);
    // 9 * 3600 + 8 * 60 + 7.06 = 32887.06; leading zeros are read as decimal digits.
    EXPECT_DOUBLE_EQ(*parse({"--start-time=09:08:07.06"}).start_time_s, 32887.06);
    // A billion seconds is the last time taken, for keys and for shots, whether written with an
    // exponent or in full.
    EXPECT_DOUBLE_EQ(parse({"--keys=1e9 a"}).keys.at(0).at_s, 1e9);
    EXPECT_DOUBLE_EQ(parse({"--shot=1000000000:a.png"}).shots.at(0).at_s, 1e9);
}

// An option is echoed back with its control characters escaped, so that it
// cannot drive the terminal; other text, UTF-8 included, stays as it is.
TEST(CommandLine, EchoedTextIsMadeSafe) {
    // Some literals are split in two because a \x escape takes in every hex digit that follows:
    // "\x9b" joined to "2J" would be read as one longer escape. U+009B is valid UTF-8 but a
    // control character, so both of its bytes are escaped, while the letters of the last row pass
    // through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--x\x1b[31m", "--x\\x1B[31m"},
        {"--\x07\x7f\r\n", "--\\x07\\x7F\\x0D\\x0A"},
        {"--\xc2\x9b"
         "2J",
         "--\\xC2\\x9B2J"},              // U+009B, the 8-bit CSI
        {"--\xff\xfe", "--\\xFF\\xFE"},  // not UTF-8
        {"--gr\xc3\xbc\xc3\x9f"
         "e",
         "--gr\xc3\xbc\xc3\x9f"
         "e"},
    };
    for (const auto& [arg, shown] : cases) {
        try {
            parse({arg});
            ADD_FAILURE() << shown << " was accepted";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), "unknown option '" + shown + "' (see --help)");
        }
    }
}

TEST(CommandLine, TheLookGoesToTheFrontEndAndTheRecording) {
    EXPECT_FALSE(parse({"--fast"}).front_end.crt);
    const CommandLine window = parse({"--crt"});
    EXPECT_TRUE(window.front_end.crt);
    EXPECT_FALSE(window.record);
    // One --crt reaches both places, also when it comes after --record. Without --record there is
    // no recording to mark, as the case above shows.
    const CommandLine both = parse({"--record=x.mkv", "--crt", "--video=none"});
    EXPECT_TRUE(both.front_end.crt);
    ASSERT_TRUE(both.record);
    EXPECT_TRUE(both.record->crt);
    EXPECT_FALSE(parse({"--record=x.mkv"}).record->crt);
    // The spaces around the name make sure that --crt has an entry of its own in the help, not
    // just a mention inside another word.
    EXPECT_NE(usage_text().find("  --crt "), std::string::npos);
}

TEST(RecordOptions, FromTheCommandLine) {
    EXPECT_FALSE(parse({"--fast"}).record);
    const auto plain = parse({"--record=x.webm"}).record;
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->path, "x.webm");
    EXPECT_EQ(plain->format, record_format_for("x.webm"));
    EXPECT_EQ(plain->size_px, (PixelSize{1280, 960}));
    EXPECT_EQ(plain->from_s, 0);
    // An empty to_s means that no end was set. Writing --record-to=end gives the same empty value,
    // as checked below.
    EXPECT_FALSE(plain->to_s);

    // The size and the span come before --record on purpose: the options that belong to a
    // recording can be given in any order.
    const auto part = parse({"--record-size=640x480", "--record-to=3600.5", "--record-from=3540",
                             "--record=a.gif"})
                          .record;
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size_px, (PixelSize{640, 480}));
    EXPECT_EQ(part->from_s, 3540);
    EXPECT_EQ(part->to_s, 3600.5);
    EXPECT_FALSE(parse({"--record=a.mp4", "--record-to=end"}).record->to_s);
    // The largest size taken here; the next test refuses 7682x4320 and 7680x4322, two pixels more
    // on either side.
    EXPECT_EQ(parse({"--record=a.mp4", "--record-size=7680x4320"}).record->size_px,
              (PixelSize{7680, 4320}));
}

// The frame rate is the format's own unless asked for; key frames every 2 s.
TEST(RecordOptions, FrameRateAndKeyFrames) {
    // A frames_per_s of 0 means no fixed rate. It is what --record-fps=changes gives, and what
    // WebM and GIF have when no rate is asked for.
    struct Case {
        std::vector<std::string> args;
        int frames_per_s;
        double keyframe_s;
    };
    const Case cases[] = {
        {{"--record=a.mp4"}, 30, 2},
        {{"--record=a.mkv"}, 30, 2},
        {{"--record=a.webm"}, 0, 2},
        {{"--record=a.gif"}, 0, 2},
        {{"--record=a.webm", "--record-fps=25"}, 25, 2},
        {{"--record=a.mp4", "--record-fps=changes", "--record-keyframes=0.5"}, 0, 0.5},
        {{"--record=a.mkv", "--record-fps=240", "--record-keyframes=3600"}, 240, 3600},
        {{"--record=a.gif", "--record-fps=changes", "--record-keyframes=10"}, 0, 10},
    };
    for (const Case& c : cases) {
        const auto r = parse(c.args).record;
        ASSERT_TRUE(r) << c.args.back();
        EXPECT_EQ(r->frames_per_s, c.frames_per_s) << c.args.back();
        EXPECT_EQ(r->keyframe_s, c.keyframe_s) << c.args.back();
    }
}

TEST(RecordOptions, BadOnesAreUsageErrors) {
    // Most rows break one rule on top of an otherwise valid recording: an odd width (1281), a span
    // with no length (from 10 to 10), a rate above 240, key frames closer than the limit. GIF
    // refuses a fixed rate although it takes "changes". The rows without --record show that its
    // companion options are refused on their own.
    const std::vector<std::vector<std::string>> cases = {
        {"--record=a.avi"},
        {"--record="},
        {"--record=a.webm", "--record-size=1280"},
        {"--record=a.webm", "--record-size=1281x960"},
        {"--record=a.webm", "--record-size=8x8"},
        {"--record=a.webm", "--record-size=8000x6000"},
        {"--record=a.webm", "--record-size=7680x7680"},
        {"--record=a.webm", "--record-size=7682x4320"},
        {"--record=a.webm", "--record-size=7680x4322"},
        {"--record=a.webm", "--record-size=-640x480"},
        {"--record=a.webm", "--record-from=end"},
        {"--record=a.webm", "--record-from=-1"},
        {"--record=a.webm", "--record-to=later"},
        {"--record=a.webm", "--record-from=10", "--record-to=10"},
        {"--record-to=10"},
        {"--record=a.mp4", "--record-fps=0"},
        {"--record=a.mp4", "--record-fps=241"},
        {"--record=a.mp4", "--record-fps=29.97"},
        {"--record=a.mp4", "--record-fps=some"},
        {"--record=a.gif", "--record-fps=30"},
        {"--record=a.flac", "--record-fps=30"},
        {"--record=a.mp4", "--record-keyframes=0"},
        {"--record=a.mp4", "--record-keyframes=0.05"},
        {"--record=a.mp4", "--record-keyframes=3601"},
        {"--record=a.mp4", "--record-keyframes=often"},
        {"--record=a.wav", "--record-keyframes=2"},
        {"--record-fps=30"},
        {"--record-keyframes=2"},
    };
    for (const auto& args : cases) {
        // Only the type of the exception is checked, so the label names the last argument, usually
        // the faulty one.
        EXPECT_THROW(parse(args), UsageError) << args.back();
    }
}

// The parser takes what the rows name and refuses anything else with the
// rows' own list.
TEST(CommandLine, TakesWhatTheFrontEndRowsSay) {
    EXPECT_EQ(parse({"--video=auto"}).front_end.video, "auto");
    for (const FrontEndRow& row : front_end_rows()) {
        const std::string name(row.name);
        EXPECT_EQ(parse({"--video=" + name}).front_end.video, name);
    }
    try {
        parse({"--video=tv"});
        ADD_FAILURE() << "took --video=tv";
    } catch (const UsageError& e) {
        // The list is written out here, so a front end added to the rows needs this text changed
        // too.
        EXPECT_STREQ(e.what(), "--video: expected auto, window, terminal, text or none, got 'tv'");
    }
    for (const FrontEndOption* option : front_end_options()) {
        const std::string name(option->name);
        SCOPED_TRACE(name);
        // The kind of value decides which forms must pass. There is no default branch, so a new
        // kind would go untested until it gets a case here.
        switch (option->value) {
            case OptionValue::none:
                EXPECT_NO_THROW(parse({name}));
                EXPECT_THROW(parse({name + "=1"}), UsageError);
                break;
            case OptionValue::choice:
                for (const std::string_view choice : option->choices) {
                    EXPECT_NO_THROW(parse({name + "=" + std::string(choice)}));
                }
                EXPECT_THROW(parse({name + "=" + "nothing-like-it"}), UsageError);
                // With nothing after it, the bare name has no value to take.
                EXPECT_THROW(parse({name}), UsageError);
                break;
            case OptionValue::whole_number:
                // Both limits belong to the range, and one step beyond either is refused. With
                // limits of 1 and 8, for example, 1 and 8 pass while 0 and 9 throw.
                EXPECT_NO_THROW(parse({name + "=" + std::to_string(option->lowest)}));
                EXPECT_NO_THROW(parse({name + "=" + std::to_string(option->highest)}));
                EXPECT_THROW(parse({name + "=" + std::to_string(option->highest + 1)}), UsageError);
                EXPECT_THROW(parse({name + "=" + std::to_string(option->lowest - 1)}), UsageError);
                break;
        }
    }
}

}  // namespace
}  // namespace tw
