#!/bin/bash
# The program's outputs from the outside: a --wav or --shot that cannot be
# written is one message and exit 1 and leaves no file under its name; a
# shot whose time never comes is one warning; closed standard streams, a
# full pipe and signals ignored at start are handled.
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
start_script_test "$1"
show=(--video=none --fast --start-time=12:00:00 --keys="20 alt+2")

# Runs the command with stderr into err.txt through a pipe (which no file
# size limit reaches) and prints its exit code.
run() {
    "$@" 2>&1 >/dev/null | cat >err.txt
    echo "${PIPESTATUS[0]}"
}
# Runs the command with at most $1 KiB of file written, as on a full disk.
limited() {
    bash -c 'trap "" XFSZ; ulimit -f "$1"; shift; exec "$@"' limited "$@"
}
# Exactly one line of stderr, holding $1, besides the note that the show
# ran out of scripted keys.
said() { grep -v "none is left to press" err.txt; }
one_line() { test "$(said | wc -l)" -eq 1 && said | grep -q "$1"; }
nothing_but() { test "$(ls -A | sort | tr '\n' ' ')" = "$1"; }

# A failed --wav: at the start, or at the first write, or when the file grows
# past what may be written (ulimit -f, as a full disk does).
out=$(run "$bin" "${show[@]}" --wav=/dev/full)
check "--wav=/dev/full exits 1" test "$out" = 1
check "... with one line saying why" one_line "cannot write /dev/full: No space left on device"
out=$(run "$bin" "${show[@]}" --wav=no/such/dir.wav)
check "--wav into a missing directory exits 1" test "$out" = 1
check "... with one line naming it" one_line "cannot write no/such/dir.wav: No such file"
out=$(run limited 64 "$bin" "${show[@]}" --wav=big.wav)
check "a --wav cut off by the file size limit exits 1" test "$out" = 1
check "... with one line saying why" one_line "cannot write big.wav: File too large"
check "... and leaves no file behind" nothing_but "err.txt "

# A whole recording is put in place complete: the header's sizes are filled.
"$bin" "${show[@]}" --wav=good.wav 2>/dev/null
check "a written WAV has its final sizes" sh -c "test \$(( \$(stat -c %s good.wav) - 44 )) -eq \
\$(od -An -tu4 -j40 -N4 good.wav | tr -d ' ') -a \$(stat -c %s good.wav) -gt 1000"
rm -f good.wav

# Shots: an unwritable one, many on a full disk, one whose time never comes.
out=$(run "$bin" "${show[@]}" --shot=1:no/such/a.png)
check "a --shot that cannot be written exits 1" test "$out" = 1
check "... with one line naming it" one_line "cannot write no/such/a.png"
out=$(run limited 0 "$bin" "${show[@]}" --shot=1:a.png --shot=2:b.png --shot=end:c.png)
check "shots on a full disk exit 1" test "$out" = 1
check "... with one line for all three" one_line "cannot write a.png: File too large (and 2 more"
check "... and leave no empty file" nothing_but "err.txt "
out=$(run "$bin" "${show[@]}" --shot=1:a.png --shot=5000:late.png --shot=7000:later.png)
check "shots whose time never comes still exit 0" test "$out" = 0
check "... with one warning" one_line "before the time of 2 shots (the first: --shot=5000:late.png)"
check "... and only the shot taken is written" nothing_but "a.png err.txt "
rm -f a.png

# Closed stdin and stdout: the program's own descriptors must not take their
# numbers, or /dev/stdout would be the signal pipe.
"$bin" "${show[@]}" --wav=/dev/stdout 2>err.txt <&- >&-
check "a run with stdin and stdout closed exits 0" test $? -eq 0
check "... with nothing to report" test -z "$(said)"

# A write blocked on a pipe that nobody reads ends with SIGTERM. The show is
# fast, so it is asleep only when blocked in that write.
mkfifo pipe
exec 3<>pipe
"$bin" "${show[@]}" --wav=/dev/stdout >pipe 2>/dev/null &
pid=$!
asleep() { [ "$(cut -d' ' -f3 /proc/$pid/stat 2>/dev/null)" = S ]; }
wait_until 5 asleep
kill -TERM $pid
end_within 2 $pid
check "SIGTERM ends a write blocked on a full pipe (exit 143)" test $rc -eq 143
exec 3<&-
rm pipe

# Signals ignored at start stay ignored: a script's background job has SIGINT
# ignored, and nohup ignores SIGHUP. SIGTERM then ends the run.
for sig in INT HUP; do
    (trap '' "$sig"; exec "$bin" --video=none --start-time=12:00:00 2>/dev/null) &
    pid=$!
    sleep 0.3
    kill -"$sig" $pid
    sleep 0.3
    check "SIG$sig ignored at start is still ignored" kill -0 $pid
    kill -TERM $pid
    wait $pid
    check "... and SIGTERM still ends the run (exit 143)" test $? -eq 143
done

# An unknown option is echoed with its control characters escaped.
"$bin" $'--x\e]0;owned\a' 2>err.txt
check "an unknown option's escapes are not echoed raw" sh -c "! grep -q \$(printf '\\033') err.txt \
&& grep -qF '\\x1B]0;owned\\x07' err.txt"
exit $fail
