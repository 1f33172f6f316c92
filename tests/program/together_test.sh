#!/bin/bash
# Watching together, for real: two headless runs on the real clock, started
# 3 s apart with the same --began-at, take a shot at the same wall-clock
# moment (--shot=@EPOCH:FILE), and the shots are the same picture.
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
start_script_test "$1"

# The show begins two seconds from now; the first run waits for it, the
# second joins a second after it began. The shot falls 3.0 s into the
# countdown (which starts on the whole second 17 s after the begin), half a
# second from either change of the clock's figures, so that a late wake-up
# on a busy machine cannot change it; Alt+7 then leaves for the quit ending,
# which ends the program.
begin=$(($(date +%s) + 2))
shot_at=$((begin + 20))
"$bin" --video=none --began-at=$begin --shot=@$shot_at:one.png --keys="20.5 alt+7" \
    >one.out 2>one.err &
first=$!
sleep 3
"$bin" --video=none --began-at=$begin --shot=@$shot_at:two.png --keys="20.5 alt+7" \
    >two.out 2>two.err
second=$?
wait $first
check "the first run ends normally" test $? -eq 0
check "the second run ends normally" test $second -eq 0
check "the first run says how long until the begin" grep -q "the show begins at .*, in 0:00:0[0-2]" one.err
check "the second run, joining late, waits for nothing" sh -c "! grep -q 'the show begins' two.err"
check "both shots are written" test -s one.png -a -s two.png
check "the two shots are the same picture" cmp -s one.png two.png
# An epoch moment's time of day is UTC's: the --fast run from it agrees.
"$bin" --video=none --fast --start-time=$(date -u -d @$begin +%H:%M:%S) --shot=20:fast.png \
    --keys="20.5 alt+7" >/dev/null 2>&1
check "... and the same as a --fast run's from the same start" cmp -s one.png fast.png

# A begin in the past by more than the show itself goes straight to the
# finale's prompt; headless, with no key to press, the run ends there.
"$bin" --video=none --began-at=$(($(date +%s) - 7200)) --shot=end:prompt.png >/dev/null 2>err.txt
check "a long-past begin ends at the prompt at once" grep -q "waits for a key" err.txt
exit $fail
