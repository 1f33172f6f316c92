#!/bin/bash
# The message file from the outside: a run without qelvo.dat goes on, creates
# nothing and warns once; the file next to the program is found; the one in
# the current directory comes first. The program runs from a copy, so that the
# build directory's qelvo.dat is not next to it.
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
bin=$(realpath "$1")
shipped="$(dirname "$bin")/qelvo.dat"
work=$(mktemp -d)
trap 'keep_or_remove "$work" $(($? != 0 || fail != 0))' EXIT
mkdir "$work/bin" "$work/run"
cp "$bin" "$work/bin/thornwhistle"
cd "$work/run"

installed=$(strings "$bin" | grep -m1 '/share/thornwhistle$')
if [ -n "$installed" ] && [ -e "$installed/qelvo.dat" ]; then
    echo "SKIP: $installed/qelvo.dat is installed, so no run can miss the file"
    exit $SKIP_STATUS
fi

# The title takes about 17 s; by 45 s the countdown has loaded five messages.
run() {
    "$work/bin/thornwhistle" --video=none --fast --start-time=12:00:00 \
        --keys="45 alt+7" --mute >out.txt 2>err.txt
}

run
rc=$?
check "a run without qelvo.dat ends normally" test "$rc" -eq 0
check "no qelvo.dat is created here" test ! -e qelvo.dat
check "none next to the program either" test ! -e "$work/bin/qelvo.dat"
check "one warning line names the missing file" \
    test "$(grep -c 'qelvo.dat: not found' err.txt)" -eq 1
check "nothing else is left behind" test "$(ls | sort | tr '\n' ' ')" = "err.txt out.txt "

cp "$shipped" "$work/bin/qelvo.dat"
run
check "the file next to the program is used" sh -c "! grep -q qelvo.dat err.txt"

head -c 50 "$shipped" >qelvo.dat
run
check "the current directory's file comes first" grep -q 'qelvo.dat: only 50 bytes' err.txt
check "and is left as it was" test "$(wc -c <qelvo.dat)" -eq 50
exit $fail
