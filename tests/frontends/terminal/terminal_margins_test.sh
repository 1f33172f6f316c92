#!/bin/bash
# The picture's margins in image terminals under Xvfb: xterm as a VT340
# (sixel) at 80x24 and 200x60, mlterm (sixel) and kitty where they run.
# The hour's F7 (with the access phrase) flashes the background green for a
# tick, many times a second here: a screenshot taken then shows the whole
# picture green, and the window's black margins around it must be as wide
# on the left as on the right and as tall above as below, within half a
# cell each way.
#
#   bash tests/frontends/terminal/terminal_margins_test.sh path/to/thornwhistle
set -u
. "$(dirname "$(realpath "$0")")/../../check.sh"

BIN=$(readlink -f "${1:?usage: terminal_margins_test.sh path/to/thornwhistle}")
for tool in Xvfb xterm xdotool xwininfo xdpyinfo "$CONVERT"; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (make test installs it)"
        exit $SKIP_STATUS
    fi
done
WORK=$(mktemp -d)
cleanup() {
    local status=$?
    for pid in $(cat "$WORK"/*.pid 2> /dev/null); do
        kill -KILL "$pid" 2> /dev/null
    done
    stop_xvfb
    keep_or_remove "$WORK" $((status != 0 || fail != 0))
}
trap cleanup EXIT
start_xvfb "$WORK" || {
    echo "FAIL: Xvfb did not start ($(cat "$WORK/xvfb.log"))"
    exit 1
}
export XENVIRONMENT=/dev/null XAPPLRESDIR=/nonexistent
unset XUSERFILESEARCHPATH

# F7 every 0.12 s of the hour's first half minute; the title is over by 18 s.
KEYS=$(awk 'BEGIN { for (t = 19; t < 50; t += 0.12) printf "%.2f f7; ", t }')
cat > "$WORK/run.sh" << EOF
cd "$WORK" && exec "$BIN" --video=terminal --mute --start-time=12:00:00 \
    --keys="$KEYS" -- SEVEN OWLS DANCE AT NOON 2> "$WORK/\$1.err"
EOF

# green_mask SHOT: the screenshot's green pixels white, the rest black.
green_mask() {
    timeout -k 1 20 "$CONVERT" "$1" -fuzz 10% -fill black +opaque '#00ff00' \
        -fill white -opaque '#00ff00' "$1.mask.png" 2> /dev/null
}
# green_box SHOT: the box of the green pixels as "W H X Y".
green_box() {
    timeout -k 1 20 "$CONVERT" "$1.mask.png" -format '%@' info: 2> /dev/null |
        sed -nE 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/p'
}
window_of() { x xdotool search --pid "$(cat "$WORK/$1.pid")" 2> /dev/null | tail -1; }
has_window() { [ -n "$(window_of "$1")" ]; }
# green_shot NAME WINDOW: a screenshot with the picture flashed green: more
# than a third of the window's pixels green, and as many within its box as
# a filled box has but for the words drawn over it.
green_shot() {
    x_shot "$2" "$WORK/$1.png" 2> /dev/null && green_mask "$WORK/$1.png" || return 1
    local mean
    mean=$(timeout -k 1 20 "$CONVERT" "$WORK/$1.png.mask.png" -format '%[fx:mean]' info: 2> /dev/null)
    awk -v m="${mean:-0}" 'BEGIN { exit !(m > 0.33) }'
}
# steady_green_shot NAME WINDOW: a green shot whose box is the box of the
# green shot before it. A shot can catch the terminal half way through
# drawing a flash (the rows below not yet green); two alike are the whole.
steady_green_shot() {
    green_shot "$1" "$2" || return 1
    local box
    box=$(green_box "$WORK/$1.png")
    [ -n "$box" ] || return 1
    if [ "$box" = "$(cat "$WORK/$1.box" 2> /dev/null)" ]; then
        return 0
    fi
    echo "$box" > "$WORK/$1.box"
    return 1
}

# margins_case NAME COLUMNS ROWS COMMAND...: the emulator's window of
# COLUMNS x ROWS cells, and its margins around the green picture.
margins_case() {
    local name=$1 columns=$2 rows=$3
    shift 3
    "$@" sh "$WORK/run.sh" "$name" > "$WORK/$name.emulator.log" 2>&1 &
    echo $! > "$WORK/$name.pid"
    if ! wait_until 20 has_window "$name"; then
        check "[$name] a window opens ($(head -c 300 "$WORK/$name.emulator.log"))" false
        return
    fi
    local window
    window=$(window_of "$name")
    if ! wait_until 60 steady_green_shot "$name" "$window"; then
        check "[$name] the picture flashes green (stderr: $(head -c 300 "$WORK/$name.err"))" false
        return
    fi
    local ww wh w h left top
    read -r ww wh <<< "$(timeout 10 identify -format '%w %h' "$WORK/$name.png")"
    read -r w h left top <<< "$(green_box "$WORK/$name.png")"
    local right=$((ww - left - w)) bottom=$((wh - top - h))
    # A cell's size: the window over its cells (borders and padding in it).
    local cell_w=$((ww / columns)) cell_h=$((wh / rows))
    echo "[$name] window ${ww}x${wh}, picture ${w}x${h}, margins left $left right $right top $top bottom $bottom"
    check "[$name] as wide a margin left ($left) as right ($right), within half a cell ($cell_w)" \
        test $((2 * (left > right ? left - right : right - left))) -le "$cell_w"
    check "[$name] as tall a margin above ($top) as below ($bottom), within half a cell ($cell_h)" \
        test $((2 * (top > bottom ? top - bottom : bottom - top))) -le "$cell_h"
    kill -KILL "$(cat "$WORK/$name.pid")" 2> /dev/null
}

margins_case xterm_vt340_80x24 80 24 xterm -ti vt340 -geometry 80x24+0+0 -b 0 -e
margins_case xterm_vt340_200x60 200 60 xterm -ti vt340 -geometry 200x60+0+0 -b 0 -e
if command -v mlterm > /dev/null; then
    margins_case mlterm 80 24 mlterm -O none -g 80x24+0+0 -e
else
    echo "SKIP [mlterm]: mlterm is not installed"
fi
if command -v kitty > /dev/null && timeout 20 kitty sh -c 'exit 0' > /dev/null 2>&1; then
    margins_case kitty 80 24 kitty -o initial_window_width=80c \
        -o initial_window_height=24c -o remember_window_size=no -o window_padding_width=0
else
    echo "SKIP [kitty]: kitty is not installed or cannot open a window on Xvfb here"
fi
exit $fail
