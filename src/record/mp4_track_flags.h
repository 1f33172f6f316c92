// Which of an MP4 file's tracks a player shows on opening. FFmpeg's MP4
// writer marks the first track of each kind enabled when none is asked to
// be, and offers no way to leave a kind with none; its reader, and players
// after it, take an enabled text track as one to show at once. The show's
// words are there for whoever turns them on, as in our Matroska files, so
// the text tracks' "enabled" flag is cleared in the written file.
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace tw
