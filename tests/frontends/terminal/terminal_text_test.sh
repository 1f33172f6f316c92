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
    exit $SKIP_STATUS
fi
TM_SOCKET="thornwhistle-text-test-$$"
WORK=$(mktemp -d)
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

# The finale at 80x24: the prompt, "The secret password is:" and the
# password start in one column, as they do in the picture. --fast gets
# there in a moment.
tm new-session -d -s finale -x 80 -y 24 \
    "cd '$DIR' && exec '$BIN' --video=terminal --mute --fast 2>'$WORK/finale.err'"
finale_shown() { tm capture-pane -p -t finale | grep -q 'Press almost any key to quit'; }
if wait_until 30 finale_shown; then
    tm capture-pane -p -t finale >"$WORK/finale.pane"
    starts=$(grep -E 'Press almost any key to quit|The secret password is:|PoNdLiLyHeRoNwAtErFoX' \
        "$WORK/finale.pane" | sed -E 's/[^ ].*//' | awk '{ print length }' | sort -u)
    if [ "$(grep -cE 'Press almost|The secret password|PoNdLiLy' "$WORK/finale.pane")" != 3 ] ||
        [ "$(echo "$starts" | wc -l)" != 1 ]; then
        echo "FAIL: the finale's three lines do not start in one column (columns $(echo $starts))"
        cat "$WORK/finale.pane"
        failures=$((failures + 1))
    fi
else
    echo "FAIL: the finale's prompt did not come (stderr: $(cat "$WORK/finale.err"))"
    failures=$((failures + 1))
fi

# The start hint on the pane's own stderr: written once, before the picture,
# within 80 columns (capture-pane -J joins what the terminal wrapped), and
# still once above the quit ending's text after Alt+7.
tm new-session -d -s hint -x 80 -y 24 \
    "cd '$DIR' && '$BIN' --video=terminal --mute --speed=4; exec sleep 120"
pane_clock() { tm capture-pane -p -t hint | grep -Eq '^ +[0-9]+ : [0-9]+ *$'; }
ending_shown() { [ "$(tm display-message -p -t hint '#{alternate_on}')" = 0 ] &&
    [ "$(tm capture-pane -p -t hint | grep -c .)" -ge 2 ]; }
if wait_until 20 pane_clock; then
    tm send-keys -t hint M-7
    if wait_until 10 ending_shown; then
        tm capture-pane -p -t hint >"$WORK/hint.pane"
        tm capture-pane -p -J -t hint >"$WORK/hint.joined"
        if [ "$(grep -c 'the show lasts' "$WORK/hint.pane")" != 1 ] ||
            ! head -1 "$WORK/hint.pane" | grep -q '^thornwhistle: the show lasts'; then
            echo "FAIL: the start hint is not once at the top"
            cat "$WORK/hint.pane"
            failures=$((failures + 1))
        fi
        if ! cmp -s "$WORK/hint.pane" "$WORK/hint.joined"; then
            echo "FAIL: a line wrapped at 80 columns"
            cat "$WORK/hint.pane"
            failures=$((failures + 1))
        fi
    else
        echo "FAIL: Alt+7 did not reach the quit ending"
        failures=$((failures + 1))
    fi
else
    echo "FAIL: no clock in the pane of the start hint"
    failures=$((failures + 1))
fi
exit $((failures > 0))
