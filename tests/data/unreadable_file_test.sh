#!/bin/bash
# A message file that cannot be read counts as missing. Root reads any file
# whatever its permissions, through two capabilities: the unit test runs
# without them (setpriv takes them out of the bounding and inheritable sets
# before it starts the test binary, which is all it takes for root), and as
# any other user as it is. Either way it must run, not skip.
# Usage: bash unreadable_file_test.sh PATH/TO/thornwhistle
set -u
BIN=$(realpath "$1")
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../check.sh"
TESTS="$(dirname "$BIN")/thornwhistle_tests"
WORK=$(mktemp -d)
trap 'keep_or_remove "$WORK" $(($? != 0 || fail != 0))' EXIT
[ -x "$TESTS" ] || { echo "FAIL: no $TESTS next to the program"; exit 1; }
FILTER=--gtest_filter=LoadMessage.UnreadableFileCountsAsMissing
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "FAIL: setpriv (util-linux) is not installed"; exit 1; }
    DROP=-dac_override,-dac_read_search
    timeout -k 1 60 setpriv --bounding-set="$DROP" --inh-caps="$DROP" "$TESTS" "$FILTER" \
        >"$WORK/out" 2>&1
else
    timeout -k 1 60 "$TESTS" "$FILTER" >"$WORK/out" 2>&1
fi
rc=$?
check "the test passes (exit $rc)" test "$rc" -eq 0
check "it ran, one test" grep -q '^\[  PASSED  \] 1 test\.' "$WORK/out"
check "and did not skip" sh -c "! grep -q SKIPPED '$WORK/out'"
[ "$fail" -ne 0 ] && cat "$WORK/out"
exit $fail
