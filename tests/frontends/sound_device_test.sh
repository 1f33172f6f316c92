#!/bin/bash
# The sound device lives only while there is sound, in the real program: in
# the terminal (tmux) and in the window (Xvfb), on SDL's dummy audio driver,
# the program runs on its main threads alone until Ctrl+F1 plays a tune in
# the hour; SDL's audio thread then comes, and it goes again once the tune
# is over. Threads are counted in /proc.
# Usage: bash sound_device_test.sh PATH/TO/thornwhistle   (needs tmux, xvfb)
set -u
BIN=$(realpath "$1")
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../check.sh"
for tool in tmux Xvfb; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
WORK=$(mktemp -d)
SOCKET="thornwhistle-sound-test-$$"
XVFB_PID="" WINDOW_PID=""
cleanup() {
    local status=$?
    tmux -L "$SOCKET" kill-server 2>/dev/null
    [ -n "$WINDOW_PID" ] && kill "$WINDOW_PID" 2>/dev/null
    stop_xvfb
    keep_or_remove "$WORK" $((status != 0 || fail != 0))
}
trap cleanup EXIT
export SDL_AUDIODRIVER=dummy
# The hour starts after about 17 s of title; its first 5 s take keys.
KEYS="19 ctrl+f1"

threads() { ls "/proc/$1/task" 2>/dev/null | wc -l; }

# The terminal, in tmux.
cat >"$WORK/run.sh" <<EOF
echo \$\$ > "$WORK/terminal.pid"
exec "$BIN" --video=terminal --start-time=12:00:00 --keys="$KEYS" 2>"$WORK/terminal.err"
EOF
tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 24 "sh '$WORK/run.sh'"

# The window.
start_xvfb "$WORK" || { echo "FAIL: Xvfb did not start ($(cat "$WORK/xvfb.log"))"; exit 1; }
"$BIN" --video=window --start-time=12:00:00 --keys="$KEYS" \
    >/dev/null 2>"$WORK/window.err" &
WINDOW_PID=$!

wait_until 5 test -s "$WORK/terminal.pid"
TERMINAL_PID=$(cat "$WORK/terminal.pid")
sleep 8  # well into the title, which has no sound
declare -A pid base opened closed
pid[terminal]=$TERMINAL_PID
pid[window]=$WINDOW_PID
for front_end in terminal window; do
    base[$front_end]=$(threads "${pid[$front_end]}")
    opened[$front_end]=0 closed[$front_end]=0
    check "the $front_end runs" test "${base[$front_end]}" -gt 0
done
check "the terminal has no thread but its own before the first sound" test "${base[terminal]}" = 1
# Both at once: the tune starts at 19 s, lasts 1.5 s, then a second's grace.
both_closed() {
    local front_end n
    for front_end in terminal window; do
        n=$(threads "${pid[$front_end]}")
        if [ "$n" -gt "${base[$front_end]}" ]; then
            opened[$front_end]=1
        elif [ "${opened[$front_end]}" = 1 ] && [ "$n" = "${base[$front_end]}" ]; then
            closed[$front_end]=1
        fi
    done
    [ "${closed[terminal]}${closed[window]}" = 11 ]
}
wait_until 30 both_closed
for front_end in terminal window; do
    check "the $front_end opens the device for the tune" test "${opened[$front_end]}" = 1
    check "the $front_end closes the device after the tune" test "${closed[$front_end]}" = 1
done
check "the terminal wrote no error" test ! -s "$WORK/terminal.err"
exit $fail
