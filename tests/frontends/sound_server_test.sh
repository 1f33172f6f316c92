#!/bin/bash
# The show through a real sound server: a PulseAudio of the test's own, on a
# null sink, in a scratch HOME and runtime directory (as root or as a user
# alike). The window (Xvfb) joins a show that begins at a known moment, so
# that its keys fall at known wall-clock times; the sink's monitor is
# recorded with the time each block arrives. The tune of Ctrl+F1 must come
# at its three pitches and start within 150 ms of its key. Then the server
# is killed during a second tune, which the terminal (tmux) plays too: both
# run on, silent (a third tune finds no device), and each says so in one line
# when it ends (Ctrl+C).
# Usage: bash sound_server_test.sh PATH/TO/thornwhistle   (needs pulseaudio,
# pulseaudio-utils, xvfb, tmux)
set -u
BIN=$(realpath "$1")
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../check.sh"
for tool in pulseaudio parec pactl Xvfb tmux; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
WORK=$(mktemp -d)
PA_PID="" REC_PID="" SHOW_PID=""
SOCKET="thornwhistle-sound-server-test-$$"
cleanup() {
    local status=$?
    tmux -L "$SOCKET" kill-server 2>/dev/null
    for p in "$SHOW_PID" "$REC_PID" "$PA_PID"; do
        [ -n "$p" ] && kill -KILL "$p" 2>/dev/null
    done
    stop_xvfb
    keep_or_remove "$WORK" $((status != 0 || fail != 0))
}
trap cleanup EXIT
mkdir -m 700 "$WORK/home" "$WORK/run"
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
unset PULSE_SERVER PULSE_RUNTIME_PATH SDL_AUDIODRIVER XDG_CONFIG_HOME
export LC_ALL=C

# -n: none of the system's default modules (no real card, no autoload). The
# socket is the one clients find in the runtime directory.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=false \
    --log-target=file:"$WORK/pulseaudio.log" \
    -L "module-null-sink sink_name=tw rate=48000 channels=1" \
    -L "module-native-protocol-unix auth-anonymous=1" \
    -L "module-always-sink" 2>>"$WORK/pulseaudio.log" &
PA_PID=$!
server_up() { timeout 5 pactl info >/dev/null 2>&1; }
wait_until 15 server_up || { echo "FAIL: the sound server did not start"; exit 1; }
check "the server's socket is in the runtime directory" test -S "$WORK/run/pulse/native"

# The monitor, with the clock at each block: "SECONDS BYTES-SO-FAR" a line.
cat >"$WORK/reader.py" <<'EOF'
import os, sys, time
out = open(sys.argv[1], "wb")
log = open(sys.argv[2], "w")
total = 0
while True:
    block = os.read(0, 4800)
    if not block:
        break
    now = time.time()
    out.write(block)
    total += len(block)
    log.write("%.6f %d\n" % (now, total))
    log.flush()
EOF
(exec parec -d tw.monitor --rate=48000 --channels=1 --format=s16le --latency-msec=10 \
    2>"$WORK/parec.err" | /usr/bin/python3 "$WORK/reader.py" "$WORK/monitor.raw" \
    "$WORK/blocks.txt") &
REC_PID=$!
wait_until 10 test -s "$WORK/blocks.txt" || { echo "FAIL: the monitor gave nothing"; exit 1; }

start_xvfb "$WORK" || { echo "FAIL: Xvfb did not start ($(cat "$WORK/xvfb.log"))"; exit 1; }
# The show begins 3 s from now. The hour starts after about 17 s of title;
# its keys count only while no message stands (17-22 s, 27-32 s, 37-42 s).
BEGIN=$(($(date +%s) + 3))
KEY_S=19 LOST_KEY_S=29 KILL_S=29.6
KEYS="$KEY_S ctrl+f1; $LOST_KEY_S ctrl+f1; 31 ctrl+f1"
env --default-signal=INT "$BIN" --video=window --began-at="$BEGIN" --keys="$KEYS" --shot=34:"$WORK/after.png" \
    >/dev/null 2>"$WORK/show.err" &
SHOW_PID=$!
# The terminal plays only the tunes after the first, which is the window's.
cat >"$WORK/terminal.sh" <<EOF
echo \$\$ > "$WORK/terminal.pid"
exec "$BIN" --video=terminal --began-at="$BEGIN" --keys="$LOST_KEY_S ctrl+f1; 31 ctrl+f1" \\
    --shot=34:"$WORK/terminal_after.png" 2>"$WORK/terminal.err"
EOF
tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 24 "sh '$WORK/terminal.sh'"
wait_until 5 test -s "$WORK/terminal.pid"
TERMINAL_PID=$(cat "$WORK/terminal.pid")
# The server goes during the second tune, 0.6 s after its key.
at_wall() { /usr/bin/python3 -c "import time,sys; time.sleep(max(0, $BEGIN + $1 - time.time()))"; }
at_wall "$KILL_S"
kill -KILL "$PA_PID"
wait "$PA_PID" 2>/dev/null
PA_PID=""
wait_until 20 test -s "$WORK/after.png"
check "the show went on: its shot after the loss is there" test -s "$WORK/after.png"
check "the show runs on after the server is gone" kill -0 "$SHOW_PID"
wait_until 20 test -s "$WORK/terminal_after.png"
check "the terminal went on too: its shot after the loss is there" test -s "$WORK/terminal_after.png"
check "the terminal runs on after the server is gone" kill -0 "$TERMINAL_PID"
kill -INT "$TERMINAL_PID"
terminal_ended() { ! kill -0 "$TERMINAL_PID" 2>/dev/null; }
check "the terminal ends on Ctrl+C" wait_until 10 terminal_ended
lines=$(grep -v -c "the show begins at" "$WORK/terminal.err")
check "the terminal wrote one line on stderr (got $lines)" test "$lines" -eq 1
check "... that the sound device went away" grep -q "sound device went away" "$WORK/terminal.err"
kill -INT "$SHOW_PID"
end_within 10 "$SHOW_PID"
SHOW_PID=""
kill "$REC_PID" 2>/dev/null
wait "$REC_PID" 2>/dev/null
REC_PID=""
check "Ctrl+C ends it as ever (exit $rc, expected 130)" test "$rc" -eq 130
# Besides the line that says when the show begins.
lines=$(grep -v -c "the show begins at" "$WORK/show.err")
check "one line on stderr (got $lines)" test "$lines" -eq 1
check "the line is about the sound" grep -q -i "sound" "$WORK/show.err"

# The tune in the monitor: its onset on the wall clock, then its pitches.
analysis=$(/usr/bin/python3 - "$WORK/monitor.raw" "$WORK/blocks.txt" "$BEGIN" "$KEY_S" <<'EOF'
import struct, sys
raw = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])
rate = 48000
# The sink runs on the system's clock: sample n was captured at start + n /
# rate, and no block arrives before its last sample was captured, so the
# earliest start any block allows is the one closest to the truth.
start = min(float(t) - int(b) / 2 / rate for t, b in (l.split() for l in open(sys.argv[2])))
key = float(sys.argv[3]) + float(sys.argv[4])
first = int((key - start) * rate)
peak = max((abs(v) for v in samples[max(first, 0):first + 2 * rate]), default=0)
if first < 0 or peak < 1000:
    print("no tune peak=%d" % peak)
    sys.exit()
onset = next(i for i in range(first, len(samples)) if abs(samples[i]) > peak / 4)
def pitch(a, b):
    # Rising zero crossings, interpolated, from the first to the last.
    ups = [i + samples[i] / (samples[i] - samples[i + 1])
           for i in range(a, b) if samples[i] <= 0 < samples[i + 1]]
    return (len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 2 else 0
notes = [pitch(onset + int((0.5 * n + 0.05) * rate), onset + int((0.5 * n + 0.40) * rate))
         for n in range(3)]
print("delay_ms=%.0f %s" % ((start + onset / rate - key) * 1000,
                            " ".join("%.1f" % f for f in notes)))
EOF
)
echo "the tune: $analysis (Hz)"
read -r delay f1 f2 f3 <<<"$analysis"
delay_ms=${delay#delay_ms=}
close_to() { /usr/bin/python3 -c "import sys; sys.exit(abs($1 - $2) > $2 * 0.005)" 2>/dev/null; }
check "the tune reaches the sink" test "${delay%%=*}" = delay_ms
check "the tune starts within 150 ms of its key (${delay_ms} ms)" \
    /usr/bin/python3 -c "import sys; sys.exit(not 0 <= $delay_ms <= 150)"
check "its first note is C (1046.5 Hz, got $f1)" close_to "$f1" 1046.50
check "its second note is D (1174.66 Hz, got $f2)" close_to "$f2" 1174.66
check "its third note is E (1318.51 Hz, got $f3)" close_to "$f3" 1318.51
if [ "$fail" -ne 0 ]; then
    echo "--- show.err"; cat "$WORK/show.err"
    echo "--- terminal.err"; cat "$WORK/terminal.err"
fi
exit $fail
