#!/bin/bash
# A window show whose X server goes away, with a WAV and a recording on the
# way: a server killed ends the run with exit 1 and one line of ours, the
# outputs complete under their names; a server stopped (SIGSTOP), which never
# answers, still lets SIGTERM end the run, with 143 and no temporary file.
set -u
. "$(dirname "$(realpath "$0")")/../../check.sh"
start_script_test "$1"
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
export SDL_AUDIODRIVER=dummy
PID=""
trap 'status=$?; [ -n "$PID" ] && kill -KILL $PID 2>/dev/null; stop_xvfb; keep_or_remove "$work" $((status != 0 || fail != 0))' EXIT

# An X server of its own and the show in it, its outputs begun; sets PID.
start() {
    start_xvfb "$work" || { echo "FAIL: Xvfb did not start ($(cat xvfb.log))"; exit 1; }
    "$bin" --video=window --speed=4 --wav=out.wav --record=out.webm >/dev/null 2>err.txt &
    PID=$!
    x xdotool search --sync --name '^Thornwhistle$' >/dev/null 2>&1
    wait_until 5 sh -c "test \$(ls | grep -c '\.part$') -eq 2"
}
# Waits up to $1 seconds for the show to end; sets rc (124 when it had to
# be killed).
show_ends_within() {
    end_within "$1" "$PID"
    PID=""
}
no_part_files() { test -z "$(ls | grep '\.part$')"; }

start
check "the outputs are being written" sh -c "ls | grep -q '\.part$'"
stop_xvfb
show_ends_within 5
check "a killed X server ends the run with exit 1 (got $rc)" test "$rc" = 1
check "... saying so in one line of ours" grep -qx "thornwhistle: the connection to the X server was lost" err.txt
check "... and not in Xlib's" sh -c "! grep -q XIO err.txt"
check "... with the WAV and the recording complete" sh -c "test -s out.wav && test -s out.webm"
check "... and no temporary file left" no_part_files
rm -f out.wav out.webm

start
kill -STOP $XVFB_PID
kill -TERM $PID
show_ends_within 5
check "SIGTERM ends the run while the X server is stopped (143, got $rc)" test "$rc" = 143
check "... saying that it had to" grep -q "did not end within 2 s of SIGTERM" err.txt
check "... and no temporary file is left" no_part_files
stop_xvfb
exit $fail
