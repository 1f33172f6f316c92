// Which of an MP4 file's tracks a player shows on opening. FFmpeg's MP4
// writer marks the first track of each kind enabled when none is asked to
// be, and offers no way to leave a kind with none; its reader, and players
// after it, take an enabled text track as one to show at once. The show's
// words are there for whoever turns them on, as in our Matroska files, so
// the text tracks' "enabled" flag is cleared in the written file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tw {

class OutputFile;

// Clears the enabled flag in the track header of every text track of
// `moov` (one whole moov box, its header included): how many it cleared.
// Boxes that do not fit where they stand are left as they are.
int disable_text_tracks(std::span<std::uint8_t> moov);

// The same in a finished, seekable MP4 file: its moov is found among the
// top-level boxes and rewritten in place. False when reading or writing it
// failed (file.error() says why); a file without a moov is left alone.
bool disable_text_tracks(OutputFile& file);

// The same for an MP4 file written as a stream (in fragments, to a pipe),
// where nothing can be rewritten: its moov comes once, near the start, so
// the bytes before its end are held back, the moov cleared, and then all
// of it is sent on; what follows passes as it comes.
class StreamedTextTracks {
public:
    // What to write on now of the stream so far: nothing while the moov is
    // still to come, then the bytes held with it cleared, then `bytes`
    // themselves. The span lasts until the next call.
    std::span<const std::uint8_t> pass(std::span<const std::uint8_t> bytes);
    // At the stream's end, what is still held (a stream without a whole
    // moov goes on as it came).
    std::span<const std::uint8_t> rest();

private:
    // Held at most this much waiting for the moov: FFmpeg writes an empty
    // one, of a few hundred bytes, before the first fragment.
    static constexpr std::size_t kMostHeld = 1 << 24;
    std::vector<std::uint8_t> held_;
    std::size_t next_box_ = 0;  // the offset in held_ of the next top-level box
    bool passing_ = false;
};

}  // namespace tw
