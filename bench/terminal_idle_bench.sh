#!/bin/bash
# Idle CPU of the terminal front end in tmux, for the title's pulse (the
# palette changing every tick), the hour (the clock and the messages) and
# the credits (the waving names), at 80x24, 200x60 and 400x120. The show is
# led to the credits by the hidden key that takes a minute off (the access
# phrase on the command line, 59 presses of F7 at 48 s).
# Target: at most 0.01 CPU s per wall s everywhere.
#
#   bash bench/terminal_idle_bench.sh [BUILD_DIR] [SIZE...]   (SIZE as 80x24)
# Prints one line per size and part: "terminal_idle WxH part cpu_s_per_s".
# Takes about two minutes per size.
set -u
build=${1:-build}
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(80x24 200x60 400x120)
bin=$(realpath "$build/thornwhistle")
if ! command -v tmux >/dev/null; then
    echo "terminal_idle_bench: tmux not found; skipping"
    exit 0
fi
socket="thornwhistle-idle-bench-$$"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null' EXIT

keys=""
for i in $(seq 0 58); do
    keys+="$(awk -v i="$i" 'BEGIN { printf "%.2f", 48 + i * 0.06 }') f7;"
done
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Windows in seconds since the start: the pulse runs from about 0.5 s to
# 14 s, the hour from 17 s, the credits' pages from about 84 s to 109 s.
parts=("pulse 1 13" "hour 20 44" "credits 86 106")

for size in "${sizes[@]}"; do
    columns=${size%x*}
    rows=${size#*x}
    tm new-session -d -s bench -x "$columns" -y "$rows" \
        "exec '$bin' --video=terminal --mute --keys='$keys' SEVEN OWLS DANCE AT NOON"
    start=$(date +%s.%N)
    pid=$(tm display-message -p -t bench '#{pane_pid}')
    for part in "${parts[@]}"; do
        read -r name from to <<<"$part"
        sleep "$(awk -v s="$start" -v t="$from" -v now="$(date +%s.%N)" 'BEGIN { d = s + t - now; print (d > 0 ? d : 0) }')"
        a=$(cpu_ticks "$pid" 2>/dev/null) || { echo "terminal_idle_bench: $size: the program ended early"; break; }
        sleep $((to - from))
        b=$(cpu_ticks "$pid" 2>/dev/null) || { echo "terminal_idle_bench: $size: the program ended early"; break; }
        echo "terminal_idle $size $name $(awk -v a="$a" -v b="$b" -v hz="$hz" -v s=$((to - from)) 'BEGIN { printf "%.4f", (b - a) / hz / s }')"
    done
    tm kill-server 2>/dev/null
    sleep 0.5
done
