#!/bin/bash
# The terminal front end in real terminal emulators under Xvfb: xterm with
# its default resources (Alt sets the eighth bit there), xterm as a VT340
# (sixel), mlterm (sixel; its Alt sets the eighth bit too), kitty where it
# runs, and GNU screen with its defaults (no bce, no altscreen) inside tmux.
# Each screen is read back, by a screenshot of the emulator's window or by
# tmux capture-pane, and checked for a black background while the show
# runs, Alt+7 reaching the quit ending, and nothing of the picture left
# after the end. xterm as a VT340 is also tried at 200x60, wider than the
# 1000 pixels of sixel image it takes; tmux, and GNU screen inside tmux, are
# tried inside the default xterm, where Alt+7 comes through them as "·".
#
#   bash tests/frontends/terminal/terminal_emulators_test.sh path/to/thornwhistle
set -u
. "$(dirname "$(realpath "$0")")/../../check.sh"

BIN=$(readlink -f "${1:?usage: terminal_emulators_test.sh path/to/thornwhistle}")

for tool in Xvfb xterm xdotool xwininfo xdpyinfo "$CONVERT" tmux screen; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (make test installs it)"
        exit $SKIP_STATUS
    fi
done

WORK=$(mktemp -d)
echo "scratch folder: $WORK"
TM_SOCKET="thornwhistle-emulators-test-$$"
FAILURES=0
XVFB_PID=
stop_emulators() {
    local pid
    for pid in $(cat "$WORK"/*.pid "$WORK"/*.program 2> /dev/null); do
        kill -KILL "$pid" 2> /dev/null
    done
    rm -f "$WORK"/*.pid
    tmux -L "$TM_SOCKET-xterm" kill-server 2> /dev/null
}
cleanup() {
    local status=$?
    stop_emulators
    tm kill-server 2> /dev/null
    stop_xvfb
    keep_or_remove "$WORK" $((status != 0 || FAILURES != 0))
}
trap cleanup EXIT

fail() {
    echo "FAIL [$1]: $2"
    FAILURES=$((FAILURES + 1))
}


start_xvfb "$WORK" || {
    echo "FAIL: Xvfb did not start ($(cat "$WORK/xvfb.log"))"
    exit 1
}
# No resources but the emulators' own defaults.
export XENVIRONMENT=/dev/null XAPPLRESDIR=/nonexistent
unset XUSERFILESEARCHPATH

# What runs in the emulator: the program at four times the speed (the title
# is over in about 4.3 s), its exit status, then a pause so that the window
# can still be looked at.
cat > "$WORK/run.sh" << 'EOF'
name=$1; shift
ulimit -c 0
# With ALT_AROUND: the bytes of one Alt+7 as the emulator sends it, before
# and after the show, which must leave the emulator's Alt as it found it.
alt_bytes() {
    [ -n "${ALT_AROUND:-}" ] || return 0
    stty raw -echo
    head -c 2 > "$WORK/$name.$1"
    stty sane
}
alt_bytes alt_before
sh -c 'echo $$ > "$WORK/$0.program"; exec "$BIN" --video=terminal --mute --speed=4 "$@"' \
    "$name" "$@" 2> "$WORK/$name.err"
echo $? > "$WORK/$name.exit"
alt_bytes alt_after
exec sleep 120
EOF

# The colours of a screenshot, most frequent first: "COUNT R,G,B" lines.
colours() {
    "$CONVERT" "$1" -depth 8 -format %c histogram:info:- 2> /dev/null |
        sed -E 's/^ *([0-9]+): \(([0-9]+),([0-9]+),([0-9]+).*/\1 \2,\3,\4/' | sort -nr
}
shot() { x_shot "$1" "$2" 2> /dev/null; }
# The pixels of a screenshot that are not black, within the emulator's
# border (xterm's alone has some 8000 white pixels at 200x60).
lit_pixels() {
    "$CONVERT" "$1" -shave 4x4 "$1.inside.png" 2> /dev/null &&
        colours "$1.inside.png" | awk '$2 != "0,0,0" { n += $1 } END { print n + 0 }'
}
# shows_picture NAME WINDOW: a screenshot with the show's picture on it.
shows_picture() {
    shot "$2" "$WORK/$1.during.png" && (($(lit_pixels "$WORK/$1.during.png") > ${LIT_AT_LEAST:-2000}))
}
window_of() { x xdotool search --pid "$(cat "$WORK/$1.pid")" 2> /dev/null | tail -1; }
has_window() { [ -n "$(window_of "$1")" ]; }
# A window, or an emulator that has already ended without one.
window_or_end() { has_window "$1" || ! kill -0 "$(cat "$WORK/$1.pid")" 2> /dev/null; }
has_exited() { [ -s "$WORK/$1.exit" ]; }
# Focus, then a key through XTEST: sent to a window that is not focused,
# xdotool falls back to synthetic events, which xterm ignores.
press_alt_7() {
    x xdotool windowfocus --sync "$1" 2> /dev/null
    x xdotool key alt+7
}
# alt_7_read WINDOW FILE: Alt+7, and FILE holds what the emulator sent.
alt_7_read() {
    press_alt_7 "$1"
    sleep 0.3
    [ "$(stat -c %s "$WORK/$2" 2> /dev/null)" = 2 ]
}
# alt_7_ends WINDOW NAME: Alt+7, and the show has ended.
alt_7_ends() {
    press_alt_7 "$1"
    sleep 0.5
    has_exited "$2"
}

# case_fail NAME TEXT: a failure of the case, unless the X server has
# stopped answering (false then: the case is not ours to judge). Sets
# X_TROUBLE to what went wrong with the server.
case_fail() {
    if ! x_answers; then
        X_TROUBLE="the X server stopped answering"
        return 1
    fi
    fail "$@"
}

# x_refused NAME: the emulator ended at once, turned away by the X server
# (Xlib's "Can't open display"); sets X_TROUBLE to that, with what is known
# of the server then. Such a case is not ours to judge either.
x_refused() {
    grep -q "Can't open display" "$WORK/$1.emulator.log" 2> /dev/null || return 1
    local running=no
    kill -0 "$XVFB_PID" 2> /dev/null && running=yes
    X_TROUBLE="the X server turned the emulator away (Xvfb running: $running; it answers: $(x_answers && echo yes || echo no); its log: $(tail -c 300 "$WORK/xvfb.log" | tr '\n' ' '))"
}

# emulator_case NAME COMMAND...: the show in a window of 80x24 cells; the
# background black while it runs; Alt+7 ends it (exit 0), and the quit
# ending's text is left on the emulator's normal screen with nothing of the
# picture around it. Returns 2 when the X server stopped answering.
emulator_case() {
    local name=$1
    shift
    rm -f "$WORK/$name".*
    WORK="$WORK" BIN="$BIN" ALT_AROUND=1 "$@" sh "$WORK/run.sh" "$name" \
        > "$WORK/$name.emulator.log" 2>&1 &
    echo $! > "$WORK/$name.pid"
    disown $! # its end is read from the files, not from bash
    if ! wait_until 20 window_or_end "$name" || ! has_window "$name"; then
        x_refused "$name" && return 2
        case_fail "$name" "no window (emulator: $(head -c 500 "$WORK/$name.emulator.log"))" || return 2
        return
    fi
    local window
    window=$(window_of "$name")
    if ! wait_until 30 alt_7_read "$window" "$name.alt_before"; then
        case_fail "$name" "no Alt+7 read outside the show" || return 2
        return
    fi
    sleep 6 # past the title, into the countdown
    # A busy machine may take longer to show the first picture.
    if ! wait_until 30 shows_picture "$name" "$window"; then
        case_fail "$name" "no picture while the show ran ($(lit_pixels "$WORK/$name.during.png") pixels lit)" ||
            return 2
    fi
    local top
    top=$(colours "$WORK/$name.during.png" | head -1)
    [ "${top#* }" = 0,0,0 ] || fail "$name" "background not black while the show runs: $top"
    if ! wait_until 10 alt_7_ends "$window" "$name"; then
        case_fail "$name" "Alt+7 did not end the show (stderr: $(cat "$WORK/$name.err"))" || return 2
        return
    fi
    [ "$(cat "$WORK/$name.exit")" = 0 ] || fail "$name" "exit status $(cat "$WORK/$name.exit")"
    sleep 0.5
    if ! shot "$window" "$WORK/$name.after.png"; then
        case_fail "$name" "no screenshot after the end" || return 2
        return
    fi
    # The ending's text is on the top rows; below it, nothing but the
    # emulator's own background (within its borders and scroll bar).
    "$CONVERT" "$WORK/$name.after.png" -gravity south -crop 80%x50%+0+0 +repage "$WORK/$name.below.png"
    local below
    below=$(colours "$WORK/$name.below.png" | wc -l)
    [ "$below" = 1 ] || fail "$name" "the lower half keeps $below colours after the end"
    if ! wait_until 30 alt_7_read "$window" "$name.alt_after"; then
        case_fail "$name" "no Alt+7 read after the show" || return 2
        return
    fi
    cmp -s "$WORK/$name.alt_before" "$WORK/$name.alt_after" ||
        fail "$name" "Alt+7 sent $(od -An -tx1 "$WORK/$name.alt_before") before the show and $(od -An -tx1 "$WORK/$name.alt_after") after"
}

# check_emulator NAME COMMAND...: the case; when the X server stops
# answering or turns the emulator away, a fresh Xvfb and the case once more,
# then a skip.
check_emulator() {
    local name=$1 try
    for try in 1 2; do
        X_TROUBLE=
        emulator_case "$@"
        local status=$?
        stop_emulators
        ((status == 2)) || return 0
        stop_xvfb
        if ((try == 2)); then
            echo "SKIP [$name]: twice: $X_TROUBLE"
        else
            echo "NOTE [$name]: $X_TROUBLE; trying once more on a fresh Xvfb"
        fi
        # A fresh server for the second try, or for the cases that follow.
        start_xvfb "$WORK" || {
            echo "FAIL: Xvfb did not start again ($(tail -c 300 "$WORK/xvfb.log"))"
            exit 1
        }
    done
}

# In character cells at 80x24 the countdown's words are the terminal's own
# characters, which light a few hundred pixels rather than thousands.
LIT_AT_LEAST=400 check_emulator xterm xterm -geometry 80x24+0+0 -e
check_emulator xterm_vt340 xterm -ti vt340 -geometry 80x24+0+0 -e
# 1204x784 pixels: the picture fitted to the 1000 pixels xterm takes.
check_emulator xterm_vt340_200x60 xterm -ti vt340 -geometry 200x60+0+0 -e
# tmux, and GNU screen inside it, in the default xterm: the request to send
# ESC for Alt stays with them, and Alt+7 arrives as "·". No status line, so
# that the pane is the whole window. Their server goes with stop_emulators.
echo "set -g status off" > "$WORK/tmux.conf"
# screen: no start-up message (it waits for a key), and no detaching when
# the tmux around it is killed: a detached screen would outlive the test,
# its program waiting for input.
printf 'startup_message off\nautodetach off\n' > "$WORK/screenrc"
LIT_AT_LEAST=400 check_emulator tmux_in_xterm xterm -geometry 80x24+0+0 -e \
    tmux -L "$TM_SOCKET-xterm" -f "$WORK/tmux.conf" new-session
LIT_AT_LEAST=400 check_emulator screen_in_tmux_in_xterm xterm -geometry 80x24+0+0 -e \
    tmux -L "$TM_SOCKET-xterm" -f "$WORK/tmux.conf" new-session screen -c "$WORK/screenrc"
if command -v mlterm > /dev/null; then
    check_emulator mlterm mlterm -g 80x24+0+0 -e
else
    echo "SKIP [mlterm]: mlterm is not installed"
fi
# kitty needs OpenGL (3.3), which not every Xvfb gives it: it is tried first.
if command -v kitty > /dev/null && timeout 20 kitty sh -c 'exit 0' > /dev/null 2>&1; then
    check_emulator kitty kitty -o initial_window_width=80c -o initial_window_height=24c \
        -o remember_window_size=no
else
    echo "SKIP [kitty]: kitty is not installed or cannot open a window on Xvfb here"
fi

# ---- GNU screen with its defaults, inside tmux ------------------------------------

# With the screenrc above: only the start-up message and the detaching on a
# hangup are turned off.
tm new-session -d -s test -x 80 -y 24 \
    "screen -c '$WORK/screenrc' sh -c \"WORK='$WORK' BIN='$BIN' sh '$WORK/run.sh' screen\""
# The background of each cell of the pane: d default, k black, c a colour.
pane_cells() { tm capture-pane -p -e -N -t test | /usr/bin/python3 "$(dirname "$0")/pane_cells.py"; }
# At 80x24 the title's pictured words are written as characters, so the
# picture is its coloured cells or those words.
pane_has_picture() {
    pane_cells > "$WORK/screen.cells" &&
        { grep -q c "$WORK/screen.cells" || tm capture-pane -p -t test | grep -q MossKite; }
}
if wait_until 20 pane_has_picture; then
    sleep 6
    pane_cells > "$WORK/screen.during"
    # screen has no bce: a cell cleared in black would show the default.
    grep -q d "$WORK/screen.during" &&
        fail screen "cells in the default background while the show runs: $(grep -c d "$WORK/screen.during") rows"
    kill -TERM "$(cat "$WORK/screen.program")"
    wait_until 10 has_exited screen || fail screen "the program did not end"
    sleep 0.5
    pane_cells > "$WORK/screen.after"
    grep -q '[kc]' "$WORK/screen.after" &&
        fail screen "picture cells left after the end: $(grep -c '[kc]' "$WORK/screen.after") rows"
    tm capture-pane -p -t test | grep -q '[▀▄█▌▐▖▗▘▝▁▂▃▅▆▇▉▊▋▍▎▏]' &&
        fail screen "block characters left after the end"
else
    fail screen "the picture did not come up in screen (stderr: $(cat "$WORK/screen.err" 2> /dev/null))"
fi

if ((FAILURES > 0)); then
    echo "$FAILURES failure(s)"
    exit 1
fi
echo "terminal front end in emulators: all checks passed"
