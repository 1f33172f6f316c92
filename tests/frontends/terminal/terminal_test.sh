#!/bin/bash
# The terminal front end in tmux, with the real program as the pane's
# command under sh -c (an interactive shell would put its own terminal
# settings back and hide a leak). Checks that the picture appears, that the
# keys reach the show, and that every way out leaves the terminal as it was:
# normal screen, cursor shown, the same stty settings.
#
#   bash tests/frontends/terminal/terminal_test.sh path/to/thornwhistle
set -u
. "$(dirname "$(realpath "$0")")/../../check.sh"

BIN=$(readlink -f "${1:?usage: terminal_test.sh path/to/thornwhistle}")
TM_SOCKET="thornwhistle-terminal-test-$$"
WORK=$(mktemp -d)
FAILURES=0

cleanup() {
    local status=$?
    tm kill-server 2>/dev/null
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$TM_SOCKET"
    keep_or_remove "$WORK" $((status != 0))
}
trap cleanup EXIT

fail() {
    echo "FAIL [$1]: $2"
    FAILURES=$((FAILURES + 1))
}

# What runs in each pane: stty before and after, the exit status, then a
# pause so that the pane can still be looked at. SIGINT is caught by the
# shell (so that Ctrl+C ends the program alone) and no core files are made.
cat > "$WORK/run.sh" <<'EOF'
name=$1; shift
trap : INT QUIT
ulimit -c 0
stty -g > "$WORK/$name.before"
"$BIN" "$@" 2> "$WORK/$name.err"
echo $? > "$WORK/$name.exit"
stty -g > "$WORK/$name.after"
exec sleep 120
EOF

# start NAME ARGS...: a window of 80x24 running the program.
start() {
    local name=$1
    shift
    local command="WORK='$WORK' BIN='$BIN' sh '$WORK/run.sh' $name --video=terminal --mute"
    local arg
    for arg in "$@"; do
        command+=" '$arg'"
    done
    if tm has-session 2>/dev/null; then
        tm new-window -d -n "$name" "sh -c \"$command\""
    else
        tm new-session -d -s test -x 80 -y 24 -n "$name" "sh -c \"$command\""
    fi
}

pane_value() { tm display-message -p -t "test:$1" "$2"; }


on_picture() { [ "$(pane_value "$1" '#{alternate_on}')" = 1 ]; }
has_exited() { [ -s "$WORK/$1.exit" ]; }
program_pid() { pgrep -x -t "$(pane_value "$1" '#{pane_tty}' | sed 's|^/dev/||')" thornwhistle; }
is_stopped() { [ "$(ps -o stat= -p "$2" | cut -c1)" = T ]; }

# Coloured cells: SGR colour sequences in the captured pane.
has_colour_cells() {
    tm capture-pane -p -e -t "test:$1" | grep -c $'\e\\[[0-9;]*[34]8;[25];' | grep -qv '^0$'
}

wait_for_picture() {
    if ! wait_until 10 on_picture "$1"; then
        fail "$1" "the picture did not come up (stderr: $(cat "$WORK/$1.err" 2>/dev/null))"
        return 1
    fi
    if ! wait_until 5 has_colour_cells "$1"; then
        fail "$1" "no coloured cells in the pane"
        return 1
    fi
}

# check_restored NAME EXIT_STATUS: after the end, the terminal is as found.
check_restored() {
    local name=$1 status=$2
    if ! wait_until 10 has_exited "$name"; then
        fail "$name" "the program did not end"
        return
    fi
    [ "$(cat "$WORK/$name.exit")" = "$status" ] ||
        fail "$name" "exit status $(cat "$WORK/$name.exit"), expected $status"
    [ "$(pane_value "$name" '#{alternate_on}')" = 0 ] || fail "$name" "still on the alternate screen"
    [ "$(pane_value "$name" '#{cursor_flag}')" = 1 ] || fail "$name" "cursor hidden"
    cmp -s "$WORK/$name.before" "$WORK/$name.after" ||
        fail "$name" "stty changed: $(cat "$WORK/$name.before") -> $(cat "$WORK/$name.after")"
}

# ---- every way out ---------------------------------------------------------------

# Alt+2 during the title's pulse ends the show early, exit 0.
start alt2
if wait_for_picture alt2; then
    tm send-keys -t test:alt2 M-2
    check_restored alt2 0
fi

declare -A STATUS=([TERM]=143 [HUP]=129 [INT]=130 [QUIT]=131 [SEGV]=139)
for sig in TERM HUP INT QUIT SEGV; do
    name="sig$sig"
    start "$name"
    wait_for_picture "$name" || continue
    pid=$(program_pid "$name")
    kill -s "$sig" "$pid"
    check_restored "$name" "${STATUS[$sig]}"
done

# Ctrl+C from the keyboard ends the program as SIGINT does.
start ctrl_c
if wait_for_picture ctrl_c; then
    tm send-keys -t test:ctrl_c C-c
    check_restored ctrl_c 130
fi

# Ctrl+Z: restored while stopped; back on the picture after SIGCONT.
start suspend
if wait_for_picture suspend; then
    pid=$(program_pid suspend)
    tty=$(pane_value suspend '#{pane_tty}')
    tm send-keys -t test:suspend C-z
    if wait_until 5 is_stopped suspend "$pid"; then
        [ "$(pane_value suspend '#{alternate_on}')" = 0 ] || fail suspend "alternate screen while stopped"
        [ "$(pane_value suspend '#{cursor_flag}')" = 1 ] || fail suspend "cursor hidden while stopped"
        [ "$(stty -g < "$tty")" = "$(cat "$WORK/suspend.before")" ] ||
            fail suspend "stty changed while stopped"
        kill -CONT "$pid"
        wait_until 5 on_picture suspend || fail suspend "not back on the picture after SIGCONT"
        wait_until 5 has_colour_cells suspend || fail suspend "no picture after SIGCONT"
        [ "$(pane_value suspend '#{cursor_flag}')" = 0 ] || fail suspend "cursor shown after SIGCONT"
        kill -TERM "$pid"
        check_restored suspend 143
    else
        fail suspend "Ctrl+Z did not stop the program"
        kill -KILL "$pid"
    fi
fi

# ---- keys that reach the countdown --------------------------------------------------

# At four times the speed the title is over in about 4.3 s. The hidden keys
# act only while no message is shown, so each is sent until it takes effect.
quit_text() {
    local first
    first=$(tm capture-pane -p -t "test:$1" | head -1)
    case "$first" in
        "You \`JUST MIGHT' regret this!" | "Quitting so soon?" | \
        "You'll answer to MOSSKITE for quitting so soon!" | "Runtime error 201 at 00C7:039F" | \
        "Type EXIT to return to the intro" | "File not found." | \
        "I hope you have a GOOD reason to quit now." | \
        "A serious disk error has occurred while formatting drive C:" | "You pressed ALT-7!" | \
        "Returning to DOS-hell ..." | "Hey! Where are you going?" | \
        "This intro CAN'T be THAT boring!" | "What's wrong? I thought you liked this intro." | \
        "I'LL BE BACK!" | "Watch this intro again soon." | \
        "There are over 15 different ending texts. What you seen them all yet?") return 0 ;;
    esac
    return 1
}

# Lit cells (a colour other than the black of the cleared screen) on the
# picture's two bottom rows, where effects 3 and 4 draw.
# A colour is seen when it is a background or the colour of a character
# that is not a blank (tmux reports the foreground of blanks too).
bottom_lit() {
    tm capture-pane -p -e -t "test:$1" -S 22 -E 23 |
        grep -o -e $'\e\\[[0-9;]*m *[^ \e]' -e $'\e\\[[0-9;]*48;[0-9;]*m' |
        grep -o $'\e\\[[0-9;]*m' |
        grep -v -e '5;16m' -e '2;0;0;0m' -e '\[0*m' -e '\[39m' -e '\[49m' | grep -q .
}

# send_until NAME SECONDS KEY CONDITION...: the key every 0.3 s until the
# condition holds.
send_until() {
    local name=$1 seconds=$2 key=$3
    shift 3
    wait_until "$seconds" send_and_check "$name" "$key" "$@"
}
send_and_check() {
    tm send-keys -t "test:$1" "$2"
    sleep 0.3
    "${@:3}"
}

# Alt+7: the quit ending's text is left in the terminal, exit status 0.
start alt7 --speed=4
if wait_for_picture alt7; then
    sleep 4.5
    send_until alt7 12 M-7 has_exited alt7 || fail alt7 "Alt+7 did not end the countdown"
    check_restored alt7 0
    quit_text alt7 || fail alt7 "no ending text left: $(tm capture-pane -p -t test:alt7 | head -2)"
fi

# Alt+F1 (the sweeping box) and Ctrl+End (the running dot) light the bottom rows.
for key in M-F1 C-End; do
    name="effect_$key"
    start "$name" --speed=4
    wait_for_picture "$name" || continue
    sleep 4.5
    bottom_lit "$name" && fail "$name" "bottom rows lit before the key"
    send_until "$name" 12 "$key" bottom_lit "$name" || fail "$name" "no effect on the bottom rows"
    kill -TERM "$(program_pid "$name")"
    check_restored "$name" 143
done

# ---- the keys as tmux sends them ----------------------------------------------------

# The bytes tmux 3.3a sends for the show's keys, which the key decoder's
# table turns into the key texts (tests/frontends/terminal/terminal_keys_tests.cpp).
tm new-window -d -n bytes "sh -c 'stty raw -echo; exec cat > \"$WORK/bytes\"'"
sleep 0.3
for key in C-F1 S-F12 M-F1 C-Left C-End F7 S-F1 M-2 M-7; do
    tm send-keys -t test:bytes "$key"
    sleep 0.05
done
wait_until 3 test -s "$WORK/bytes"
sleep 0.2
expected=$'\e[1;5P\e[24;2~\e[1;3P\e[1;5D\e[1;5F\e[18~\e[1;2P\e2\e7'
[ "$(cat "$WORK/bytes")" = "$expected" ] ||
    fail bytes "tmux sent $(od -An -c "$WORK/bytes" | tr -s ' ')"

if ((FAILURES > 0)); then
    echo "$FAILURES failure(s)"
    exit 1
fi
echo "terminal front end: all checks passed"
