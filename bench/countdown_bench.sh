#!/bin/sh
# The hour, two ways.
# 1. Fast: title and hour headless on the virtual clock. Target: under 3 s.
# 2. Real time in a window under Xvfb: CPU seconds per wall second of the
#    countdown over 20 s, once the title is over. Target: at most 0.01.
build=${1:-build}
bin=$(realpath "$build/thornwhistle")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

for i in 1 2 3; do
    /usr/bin/time -f "%e %U %S" -o "$dir/t" "$bin" --video=none --fast --start-time=12:00:00 \
        >/dev/null 2>&1
    read wall user sys <"$dir/t"
    echo "countdown_bench: fast title and hour, run $i: ${wall}s wall (${user}s user, ${sys}s sys)"
done

if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "countdown_bench: xvfb-run not found; skipping the window measurement"
    exit 0
fi
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin" --video=window --mute >/dev/null 2>&1 &
runner=$!
sleep 3
pid=$(pgrep -n -f "$bin --video=window --mute")
if [ -z "$pid" ]; then
    echo "countdown_bench: the window did not start"
    exit 0
fi
sleep 17  # the title lasts about 17 s
a=$(cpu_ticks "$pid")
sleep 20
b=$(cpu_ticks "$pid")
kill -TERM "$pid" 2>/dev/null
wait "$runner" 2>/dev/null
hz=$(getconf CLK_TCK)
echo "countdown_bench: real-time countdown in a window: $(echo "$a $b $hz" | awk '{printf "%.4f", ($2 - $1) / $3 / 20}') CPU s per wall s over 20 s"
