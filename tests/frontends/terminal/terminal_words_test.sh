#!/bin/bash
# Pictured words read back at 80x24: in tmux, the title's "Thornwhistle",
# the credits' names and the finale's "It's over now." stand in the pane as
# characters (capture-pane) at their moments, where their pictures alone are
# blobs. The credits are reached by joining a show that began an hour ago.
#
#   bash tests/frontends/terminal/terminal_words_test.sh path/to/thornwhistle
set -u
. "$(dirname "$(realpath "$0")")/../../check.sh"

BIN=$(readlink -f "${1:?usage: terminal_words_test.sh path/to/thornwhistle}")
DIR=$(dirname "$BIN")
if ! command -v tmux >/dev/null; then
    echo "SKIP: tmux is not installed"
    exit $SKIP_STATUS
fi
TM_SOCKET="thornwhistle-words-test-$$"
WORK=$(mktemp -d)
cleanup() {
    local status=$?
    tm kill-server 2>/dev/null
    keep_or_remove "$WORK" $((status != 0))
}
trap cleanup EXIT
tm_server

pane() { tm capture-pane -p -t "$1"; }
# A word on a line of its own in the pane, blanks around it.
stands() { pane "$1" | grep -Eq "^ *$2 *\$"; }
run() {
    tm new-session -d -s "$1" -x 80 -y 24 \
        "cd '$DIR' && exec '$BIN' --video=terminal --terminal-graphics=symbols --mute $2 2>'$WORK/$1.err'"
}

run title ""
check "the title's \"Thornwhistle\" reads in the pane" wait_until 20 stands title Thornwhistle
check "... and \"MossKite\" above it" stands title MossKite
pane title >"$WORK/title.txt"
tm kill-session -t title

# The credits' title at about 3620 s, its pages from 3624 s to 3649 s, the
# finale's lines after that.
run end "--began-at=$(($(date +%s) - 3618))"
check "the credits' title reads" wait_until 20 stands end "MossKite Thornwhistle credits:"
for name in Vux Pendrix Kelbo Dorn; do
    check "the credits' name $name reads" wait_until 20 stands end "$name"
done
check "the label \"Texts:\" reads" stands end "Texts:"
check "the finale's \"It's over now.\" reads" wait_until 25 stands end "It's over now\\."
check "... and \"We hope you enjoyed.\"" stands end "We hope you enjoyed\\."
if ((fail)); then
    echo "--- the title's pane:"
    cat "$WORK/title.txt"
    echo "--- the last pane:"
    pane end
fi
exit $fail
