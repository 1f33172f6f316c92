#!/bin/bash
# The idle window in the hour, under Xvfb on the real clock: CPU seconds,
# context switches (all threads, from /proc) and recvmsg calls (strace -c)
# per wall second, over 10 s once the title is over (it lasts about 17 s);
# then the CPU of the window that keeps the quit ending's text, over 5 s.
# Usage: bash bench/window_idle_bench.sh BUILD_DIR_OR_PROGRAM
set -u
target=${1:-build}
[ -d "$target" ] && target="$target/thornwhistle"
bin=$(realpath "$target")
for tool in Xvfb strace; do
    command -v "$tool" >/dev/null || { echo "window_idle_bench: no $tool; skipped"; exit 0; }
done
work=$(mktemp -d)
xvfb=""
show=""
cleanup() {
    [ -n "$show" ] && kill "$show" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
SDL_AUDIODRIVER=dummy "$bin" --video=window --mute >/dev/null 2>&1 &
show=$!
sleep 20
switches() {
    cat /proc/"$show"/task/*/status 2>/dev/null |
        awk '/ctxt_switches/ { n += $2 } END { print n }'
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$show/stat"; }
c0=$(switches)
t0=$(cpu_ticks)
sleep 10
c1=$(switches)
t1=$(cpu_ticks)
timeout -s INT 10 strace -c -f -p "$show" -o "$work/strace" 2>/dev/null
hz=$(getconf CLK_TCK)
recvmsg=$(awk '$NF == "recvmsg" { print $4 }' "$work/strace")
errors=$(awk '$NF == "recvmsg" { print $5 }' "$work/strace")
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" \
    -v r="${recvmsg:-0}" -v e="${errors:-0}" 'BEGIN {
    printf "window_idle_bench: idle hour: %.4f CPU s per s, %.1f context switches per s, ", (t1 - t0) / hz / 10, (c1 - c0) / 10
    printf "%.1f recvmsg per s (%.1f failed)\n", r / 10, e / 10
}'
echo "window_idle_bench: system calls over 10 s (strace -c -f):"
sed -n '1,/^-.*total/p' "$work/strace" | head -20

kill "$show" 2>/dev/null
wait "$show" 2>/dev/null
SDL_AUDIODRIVER=dummy "$bin" --video=window --fast --start-time=12:00:00 --keys="60 alt+7" \
    >/dev/null 2>&1 &
show=$!
sleep 3
t0=$(cpu_ticks)
sleep 5
t1=$(cpu_ticks)
awk -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN {
    printf "window_idle_bench: quit ending kept in the window: %.4f CPU s per s\n", (t1 - t0) / hz / 5
}'
