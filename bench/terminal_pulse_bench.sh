#!/bin/bash
# The title's pulse in tmux, side by side for several builds: CPU s per s of
# each program (user + system, all its threads, read from /proc) over two
# stretches of the pulse, 2-8 s (the start note on the screen where a build
# shows it there) and 9-13 s (after it), at each size asked, each build run
# ROUNDS times, all builds of a round at once so that they share the load.
#
#   bash bench/terminal_pulse_bench.sh [--sizes="80x24 400x120"] [--rounds=3] BUILD_DIR...
set -u
SIZES="80x24 200x60 400x120"
ROUNDS=3
while [[ "${1:-}" == --* ]]; do
    case $1 in
        --sizes=*) SIZES=${1#--sizes=} ;;
        --rounds=*) ROUNDS=${1#--rounds=} ;;
    esac
    shift
done
BUILDS=("$@")
[ ${#BUILDS[@]} -gt 0 ] || { echo "usage: terminal_pulse_bench.sh BUILD_DIR..." >&2; exit 2; }
command -v tmux >/dev/null || { echo "terminal_pulse_bench: tmux not found" >&2; exit 1; }
WORK=$(mktemp -d)
SOCKET="thornwhistle-pulse-bench-$$"
cleanup() {
    for socket in "$WORK"/sockets/*; do
        [ -e "$socket" ] && tmux -L "$(basename "$socket")" kill-server 2>/dev/null
    done
    rm -rf "$WORK"
}
mkdir -p "$WORK/sockets"
trap cleanup EXIT

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s }'; }
now() { date +%s.%N; }
# sample PID AT_S: CPU ns and wall time at AT_S s after T0.
sample() {
    sleep "$(awk -v t0="$T0" -v at="$2" -v now="$(now)" 'BEGIN { d = t0 + at - now; print (d > 0 ? d : 0) }')"
    echo "$(cpu_ns "$1") $(now)"
}

for round in $(seq "$ROUNDS"); do
    for size in $SIZES; do
        T0=$(now)
        socket="$SOCKET-$round-$size"
        touch "$WORK/sockets/$socket"
        for i in "${!BUILDS[@]}"; do
            bin=$(realpath "${BUILDS[$i]}")/thornwhistle
            tmux -L "$socket" -f /dev/null new-session -d -s "b$i" -x "${size%x*}" -y "${size#*x}" \
                "echo \$\$ > '$WORK/pid$i'; cd '$WORK' && SDL_AUDIODRIVER=dummy exec '$bin' --video=terminal --mute 2>/dev/null"
        done
        sleep 1
        for i in "${!BUILDS[@]}"; do
            pid=$(cat "$WORK/pid$i")
            (
                a=$(sample "$pid" 2) b=$(sample "$pid" 8) c=$(sample "$pid" 9) d=$(sample "$pid" 13)
                echo "$a $b $c $d" | awk '{ printf "%.4f %.4f\n", ($3 - $1) / 1e9 / ($4 - $2), ($7 - $5) / 1e9 / ($8 - $6) }'
            ) >"$WORK/r.$size.$i.$round" &
        done
        wait
        tmux -L "$socket" kill-server 2>/dev/null
    done
done
printf "%-10s %-40s %12s %12s\n" size build "2-8 s" "9-13 s"
for size in $SIZES; do
    for i in "${!BUILDS[@]}"; do
        cat "$WORK"/r."$size"."$i".* | awk -v size="$size" -v b="${BUILDS[$i]}" '
            { early += $1; late += $2; n++ }
            END { printf "%-10s %-40s %12.4f %12.4f\n", size, b, early / n, late / n }'
    done
done
