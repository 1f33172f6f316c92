// The machine: screen, DAC, text output, drawing, keyboard buffer, clock,
// random generator, speaker, files and the run-time error report. One
// Machine holds all of the PC's state; the acts get it by reference, so a
// test can run any act on a fresh headless machine with a scripted clock.
// Its parts are written a device to a file (machine_*.cpp, files.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/errors.h"
#include "platform/frontend.h"
#include "platform/keys.h"
#include "platform/machine_config.h"
#include "platform/music.h"
#include "platform/outputs.h"
#include "platform/speaker.h"
#include "platform/text_events.h"

namespace tw {

// A number as print_text writes it: a blank or "-", the digits, one blank.
std::string number_form(double value);

// a-z turned into capitals, every other byte kept: what command_tail does to
// the command line.
std::string upper_case_like_command_tail(std::string_view text);

// How a timed wait compares clock - mark with its threshold.
enum class WaitTest { greater, at_least };

inline constexpr std::size_t kKeyBufferSize = 15;

// The message file is read whole into memory at its first read, so it may
// be no larger than this; a larger one reads as empty.
inline constexpr std::int64_t kFileSizeLimit = std::int64_t{16} << 20;

// Tells whether an open file is still the one seen before: the same inode,
// size and modification time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

class Machine : private InputSink {
public:
    // The outputs see every picture, sound and change of the screen's words
    // (while someone wants the words) on the show's clock (also the frames the front end skips
    // while the clock catches up), in the order given; they must outlive the machine.
    Machine(FrontEnd& front_end, std::unique_ptr<TimeSource> time, MachineConfig config,
            std::vector<MachineOutput*> outputs = {});
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Display& display() { return display_; }
    const Display& display() const { return display_; }
    FrontEnd& front_end() { return front_end_; }

    // Display modes and the DAC ports.
    void set_graphics_mode();
    void set_text_mode();
    void dac_write_index(int i) { display_.dac_write_index(i); }
    void dac_write_data(int v) { display_.dac_write_data(v); }
    void dac_read_index(int i) { display_.dac_read_index(i); }
    int dac_read_data() { return display_.dac_read_data(); }
    void set_palette_attribute(int entry, std::int64_t packed) {
        display_.set_palette_attribute(entry, packed);
    }

    // Text output at the cursor, in the 8x8 font on the graphics screen.
    void set_text_cursor(int row);
    void set_text_cursor(int row, int column);
    void set_text_colour(int colour);
    void print_text(std::string_view text);
    void print_text(double number);
    void print_line(std::string_view text);
    void print_line(double number);
    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    int text_colour() const { return text_colour_; }

    // Drawing. Real coordinates round to the nearest integer, halves to even;
    // pixels off the screen are skipped; colours keep their low 8 bits.
    void set_pixel(double x, double y, int colour);
    int read_pixel(double x, double y) const;
    void draw_line(double x1, double y1, double x2, double y2, int colour);
    void draw_box(double x1, double y1, double x2, double y2, int colour);
    void fill_box(double x1, double y1, double x2, double y2, int colour);
    void clear_screen();

    // Bitmaps as capture_block stores them: width x 8, height, then the bytes.
    enum class PasteAction { bit_or = 0, bit_and = 1, bit_not = 2, copy = 3, bit_xor = 4 };
    void capture_block(int x1, int y1, int x2, int y2, std::vector<std::uint16_t>& buffer);
    void paste_block(int x, int y, const std::vector<std::uint16_t>& buffer, PasteAction action);

    // Keyboard.
    KeyText poll_key();
    // Waits for a key; an extended key gives 0 and leaves its code as the
    // next character.
    std::uint8_t wait_key();
    std::size_t keys_waiting() const { return key_buffer_.size(); }

    // Clock: seconds since the midnight before the program started, moving
    // only with the 18.2 Hz timer tick. Reading it changes nothing: what
    // comes due with the time (scripted keys, the outputs' times) happens
    // where the machine lets time pass.
    float clock_seconds() const;
    // The timed wait: returns at the first tick at which clock - mark passes
    // the threshold by `test`.
    void timed_wait(float mark, float threshold_s, WaitTest test);
    // Seconds of show time since the machine started (exact, for pacing).
    double show_time_s() const;
    std::int64_t ticks() { return time_->now_ticks(); }

    // The PC's random generator.
    float random_unit();
    void seed_random(double x);
    // Moves the generator on as `count` calls of random_unit would.
    void skip_random(std::int64_t count);

    // Speaker.
    void play_music(std::string_view text);
    // Tells whoever follows the screen's words what is seen now that no
    // text says ("a box sweeps along the bottom"); the sounds tell
    // themselves, and so does a flash of the background.
    void describe(std::string words);
    void beep();

    // The message file, file number 1, read only. Only a regular file is
    // opened; anything else of that name is skipped with a warning.
    // With a message image in the configuration, every open gives that
    // image instead and looks for no file.
    void open_message_file(const std::string& name);
    bool message_file_open() const { return file_fd_ >= 0 || file_in_memory_; }
    // The name warnings give the message file: the configuration's, or
    // `name` as opened.
    std::string message_file_name(const std::string& name) const {
        return config_.message_name.empty() ? name : config_.message_name;
    }
    std::int32_t file_length();
    // The whole size, beyond the 2 GiB that file_length can tell.
    std::int64_t file_size() const { return file_identity_.size; }
    const FileIdentity& file_identity() const { return file_identity_; }
    void seek_file(std::int32_t position);
    // The first read takes the whole file into memory (up to kFileSizeLimit
    // bytes); every read after that is served from there.
    std::string read_bytes(int count);
    void close_files();
    // A file whose identity load_message found without a record in reach.
    void remember_file_without_marker(const FileIdentity& file) { file_without_marker_ = file; }
    bool known_without_marker(const FileIdentity& file) const {
        return file_without_marker_ == file;
    }

    // Ends the program, as the next input pump would, when a signal has come;
    // long computations call it now and then.
    void check_signals();

    // The command line after the program name, leading blanks dropped, a-z
    // turned into capitals.
    std::string command_tail() const;

    // Ends the program (exit code 0): files closed, sound stopped, display
    // mode of the start restored. Throws ProgramEnd.
    [[noreturn]] void end_program();
    // The run-time error report, a key awaited, then the end with exit code 1.
    [[noreturn]] void report_error(const RunTimeError& error);

    // A warning for stderr at the end of the run, kept once per text...
    void warn_once(const std::string& text);
    // ...or once per kind, for a text that holds a figure that may differ
    // from one time to the next: the first such text is the one kept.
    void warn_once(const std::string& kind, const std::string& text);
    const std::vector<std::string>& warnings() const { return warnings_; }

    // Before a joined clock's start (--began-at in the future): the screen
    // as it stands (black) until the show begins; window close and signals
    // still end the program.
    void wait_for_start();

    // Tells the outputs that the run is over, and keeps their warnings; main
    // calls it once the show has ended, before the display is torn down.
    void finish_run();
    // Every text event of the run so far, in the order they began; those
    // still standing have no end yet. None while no one wants the words
    // (MachineConfig::follow_words_always).
    const std::vector<TextEvent>& text_history() const { return text_history_; }

    // What the outputs could not write, one line each, for stderr: the run
    // then ends with exit code 1.
    std::vector<std::string> output_failures() const;

private:
    void push_key(const KeyText& key) override;
    void request_end(int exit_code) override;

    void put_char(std::uint8_t ch);
    void newline();
    void print_item(std::string_view text);
    int text_columns() const;
    // Lets time run to the given tick: presents, sleeps and takes in the
    // time (time_passes) on the way.
    void advance_to(std::int64_t tick);
    // The same, but stopping early when a key arrives.
    void run_until_key_or(std::int64_t tick);
    // What happens whenever the machine has let time pass (a wait, a key
    // poll): host input is read, then the clock's new time is reached.
    void time_passes();
    // The show's clock has reached now: the scripted keys that have come due
    // are typed and the outputs are told the time.
    void reach_now();
    // The frame to the front end, unless the clock is catching up, and to
    // the outputs.
    void present();
    void pump_input();
    // Hands something to every output; one that fails is dropped and ends
    // the program.
    template <typename Call>
    void to_outputs(Call call);
    // An output that cannot go on ends the program (exit code 1).
    [[noreturn]] void output_failed(const OutputError& error);
    std::int64_t first_tick_where(float mark, float threshold_s, WaitTest test);
    void wait_until_show_time(double time_s);
    void start_sound(std::span<const Tone> tones);
    // The show waits for a key (since tick wait_start) and none will come.
    [[noreturn]] void end_without_keys(std::int64_t wait_start);
    // What every way out does before it throws: files closed, the outputs
    // shown the screen the program leaves, sound cut, the display mode of
    // the start restored.
    void shut_down();

    FrontEnd& front_end_;
    std::vector<MachineOutput*> outputs_;
    std::unique_ptr<TimeSource> time_;
    MachineConfig config_;
    Display display_;
    DisplayMode start_mode_ = DisplayMode::text;

    int cursor_row_ = 1;
    int cursor_column_ = 1;
    int text_colour_ = 15;

    std::deque<KeyText> key_buffer_;
    std::string pending_extended_;  // the code wait_key hands out next
    std::size_t next_scripted_key_ = 0;
    std::int64_t start_tick_ = 0;
    std::int64_t last_poll_tick_ = -1;
    std::optional<int> end_requested_;

    std::uint32_t random_state_ = 327680;

    MusicState music_state_;
    SpeakerSynth synth_;
    double sound_end_s_ = 0;  // show time at which the queued sound ends

    void read_whole_file();

    // Bitmaps captured with printed text in them, by a fingerprint of their
    // bytes, so that pasting one labels the picture with those words.
    struct CapturedWords {
        std::uint64_t fingerprint = 0;
        std::string words;
    };
    void remember_captured_words(const std::vector<std::uint16_t>& buffer, std::size_t bytes,
                                 std::string words);
    // Begins the label of a bitmap captured with words; false for any other.
    bool begin_paste_label(const std::vector<std::uint16_t>& buffer, std::size_t bytes);
    std::vector<CapturedWords> captured_words_;

    // Follows the words on the display into the text events; the front end
    // hears of every event that begins.
    void observe_text(double time_s);
    // Someone wants the words: the front end, an output or the configuration.
    bool follows_words_ = true;
    TextEvents text_events_;
    std::vector<TextEvent> text_history_;
    // The clock has been catching up since the front end was last told.
    bool front_end_behind_ = false;

    int file_fd_ = -1;             // the message file, -1 while closed
    bool file_in_memory_ = false;  // the configuration's image is open
    std::int64_t file_pos_ = 0;    // where the next read starts, from 0
    FileIdentity file_identity_;
    std::optional<std::string> file_bytes_;  // its contents, once read
    std::optional<FileIdentity> file_without_marker_;

    std::vector<std::string> warnings_;
    std::vector<std::string> warning_kinds_;  // one for each of warnings_
};

template <typename Call>
inline void Machine::to_outputs(Call call) {
    // A failed output leaves the list and the run ends (output_failed never
    // returns), so the loop goes no further over the changed list.
    for (MachineOutput* output : outputs_) {
        try {
            call(*output);
        } catch (const OutputError& e) {
            std::erase(outputs_, output);
            output_failed(e);
        }
    }
}

}  // namespace tw
