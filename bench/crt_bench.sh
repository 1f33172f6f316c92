#!/bin/bash
# What --crt costs in the window under Xvfb: CPU s per s of the program
# without --crt, with it (there the CPU's look on the window surface), and
# with it through Mesa's software OpenGL (llvmpipe, SDL_RENDER_DRIVER=opengl:
# the worst case), at 960x720 (--scale=3) and 1280x960 (--scale=4), in the
# title's pulse (a new frame every tick) and in the hour (one a second).
# CPU s per s is the process's user + system time (all its threads) over ten
# seconds of wall time, read from /proc. About two and a half minutes.
#
#   bash bench/crt_bench.sh [BUILD_DIR]
set -u
BUILD=$(realpath "${1:-build}")
BIN="$BUILD/thornwhistle"
command -v Xvfb >/dev/null || { echo "crt_bench: Xvfb not found" >&2; exit 1; }
WORK=$(mktemp -d)
XVFB_PID=""
SHOW_PID=""
cleanup() {
    [ -n "$SHOW_PID" ] && kill "$SHOW_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" \
    2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.2; done
export DISPLAY=":$(cat "$WORK/display")" SDL_AUDIODRIVER=dummy

# CPU seconds (user + system) of a process so far.
cpu_s() {
    local fields
    read -ra fields <"/proc/$1/stat"
    echo "scale=3; (${fields[13]} + ${fields[14]}) / $(getconf CLK_TCK)" | bc
}

# measure SCALE FROM_S [--crt]: CPU s per s from FROM_S for ten seconds.
measure() {
    local scale=$1 from=$2
    shift 2
    env ${RENDER_DRIVER:+SDL_RENDER_DRIVER=$RENDER_DRIVER} "$BIN" --video=window --scale="$scale" --mute --start-time=12:00:00 "$@" \
        >/dev/null 2>"$WORK/stderr" &
    SHOW_PID=$!
    sleep "$from"
    local before after
    before=$(cpu_s "$SHOW_PID")
    sleep 10
    after=$(cpu_s "$SHOW_PID")
    kill "$SHOW_PID" 2>/dev/null
    wait "$SHOW_PID" 2>/dev/null
    SHOW_PID=""
    echo "scale=3; ($after - $before) / 10" | bc
}

printf '%-10s %-7s %10s %10s %14s\n' "size" "stretch" "crisp" "--crt" "--crt, llvmpipe"
for scale in 3 4; do
    size=$((320 * scale))x$((240 * scale))
    for stretch in title:2 hour:22; do
        name=${stretch%%:*}
        from=${stretch#*:}
        crisp=$(measure "$scale" "$from")
        crt=$(measure "$scale" "$from" --crt)
        gl=$(RENDER_DRIVER=opengl measure "$scale" "$from" --crt)
        printf '%-10s %-7s %10s %10s %14s\n' "$size" "$name" "$crisp" "$crt" "$gl"
    done
done
