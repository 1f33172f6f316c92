#!/bin/bash
# What is heard and seen without words, told in words: each hidden key's
# flash and effect, and the finale's beep, in the text show at the moment
# they begin; a tune at 00:18 in every output that tells the show in words
# (the text show, both captions files, the subtitles of the three video
# formats, read back by ffmpeg).
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
start_script_test "$1"
show=(--fast --start-time=12:00:00)

# A key is taken while the message area is clear: two seconds before a
# message comes it always is.
"$bin" --video=text "${show[@]}" --keys="3700 enter" >plain.txt 2>/dev/null
clear_before() {
    awk -v after="$1" '/ \/ / { split($1, t, ":"); s = t[1] * 60 + t[2];
        if (s > after) { print s - 2; exit } }' plain.txt
}
ten_s=$(clear_before 620)
minute=$(clear_before 1820)

while IFS='|' read -r what keys lines; do
    THORNWHISTLE_ACCESS_PHRASE=open "$bin" --video=text "${show[@]}" --keys="$keys" -- open \
        >out.txt 2>/dev/null
    at=${keys%% *}
    stamp=$(printf '%02d:%02d' $((${at%.*} / 60)) $((${at%.*} % 60)))
    want=$(echo "$lines" | tr ';' '\n' | sed "s/^/$stamp [/; s/\$/]/")
    got=$(grep -F "[" out.txt | grep -v '^0[0-9]:[0-9][0-9] \[a beep\]$' | head -n "$(echo "$want" | wc -l)")
    check "$what: $(echo "$lines" | tr ';' ',')" test "$got" = "$want"
done <<CASES
Ctrl+F1|18 ctrl+f1; 3700 enter|the screen flashes magenta;a rising tune plays
Shift+F12|18 shift+f12; 3700 enter|the screen flashes white
Alt+F1|18 alt+f1; 3700 enter|the screen flashes blue;a blue box sweeps along the bottom
Ctrl+End|18 ctrl+end; 3700 enter|the screen flashes cyan;a white dot runs along the bottom
Shift+F1|$ten_s shift+f1; 3700 enter|the screen flashes yellow;ten seconds added
Ctrl+Left|$minute ctrl+left; 3700 enter|the screen flashes red;a minute added
F7|$minute f7; 3700 enter|the screen flashes green;a minute taken away
CASES

# The finale's letter keys beep; each beep is told.
"$bin" --video=text "${show[@]}" --keys="3660 a; 3661 b; 3663 enter" >out.txt 2>/dev/null
check "the finale's letter keys are told as beeps" \
    test "$(grep -c '^61:0[0-9] \[a beep\]$' out.txt)" = 2

# The tune at 00:18, in every output.
keys=(--keys="18 ctrl+f1; 3700 enter")
"$bin" --video=text "${show[@]}" "${keys[@]}" >text.txt 2>/dev/null
check "the text show tells the tune at 00:18" grep -qx "00:18 \[a rising tune plays\]" text.txt
for captions in tune.vtt tune.srt; do
    "$bin" --video=none "${show[@]}" "${keys[@]}" --captions=$captions >/dev/null 2>&1
    check "$captions has a cue from 00:18 with the tune" sh -c "
        grep -A3 '^00:00:18[.,]' $captions | grep -qx '\[a rising tune plays\]'"
done
if command -v ffmpeg >/dev/null; then
    for ext in mkv webm mp4; do
        "$bin" --video=none "${show[@]}" "${keys[@]}" --record=tune.$ext --record-to=30 \
            --record-size=320x240 >/dev/null 2>&1
        timeout 60 ffmpeg -v error -i tune.$ext -map 0:s:0 -f srt - >tune_$ext.srt 2>err.txt
        check "the .$ext subtitles have the tune from 00:18" sh -c "
            grep -A3 '^00:00:18,' tune_$ext.srt | grep -q '\[a rising tune plays\]'"
    done
else
    echo "skipped: ffmpeg is missing to read the recordings' subtitles back"
fi
exit $fail
