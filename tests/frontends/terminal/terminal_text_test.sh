#!/bin/bash
# Text that can be read at 80x24: in tmux, the countdown's clock and a
# message are read back from the pane as characters (capture-pane), where
# the picture alone is too small for their glyphs. The clock runs four
# times as fast, so the title is over in a few seconds.
#
#   bash tests/frontends/terminal/terminal_text_test.sh path/to/thornwhistle
set -u
. "$(dirname "$(realpath "$0")")/../../check.sh"

BIN=$(readlink -f "${1:?usage: terminal_text_test.sh path/to/thornwhistle}")
DIR=$(dirname "$BIN")
if ! command -v tmux >/dev/null; then
    echo "SKIP: tmux is not installed"
    exit 0
fi
SOCKET="thornwhistle-text-test-$$"
WORK=$(mktemp -d)
tm() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
    local status=$?
    tm kill-server 2>/dev/null
    keep_or_remove "$WORK" $((status != 0))
}
trap cleanup EXIT

# Every line of every message, trimmed, one a line.
"$DIR/thornwhistle-messages" list "$DIR/qelvo.dat" | grep -v '^%$' |
    sed 's/^ *//; s/ *$//' | grep -v '^$' >"$WORK/lines" || {
    echo "FAIL: cannot list $DIR/qelvo.dat"
    exit 1
}

tm new-session -d -s test -x 80 -y 24 \
    "cd '$DIR' && exec '$BIN' --video=terminal --mute --speed=4 2>'$WORK/err'"

pane() { tm capture-pane -p -t test; }
clock_shown() { pane | grep -Eq '^ +[0-9]+ : [0-9]+ *$'; }
message_shown() {
    pane | sed 's/^ *//; s/ *$//' | grep -v '^$' | grep -Fxq -f "$WORK/lines"
}

failures=0
if wait_until 20 clock_shown; then
    echo "clock read back: $(pane | grep -E '^ +[0-9]+ : [0-9]+ *$' | sed 's/^ *//')"
else
    echo "FAIL: no clock in the pane (stderr: $(cat "$WORK/err"))"
    pane
    failures=$((failures + 1))
fi
if wait_until 20 message_shown; then
    echo "message read back: $(pane | sed 's/^ *//; s/ *$//' | grep -Fx -f "$WORK/lines" | head -1)"
else
    echo "FAIL: no line of a message in the pane"
    pane
    failures=$((failures + 1))
fi
# The clock is drawn in its colour: its cells carry a foreground colour.
if ! tm capture-pane -p -e -t test | grep ':' | grep -q $'\e\\[38;[25];[0-9;]*m[0-9]'; then
    echo "FAIL: the clock's digits have no colour of their own"
    tm capture-pane -p -e -t test | grep ':' | cat -v
    failures=$((failures + 1))
fi
exit $((failures > 0))
