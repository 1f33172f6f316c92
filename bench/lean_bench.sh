#!/bin/bash
# What the show costs, beside its floor, in one run (about two minutes):
#  - idle CPU of the window under Xvfb in the title and in the hour, on SDL's
#    dummy audio driver and on ALSA's null device, before and after a sound,
#    beside sdl_floor (a minimal SDL program presenting the same frames).
#    Targets: at most 0.01 CPU s per s and at most 2x the floor;
#  - idle CPU of the terminal in tmux at 80x24, 200x60 and 400x120 in the
#    title's pulse, the hour and the credits. Target: at most 0.01;
#  - idle CPU headless beside tick_floor (a loop sleeping until each tick).
#    Target: at most 1.5x the floor;
#  - the fast whole show: plain, with 1000 shots, with 10,000 keys, with a
#    1 MB message file of 100 records and with a 100 KB file without a
#    marker. Target: at most 1 s of wall time each; the floor is the plain
#    show (and /bin/true for it).
# CPU s per s is the process's user + system time (all its threads) over a
# stretch of wall time, read from /proc.
#
#   bash bench/lean_bench.sh [BUILD_DIR]
set -u
BUILD=$(realpath "${1:-build}")
BIN="$BUILD/thornwhistle"
for tool in Xvfb tmux; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "lean_bench: $tool not found (make deps-test installs it)" >&2
        exit 1
    fi
done
WORK=$(mktemp -d)
SOCKET="thornwhistle-lean-bench-$$"
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for size in 80x24 200x60 400x120; do
        tmux -L "$SOCKET-$size" kill-server 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
HZ=$(getconf CLK_TCK)
PHRASE="SEVEN OWLS DANCE AT NOON"
END_KEYS="3700 q; 3700 code:13"

now() { date +%s.%N; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
# Nanoseconds on the CPU, summed over the live threads: finer than the
# ticks, but blind to a thread that ended, so used only when the threads
# at both ends are the same.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s }'; }
threads() { ls /proc/"$1"/task 2>/dev/null | tr '\n' ' '; }
sleep_until() { # seconds after T0
    local left
    left=$(awk -v t0="$T0" -v at="$1" -v now="$(now)" 'BEGIN { d = t0 + at - now; print (d > 0 ? d : 0) }')
    sleep "$left"
}
# measure NAME PID FROM TO: CPU s per s of PID from FROM to TO s after T0.
measure() {
    (
        sleep_until "$3"
        local a ta b tb na nb ia ib
        ia=$(threads "$2") na=$(cpu_ns "$2") a=$(cpu_ticks "$2") ta=$(now)
        sleep_until "$4"
        ib=$(threads "$2") nb=$(cpu_ns "$2") b=$(cpu_ticks "$2") tb=$(now)
        if [ -z "$a" ] || [ -z "$b" ]; then
            echo "gone" >"$WORK/r.$1"
        elif [ "$ia" = "$ib" ]; then
            awk -v a="$na" -v b="$nb" -v ta="$ta" -v tb="$tb" \
                'BEGIN { printf "%.4f\n", (b - a) / 1e9 / (tb - ta) }' >"$WORK/r.$1"
        else
            awk -v a="$a" -v b="$b" -v ta="$ta" -v tb="$tb" -v hz="$HZ" \
                'BEGIN { printf "%.4f\n", (b - a) / hz / (tb - ta) }' >"$WORK/r.$1"
        fi
    ) &
}
result() { cat "$WORK/r.$1" 2>/dev/null || echo "-"; }

# row FIGURE PROGRAM FLOOR TARGET: one line of the table, with a verdict.
# TARGET: "cpu" (<= 0.01 and <= 2x floor), "cpu-only" (<= 0.01),
# "ratio1.5" (<= 1.5x floor), "wall" (<= 1 s).
row() {
    local verdict
    verdict=$(awk -v p="$2" -v f="$3" -v t="$4" 'BEGIN {
        if (p !~ /^[0-9.]+$/) { print "?"; exit }
        ok = 1
        if (t == "cpu" || t == "cpu-only") ok = p <= 0.01
        if (t == "cpu" && f ~ /^[0-9.]+$/ && f > 0 && p > 2 * f) ok = 0
        if (t == "ratio1.5" && f ~ /^[0-9.]+$/ && p > 1.5 * f) ok = 0
        if (t == "wall") ok = p <= 1.0
        print ok ? "ok" : "OVER" }')
    printf "| %-56s | %9s | %9s | %-22s | %-4s |\n" "$1" "$2" "$3" "$(target_text "$4")" "$verdict"
}
target_text() {
    case $1 in
        cpu) echo "<= 0.01 and <= 2x floor" ;;
        cpu-only) echo "<= 0.01" ;;
        ratio1.5) echo "<= 1.5x floor" ;;
        wall) echo "<= 1 s" ;;
    esac
}

# ---- the fast show, one run after another ----------------------------------------

# wall_of DIR ARGS...: the wall time of the fast show run in DIR.
wall_of() {
    local dir=$1 start end
    shift
    start=$(now)
    (cd "$dir" && "$BIN" --video=none --fast --start-time=12:00:00 "$@" >/dev/null 2>&1)
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
mkdir -p "$WORK/plain" "$WORK/shots" "$WORK/records" "$WORK/markerless"
start=$(now)
/bin/true
true_wall=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }')
plain=$(wall_of "$WORK/plain" --keys="$END_KEYS")
shot_args=()
for i in $(seq 1 1000); do
    shot_args+=("--shot=$(awk -v i="$i" 'BEGIN { printf "%.2f", i * 3.6 }'):$WORK/shots/$i.png")
done
shots=$(wall_of "$WORK/plain" --keys="$END_KEYS" "${shot_args[@]}")
many_keys=$(awk 'BEGIN { for (i = 1; i <= 10000; i++) printf "%.2f x; ", i * 0.36 }')
keys=$(wall_of "$WORK/plain" --keys="${many_keys}$END_KEYS")
# 100 records of 10,000 bytes: each record's marker and text, then padding.
/usr/bin/python3 - "$WORK/records/qelvo.dat" "$WORK/markerless/qelvo.dat" <<'EOF'
import sys
def shifted(text):
    return bytes((b + 0x40) % 256 for b in text.encode("ascii"))
out = bytearray()
for i in range(100):
    record = b"NKNK" + shifted(f"record {i}\r\nof a sparse file\r\n\r\n")
    out += record + b"\x1a" * (10000 - len(record))
open(sys.argv[1], "wb").write(out)
open(sys.argv[2], "wb").write(b"x" * 100_000)
EOF
records=$(wall_of "$WORK/records" --keys="$END_KEYS")
markerless=$(wall_of "$WORK/markerless" --keys="$END_KEYS")

# ---- the real-time runs, side by side -----------------------------------------------

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$WORK/display")"
export DISPLAY
# ALSA's null device as the default: it never blocks, so an open SDL device
# spins its thread.
mkdir -p "$WORK/alsa-home"
echo 'pcm.!default { type null }' >"$WORK/alsa-home/.asoundrc"

T0=$(now)
# The window: title 2-12 s, the hour 19-27 s, Ctrl+F1 at 28 s plays a tune,
# the hour again 32-46 s.
window_args=(--video=window --scale=2 --start-time=12:00:00 --keys="28 ctrl+f1")
(cd "$WORK/plain" && SDL_AUDIODRIVER=dummy exec "$BIN" "${window_args[@]}") >/dev/null 2>&1 &
PIDS+=($!)
win_dummy=$!
(cd "$WORK/plain" && HOME="$WORK/alsa-home" SDL_AUDIODRIVER=alsa exec "$BIN" "${window_args[@]}") \
    >/dev/null 2>&1 &
PIDS+=($!)
win_null=$!
"$BUILD/sdl_floor" 640 480 >/dev/null 2>&1 &
PIDS+=($!)
sdl_floor=$!
for run in win_dummy win_null sdl_floor; do
    measure "$run.title" "${!run}" 2 12
    measure "$run.before" "${!run}" 19 27
    measure "$run.after" "${!run}" 32 46
done

# Headless, in the hour.
(cd "$WORK/plain" && exec "$BIN" --video=none --start-time=12:00:00) >/dev/null 2>&1 &
PIDS+=($!)
measure headless $! 20 40
"$BUILD/tick_floor" &
PIDS+=($!)
measure tick_floor $! 20 40

# The terminal: the pulse 2-12 s; F7 (with the phrase) takes the hour down a
# minute at a time from 20 s on; the hour 47-67 s, its last minute; the
# credits' waving names 88-106 s.
f7_keys=$(awk 'BEGIN { for (t = 20; t < 45; t += 0.12) printf "%.2f f7; ", t }')
for size in 80x24 200x60 400x120; do
    cat >"$WORK/run-$size.sh" <<EOF
echo \$\$ > "$WORK/pid-$size"
cd "$WORK/plain"
SDL_AUDIODRIVER=dummy exec "$BIN" --video=terminal --start-time=12:00:00 \
    --keys="${f7_keys}200 x" -- $PHRASE 2>/dev/null
EOF
    tmux -L "$SOCKET-$size" -f /dev/null new-session -d -x "${size%x*}" -y "${size#*x}" \
        "sh '$WORK/run-$size.sh'"
done
sleep 1
for size in 80x24 200x60 400x120; do
    pid=$(cat "$WORK/pid-$size" 2>/dev/null)
    measure "term.$size.pulse" "$pid" 2 12
    measure "term.$size.hour" "$pid" 47 67
    measure "term.$size.credits" "$pid" 88 106
done
wait_for_results() {
    local names=("$@") name
    for _ in $(seq 1300); do
        local missing=0
        for name in "${names[@]}"; do
            [ -s "$WORK/r.$name" ] || missing=1
        done
        [ $missing = 0 ] && return
        sleep 0.1
    done
}
all=()
for run in win_dummy win_null sdl_floor; do all+=("$run.title" "$run.before" "$run.after"); done
for size in 80x24 200x60 400x120; do
    all+=("term.$size.pulse" "term.$size.hour" "term.$size.credits")
done
all+=(headless tick_floor)
wait_for_results "${all[@]}"

# ---- the table ------------------------------------------------------------------------

printf "| %-56s | %9s | %9s | %-22s | %-4s |\n" figure program floor target ""
printf "|%s|%s|%s|%s|%s|\n" "$(printf -- '-%.0s' $(seq 58))" "-----------" "-----------" \
    "------------------------" "------"
for run in win_dummy win_null; do
    audio="SDL dummy audio"
    [ $run = win_null ] && audio="ALSA null device"
    row "idle CPU, window, title, $audio" "$(result $run.title)" "$(result sdl_floor.title)" cpu
    row "idle CPU, window, hour before a sound, $audio" "$(result $run.before)" \
        "$(result sdl_floor.before)" cpu
    row "idle CPU, window, hour after a sound, $audio" "$(result $run.after)" \
        "$(result sdl_floor.after)" cpu
done
for size in 80x24 200x60 400x120; do
    for part in pulse hour credits; do
        row "idle CPU, terminal $size in tmux, $part" "$(result term.$size.$part)" \
            "$(result tick_floor)" cpu-only
    done
done
row "idle CPU, headless, hour" "$(result headless)" "$(result tick_floor)" ratio1.5
row "fast whole show, plain (s)" "$plain" "$true_wall" wall
row "fast whole show, 1000 shots (s)" "$shots" "$plain" wall
row "fast whole show, 10,000 keys (s)" "$keys" "$plain" wall
row "fast whole show, 1 MB file of 100 records (s)" "$records" "$plain" wall
row "fast whole show, 100 KB file without a marker (s)" "$markerless" "$plain" wall
echo "(floors: sdl_floor for the window, tick_floor for the terminal and headless, the plain"
echo " fast show for its variants and /bin/true for the plain show)"
