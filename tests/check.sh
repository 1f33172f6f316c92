# Sourced by the script tests: check DESCRIPTION COMMAND... runs the command
# and, when it fails, prints the description and marks the script failed.
fail=0
check() {
    local what="$1"
    shift
    if ! "$@"; then
        echo "FAIL: $what"
        fail=1
    fi
}

# keep_or_remove DIR STATUS: a script test's scratch directory is removed
# after a pass; after a failure it is kept, with what the programs wrote
# there, and its path is printed.
keep_or_remove() {
    if [ "$2" -ne 0 ]; then
        echo "kept the scratch folder: $1"
    else
        rm -rf "$1"
    fi
}

# start_script_test PROGRAM: the program under test as $bin, and a scratch
# directory as $work, made the current one and removed at the end of a
# script that passed.
start_script_test() {
    bin=$(realpath "$1")
    work=$(mktemp -d)
    trap 'keep_or_remove "$work" $(($? != 0 || fail != 0))' EXIT
    cd "$work" || exit 1
}

# The clock in microseconds, whatever the locale's decimal sign.
now_us() { echo "${EPOCHREALTIME//[.,]/}"; }

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds
# (true) or SECONDS have passed on the clock (false), however long each try
# takes. A command that can block carries its own time limit (see x below).
wait_until() {
    local deadline=$(($(now_us) + $1 * 1000000))
    shift
    while :; do
        if "$@"; then
            return 0
        fi
        (($(now_us) < deadline)) || return 1
        sleep 0.1
    done
}

# end_within SECONDS PID: waits until the background process PID (a child
# of this shell) has ended, for SECONDS at most; sets rc to its exit status,
# or kills it at the deadline and sets rc to 124.
end_within() {
    if wait_until "$1" eval "! kill -0 $2 2>/dev/null"; then
        wait "$2"
        rc=$?
    else
        kill -KILL "$2" 2>/dev/null
        wait "$2" 2>/dev/null
        rc=124
    fi
}

# tm ARGS...: tmux on the test's own server (named by TM_SOCKET), with no
# configuration file, under a time limit.
tm() { timeout -k 1 10 tmux -L "$TM_SOCKET" -f /dev/null "$@"; }

# tm_server: starts the test's server for the test's whole life (its
# cleanup runs tm kill-server). By default tmux ends with its last session,
# and a session asked for while it ends is lost ("server exited
# unexpectedly"), as when a test closes one session and opens the next.
tm_server() { tm start-server \; set-option -g exit-empty off; }

# A script test that cannot run here (a tool missing) exits with this, which
# ctest reports as skipped.
SKIP_STATUS=77

# ---- An X server for the window and emulator tests ----------------------

# ImageMagick's own convert, not whatever comes first on PATH.
CONVERT=/usr/bin/convert
[ -x "$CONVERT" ] || CONVERT=convert

# x COMMAND...: an X client call (xdotool, xwininfo, xprop) under a time
# limit, so that a server that stops answering cannot hold the test.
x() { timeout -k 1 5 "$@"; }

# x_answers: the X server answers a request within 3 s.
x_answers() { timeout -k 1 3 xdpyinfo > /dev/null 2>&1; }

# start_xvfb DIR [XVFB OPTIONS]: an Xvfb of 1280x1024x24 that keeps its
# frame buffer in the file DIR/Xvfb_screen0, so that a screenshot reads a
# file and makes no X request (import grabs the server for each one, and
# one stalled capture stalls every client). Its stderr goes to
# DIR/xvfb.log. It does not reset when its last client leaves (-noreset):
# a reset closes any client that has connected meanwhile and still waits
# for its setup reply, which then cannot open the display; a test's clients
# come and go all the time (the window test also keeps a key it adds to
# the keymap). Sets DISPLAY, XVFB_PID and XVFB_DIR.
start_xvfb() {
    local dir=$1
    shift
    rm -f "$dir/display"
    Xvfb -displayfd 3 -fbdir "$dir" -screen 0 1280x1024x24 -nolisten tcp -noreset "$@" \
        3> "$dir/display" 2>> "$dir/xvfb.log" &
    XVFB_PID=$!
    XVFB_DIR=$dir
    if ! wait_until 10 test -s "$dir/display"; then
        stop_xvfb
        return 1
    fi
    DISPLAY=":$(cat "$dir/display")"
    export DISPLAY
}

# stop_xvfb: ends the Xvfb of start_xvfb, stopped or not.
stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] || return 0
    kill -KILL "$XVFB_PID" 2> /dev/null
    wait "$XVFB_PID" 2> /dev/null
    XVFB_PID=
}

# x_geometry WINDOW: the window's place on the screen as WxH+X+Y, asked of
# the server under a time limit ("x++" when it cannot be told).
x_geometry() {
    x xwininfo -id "$1" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h "+" x "+" y }'
}

# x_shot WINDOW FILE: the window's pixels as they stand in the frame buffer,
# in the format of FILE's extension. Only the window's place is asked of the
# server.
x_shot() {
    local geometry
    geometry=$(x_geometry "$1")
    [[ $geometry =~ ^[1-9][0-9]*x[1-9][0-9]*\+ ]] || return 1
    timeout -k 1 20 "$CONVERT" "xwd:$XVFB_DIR/Xvfb_screen0" -crop "$geometry" +repage -strip -depth 8 "$2"
}
