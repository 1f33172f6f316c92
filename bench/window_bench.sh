#!/bin/sh
# The window under Xvfb: CPU seconds per wall second and peak RSS over 20 s
# of the real-time title (targets: at most 0.01, under 60 MB), then
# window_bench (first frame under 150 ms, key to present within a refresh).
# Usage: sh bench/window_bench.sh [BUILD_DIR]
BUILD=$(realpath "${1:-build}")
WORK=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB_PID=$!
trap 'kill $XVFB_PID 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$WORK/display")"
export SDL_AUDIODRIVER=dummy
cd "$WORK" || exit 1

# SIGINT after 20 s ends the run through the machine (exit 130).
/usr/bin/time -f "%e %U %S %M" -o "$WORK/time" \
    timeout -s INT 20 "$BUILD/thornwhistle" --video=window >/dev/null 2>&1
# The last line: a failing exit status adds a line before it.
set -- $(tail -n 1 "$WORK/time")
wall=$1 user=$2 sys=$3 rss_kb=$4
awk -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss_kb" 'BEGIN {
    printf "window title, %.1f s: %.4f CPU s per wall s (target <= 0.01), peak RSS %.1f MB (target < 60)\n",
        w, (u + s) / w, r / 1024 }'

"$BUILD/window_bench" --benchmark_counters_tabular=true
