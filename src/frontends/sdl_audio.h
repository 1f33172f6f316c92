// Speaker samples out through SDL audio: 48 kHz mono, queued as they come.
// Used by the window and the terminal front ends alike; host types stay in
// the .cpp.
//
// The device lives only while there is sound: it opens with the first
// samples and closes, with SDL's audio subsystem, once its queue has been
// empty for a short grace. An open device costs a thread that wakes for
// every buffer (with some drivers a whole core), and the subsystem alone
// keeps a thread that looks for new devices; most of the hour is silent.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <thread>

namespace tw {

class SdlAudio {
public:
    using Clock = std::chrono::steady_clock;
    // Long enough that the notes of one tune and a key pressed again soon
    // find the device still open, and far longer than the buffers still
    // playing when the queue reads empty.
    static constexpr Clock::duration kCloseGrace = std::chrono::seconds(1);

    SdlAudio(int volume_percent, bool mute) : volume_percent_(volume_percent), mute_(mute) {}
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the default output device, unless one is open, sound is muted or
    // at volume 0 (the samples come with the volume already applied, so 0
    // would only play silence), or opening failed before (there is no device
    // to wait for). Returns whether a device is open.
    bool open();
    // Plays the samples after those already queued. Nothing without a device.
    void queue(std::span<const std::int16_t> samples);
    // Closes the device once its queue has been empty for kCloseGrace.
    // Called now and then (every tick) with the time it is.
    void tend(Clock::time_point now);
    // Drops whatever has not been played yet.
    void stop();
    // Waits until a device closed by tend() is gone, with SDL's audio. SDL
    // lets a closing device play out two buffers and joins its threads,
    // about 0.1 s of sleep, so tend() closes it on a thread of its own;
    // the front end calls this before it shuts SDL down.
    void wait_closed();
    bool has_device() const { return device_ != 0; }
    // Bytes queued and not yet taken by the device.
    std::uint32_t queued_bytes() const;
    // A device was wanted and none could be opened.
    bool failed() const { return failed_; }
    // The open device went away during the show (its sound server ended,
    // its card was unplugged); failed() holds from then on too.
    bool lost() const { return lost_; }
    // How often a device was opened (for the tests).
    int times_opened() const { return times_opened_; }

private:
    void close();
    // Closes a device that SDL has stopped; whether it did.
    bool went_away();

    int volume_percent_;
    bool mute_;
    std::uint32_t device_ = 0;  // SDL_AudioDeviceID
    bool failed_ = false;
    bool lost_ = false;
    int times_opened_ = 0;
    bool drained_ = false;  // the queue was seen empty at drained_since_
    Clock::time_point drained_since_{};
    std::thread closer_;
};

// Whether a sound server (PulseAudio, or PipeWire in its place) is there to
// talk to: PULSE_SERVER names one, or its socket is in the runtime directory.
bool sound_server_running();

}  // namespace tw
