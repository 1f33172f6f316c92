// The one small interface between the machine and the host. A front end
// shows frames, turns host input into PC key texts, plays speaker samples
// and sleeps until input arrives. Host types never appear here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/display.h"
#include "platform/keys.h"

namespace tw {

struct TextEvent;

// What a front end hands back from pump().
class InputSink {
public:
    virtual ~InputSink() = default;
    // A key for the 15-key buffer (dropped when the buffer is full).
    virtual void push_key(const KeyText& key) = 0;
    // The user closed the window or otherwise asked to stop: the program ends
    // through end_program with this exit code.
    virtual void request_end(int exit_code) = 0;
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // Shows the display as it stands (graphics screen through the DAC, or the
    // text screen). Called whenever the show is about to let time pass; a
    // front end skips frames whose frame_version() it has already shown and
    // may drop frames that come faster than it can show them, but never blocks
    // for long.
    virtual void present(const Display& display) = 0;

    // Translates waiting host input into key texts for the sink. Never blocks.
    virtual void pump(InputSink& sink) = 0;

    // Sleeps until host input may be waiting or timeout_s has passed.
    virtual void wait_for_input(double timeout_s) = 0;

    // Speaker samples, 48 kHz mono, to be played from now on. Front ends
    // without sound ignore them.
    virtual void play_samples(std::span<const std::int16_t> samples) { (void)samples; }
    virtual bool has_audio() const { return false; }
    // The console's bell, for front ends without audio. Returns false when
    // there is no bell either.
    virtual bool ring_bell() { return false; }

    // The show has switched to the text screen: a front end that shows the
    // graphics screen on the alternate screen gives it up here, so that the
    // text screen ends up on the console the program came from. (The window
    // shows the text screen itself.)
    virtual void leave_graphics() {}
    // The show has switched to the graphics screen.
    virtual void enter_graphics() {}

    // The program has ended with this text on the text screen. A front end
    // that shows it in a window of its own keeps it there until a key or a
    // close, as it stays on the PC's screen; the others return at once.
    virtual void keep_text_screen(const Display& display) { (void)display; }

    // Words that have just appeared on the screen (text_events.h), for the
    // front ends that tell the show in words. Called on the show's clock,
    // also while it catches up.
    virtual void show_text(const TextEvent& event) { (void)event; }
    // Whether this front end has any use for the screen's words (show_text,
    // the display's labels). The machine follows them only while someone asks
    // for them, since reading the screen for words on every frame is much of a
    // fast run's time.
    virtual bool wants_words() const { return false; }

    // True when there is a user who could press a key (not headless).
    virtual bool has_keyboard() const { return false; }
    // The show waits for a key (true) or no longer (false): a front end
    // without keys of its own (a touch screen) may offer one for the while.
    virtual void set_waiting_for_key(bool waiting) { (void)waiting; }

    // A note (how long the show lasts, how to leave it) that a front end
    // whose screen hides the console shows there for the show's first
    // seconds.
    virtual void show_start_note(const std::string& note) { (void)note; }

    // Notes for stderr once the program has ended (no audio device, ...).
    virtual std::string end_note() const { return {}; }
};

}  // namespace tw
