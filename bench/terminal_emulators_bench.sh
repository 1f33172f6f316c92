#!/bin/bash
# The terminal front end in real emulators under Xvfb, in the idle hour (the
# countdown with no key pressed): bytes per second the program writes and
# CPU seconds per second, its own and the emulator's. xterm (character
# cells), xterm -ti vt340 and mlterm (sixel), kitty (kitty images), side by
# side, 80x24 cells each (CELLS=COLUMNSxROWS for another size); those not
# installed are left out. Targets: at most 10 KB/s for sixel and kitty, at
# most 0.01 CPU s/s for the program.
#
#   bash bench/terminal_emulators_bench.sh [build]    (about 70 s)
set -u
BUILD=${1:-build}
BIN=$(readlink -f "$BUILD/thornwhistle")
SKIP_S=${SKIP_S:-25}        # the title and its fade
MEASURE_S=${MEASURE_S:-30}
CELLS=${CELLS:-80x24}

for tool in Xvfb xterm; do
    command -v "$tool" > /dev/null || {
        echo "terminal_emulators_bench: $tool is not installed; skipped"
        exit 0
    }
done
WORK=$(mktemp -d)
cleanup() {
    for f in "$WORK"/*.emulator; do
        [ -f "$f" ] && kill "$(cat "$f")" 2> /dev/null
    done
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2> /dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$WORK/display" 2> /dev/null &
XVFB_PID=$!
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$WORK/display")"
export XENVIRONMENT=/dev/null

cat > "$WORK/run.sh" << 'EOF'
echo $$ > "$WORK/$1.program"
exec "$BIN" --video=terminal --mute
EOF

start() {
    local name=$1
    shift
    WORK="$WORK" BIN="$BIN" "$@" sh "$WORK/run.sh" "$name" > /dev/null 2>&1 &
    echo $! > "$WORK/$name.emulator"
}

NAMES=()
start xterm xterm -geometry "$CELLS+0+0" -e && NAMES+=(xterm)
start xterm_vt340 xterm -ti vt340 -geometry "$CELLS+500+0" -e && NAMES+=(xterm_vt340)
if command -v mlterm > /dev/null; then
    start mlterm mlterm -g "$CELLS+0+400" -e && NAMES+=(mlterm)
fi
if command -v kitty > /dev/null && kitty --version > /dev/null 2>&1; then
    start kitty kitty -o "initial_window_width=${CELLS%x*}c" -o "initial_window_height=${CELLS#*x}c" \
        -o remember_window_size=no && NAMES+=(kitty)
fi

# CPU ticks (user + system) and bytes written of a process.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2> /dev/null || echo 0; }
written() { awk '/^wchar/ { print $2 }' "/proc/$1/io" 2> /dev/null || echo 0; }

sleep "$SKIP_S"
declare -A P0 B0 E0
for name in "${NAMES[@]}"; do
    p=$(cat "$WORK/$name.program" 2> /dev/null) || continue
    P0[$name]=$(ticks "$p")
    B0[$name]=$(written "$p")
    E0[$name]=$(ticks "$(cat "$WORK/$name.emulator")")
done
sleep "$MEASURE_S"
HZ=$(getconf CLK_TCK)
printf '%-12s %12s %14s %16s\n' emulator bytes/s program_cpu emulator_cpu
for name in "${NAMES[@]}"; do
    p=$(cat "$WORK/$name.program" 2> /dev/null) || {
        echo "$name: did not start"
        continue
    }
    [ -d "/proc/$p" ] || {
        echo "$name: the program ended early"
        continue
    }
    awk -v b0="${B0[$name]}" -v b1="$(written "$p")" -v p0="${P0[$name]}" -v p1="$(ticks "$p")" \
        -v e0="${E0[$name]}" -v e1="$(ticks "$(cat "$WORK/$name.emulator")")" -v s="$MEASURE_S" \
        -v hz="$HZ" -v n="$name" \
        'BEGIN { printf "%-12s %12.0f %14.4f %16.4f\n", n, (b1 - b0) / s, (p1 - p0) / hz / s, (e1 - e0) / hz / s }'
done
