// A recording of the show to a video or sound file: an output beside the
// front end. The recording output (recording_output.h) hands it every
// picture the machine shows and every speaker sample it plays, on the
// show's clock; the acts never know. The encoder behind it lives in a
// module of its own (host types never appear here).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "frontends/picture_geometry.h"
#include "platform/display.h"
#include "platform/errors.h"
#include "record/record_format.h"

namespace tw {

inline constexpr PixelSize kDefaultRecordSize{1280, 960};
inline constexpr PixelSize kLargestRecordSize{7680, 4320};  // 8K
// What streaming services ask for.
inline constexpr double kDefaultKeyframe_s = 2.0;
inline constexpr int kMostFramesPerSecond = 240;

struct RecordOptions {
    std::string path;
    const RecordFormat* format = nullptr;    // a row of record_formats()
    PixelSize size_px = kDefaultRecordSize;  // the picture 4:3 inside it, bars around
    double from_s = 0;                       // show time at which the recording starts
    std::optional<double> to_s;              // and ends; none: at the end of the show
    // Frames per second, each the picture standing then; 0: one where the
    // picture changed. Where the format has no choice, its own.
    int frames_per_s = 0;
    // A key frame at least this often, in show time: where a cut or a seek
    // can start.
    double keyframe_s = kDefaultKeyframe_s;
    bool crt = false;                        // drawn with the CRT look (crt_look.h)
};

// The file cannot be written (the message names it and says why): an
// output that fails, which ends the run as any other does.
class RecordError : public OutputError {
public:
    using OutputError::OutputError;
};

class Recorder {
public:
    virtual ~Recorder() = default;
    // The display as the show is about to let time pass at show time time_s.
    // The picture shown during a tick is the last one handed in at it.
    virtual void picture(const Display& display, double time_s) = 0;
    // Speaker samples, 48 kHz mono, that start at show time start_s.
    virtual void sound(double start_s, std::span<const std::int16_t> samples) = 0;
    // The show ended at end_s: the rest is written and the file put under
    // its name. Without it, the destructor leaves no file behind.
    virtual void finish(double end_s) = 0;
    // Show time recorded so far, from the start of the recording.
    virtual double recorded_s() const = 0;
};

// The recorder from the module next to the executable (or in the installed
// library directory), so that a run without a recording never maps the
// encoder's libraries. Throws RecordError when the file or the module
// cannot be opened.
std::unique_ptr<Recorder> open_loadable_recorder(const RecordOptions& options);

// The same, linked in (the recorder library: the module and the tests).
std::unique_ptr<Recorder> open_linked_recorder(const RecordOptions& options);

}  // namespace tw
