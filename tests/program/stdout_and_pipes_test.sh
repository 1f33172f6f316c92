#!/bin/bash
# What reaches stdout counts only once it is there: a full disk under the
# text show, the quit ending's text, --help and --version is one line and
# exit 1. A reader that leaves (stdout to `head`, an output FIFO) ends the
# run as SIGPIPE does, leaving no temporary file; a FIFO output says so. A
# FIFO opened with no reader gives way to SIGTERM; an MP4 file goes to a
# FIFO in fragments; --speed outside what the clock keeps is refused.
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
start_script_test "$1"
show=(--fast --start-time=12:00:00 --mute)
said_once() { test "$(grep -c "$1" err.txt)" -eq 1 && test "$(grep -vc "none is left" err.txt)" -eq 1; }
no_part_files() { test -z "$(ls -A | grep '\.part$')"; }

timeout 120 "$bin" --video=text "${show[@]}" >/dev/full 2>err.txt
check "the text show to a full disk exits 1" test $? = 1
check "... with one line" said_once "cannot write the show's words to stdout: No space left on device"
timeout 60 "$bin" --video=none "${show[@]}" --keys="30 alt+7" >/dev/full 2>err.txt
check "the quit ending's text to a full disk exits 1" test $? = 1
check "... with one line" said_once "cannot write to stdout: No space left on device"
for option in --help --version; do
    timeout 10 "$bin" $option >/dev/full 2>err.txt
    check "$option to a full disk exits 1" test $? = 1
    check "... with one line" said_once "cannot write to stdout: No space left on device"
done

# stdout to a reader that leaves after one line.
timeout 120 "$bin" --video=text "${show[@]}" --wav=t.wav --captions=t.vtt 2>err.txt | head -1 >/dev/null
check "the text show into head ends by SIGPIPE" test "${PIPESTATUS[0]}" = 141
check "... quietly" test ! -s err.txt
check "... leaving no temporary file" no_part_files
rm -f t.wav t.vtt

# A FIFO output whose reader leaves.
mkfifo f.wav
timeout 60 "$bin" --video=none "${show[@]}" --wav=f.wav 2>err.txt &
pid=$!
timeout 20 head -c 1000 f.wav >/dev/null
end_within 60 $pid
check "a --wav FIFO whose reader left ends by SIGPIPE" test "$rc" = 141
check "... saying so" said_once "cannot write f.wav: its reader has gone (Broken pipe)"
rm -f f.wav

# A FIFO nobody opens: SIGTERM ends the wait, as the signal.
mkfifo c.vtt
"$bin" --video=none "${show[@]}" --captions=c.vtt 2>err.txt &
pid=$!
sleep 0.5
kill -TERM $pid
end_within 10 $pid
check "a captions FIFO with no reader gives way to SIGTERM" test "$rc" = 143
check "... quietly" test ! -s err.txt
rm -f c.vtt

# MP4 to a FIFO: fragmented, and whole to its reader.
if "$bin" --help | grep -q '\.mp4'; then
    mkfifo m.mp4
    timeout 120 "$bin" --video=none "${show[@]}" --record=m.mp4 --record-to=12 2>err.txt &
    pid=$!
    timeout 120 cat m.mp4 >got.mp4
    end_within 60 $pid
    check "an MP4 recording to a FIFO exits 0" test "$rc" = 0
    if command -v ffprobe >/dev/null; then
        duration=$(timeout 30 ffprobe -v error -show_entries format=duration -of csv=p=0 got.mp4)
        check "... and what came through plays for 12 s ($duration)" \
            awk -v d="$duration" 'BEGIN { exit !(d > 11.5 && d < 12.5) }'
        # As in an MP4 file, its words are there to be turned on.
        defaults=$(timeout 30 ffprobe -v error -show_entries stream=codec_type:stream_disposition=default \
            -of csv=p=0 got.mp4 | tr '\n' ' ')
        check "... its picture and sound default, its subtitles not ($defaults)" \
            test "$defaults" = "video,1 audio,1 subtitle,0 "
        timeout 30 ffmpeg -v error -i got.mp4 -map 0:s -f srt - >got.srt 2>/dev/null
        check "... its subtitles still read ($(grep -c -- '-->' got.srt) cues)" \
            test "$(grep -c -- '-->' got.srt)" -gt 0
    fi
    rm -f m.mp4 got.mp4 got.srt
fi

for speed in 1e-300 0.0001 5000; do
    timeout 10 "$bin" --video=none --speed=$speed 2>err.txt
    check "--speed=$speed is a usage error" test $? = 2
    check "... naming the range" said_once "expected a number from 0.001 to 1000"
done
exit $fail
