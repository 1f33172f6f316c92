#!/bin/bash
# The show in words: --video=text writes every text as a line on stdout as
# it appears, with no picture and no terminal control at all, and
# --captions writes the same words as timed cues (WebVTT or SubRip).
set -u
here=$(dirname "$(realpath "$0")")
. "$here/../check.sh"
start_script_test "$1"
show=(--fast --start-time=12:00:00)
messages="$here/../../data/messages.txt"

"$bin" --video=text "${show[@]}" >out.txt 2>err.txt
check "a text show of the whole hour exits 0" test $? = 0
check "every line is a show time and words" \
    sh -c '! grep -Evq "^[0-9]{2}:[0-9]{2} [^ ].*$" out.txt'
check "... and nothing else: no control character" sh -c '! grep -q "[[:cntrl:]]" out.txt'
check "the title's words come first" \
    test "$(head -4 out.txt)" = "$(printf '%s\n' "00:00 MossKite" "00:00 presents" \
        "00:00 Thornwhistle" "00:00 The sequel to Fernlightfolly")"
grep -E "^[0-9:]+ ([0-9]+ minutes? left|less than a minute left)$" out.txt >clock.txt
# The full hour stands for a moment only: the clock's first words are 59.
check "the clock is told once a minute, 59 to less than one" \
    test "$(cut -d' ' -f2 clock.txt | tr '\n' ' ')" = \
    "$(seq 59 -1 2 | tr '\n' ' ')1 less "
# The messages: every line between the clock's first words and the credits'
# title that is not the clock's.
awk '/minutes left$/ { go = 1 } /credits:$/ { go = 0 } go' out.txt |
    grep -Ev "^[0-9:]+ ([0-9]+ minutes? left|less than a minute left)$" >shown.txt
# The first message comes 92 ticks (more than 5 s) into the hour and one
# every 184 ticks after: 356 before the hour's 65544th tick.
check "the hour shows its 356 messages" test "$(wc -l <shown.txt)" = 356
check "... each made of lines of the message file" sh -c '
    cut -d" " -f2- shown.txt | sed "s| / |\n|g" | sort -u >lines.txt
    ! grep -vxFf "$1" lines.txt' sh "$messages"
check "... about ten seconds apart" sh -c '
    awk "{ split(\$1, t, \":\"); s = t[1] * 60 + t[2]; if (NR > 1 && (s - p < 10 || s - p > 11)) bad = 1; p = s } END { exit bad }" shown.txt'
check "the credits and the finale follow" test "$(tail -12 out.txt | cut -d' ' -f2- | tr '\n' '|')" = \
"MossKite Thornwhistle credits:|Code:|Vux|Texts:|Pendrix|Vux|Kelbo|Dorn|It's over now.|We hope you enjoyed.|\
The secret password is: / PoNdLiLyHeRoNwAtErFoX|Press almost any key to quit|"

# On a terminal too it writes nothing but its lines.
if command -v script >/dev/null; then
    timeout 60 script -qec "$bin --video=text ${show[*]} --keys='20 alt+7'" typescript >/dev/null 2>&1
    check "on a terminal it sends no control sequence" sh -c '! grep -q "$(printf "\033")" typescript'
fi

# The quit ending's text is told once, as it appears.
"$bin" --video=text "${show[@]}" --keys="30 alt+7" >quit.txt 2>/dev/null
check "the quit ending's text is the last line, told once" sh -c '
    last=$(tail -1 quit.txt | cut -d" " -f2-)
    test "$(grep -cF "$last" quit.txt)" = 1 && tail -1 quit.txt | grep -q "^00:3[01] "'

# The captions: the same words and times, as a valid WebVTT file.
"$bin" --video=none "${show[@]}" --captions=show.vtt >/dev/null 2>&1
check "--captions=show.vtt writes the file" test -s show.vtt
check "it passes the WebVTT check" /usr/bin/python3 - show.vtt out.txt <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
assert text.startswith("WEBVTT\n\n"), "header"
blocks = text[len("WEBVTT\n\n"):].split("\n\n")
assert blocks[-1] == "", "the file ends with a blank line"
stamp = r"(\d\d):([0-5]\d):([0-5]\d)\.(\d\d\d)"
def secs(m, i):
    h, mi, s, ms = (int(m.group(i + k)) for k in range(4))
    return h * 3600 + mi * 60 + s + ms / 1000
cues, last_end = [], -1
for block in blocks[:-1]:
    lines = block.split("\n")
    m = re.fullmatch(stamp + " --> " + stamp + r"( line:\d{1,3}%)?", lines[0])
    assert m, "cue timing " + lines[0]
    start, end = secs(m, 1), secs(m, 5)
    assert start < end, "empty cue " + lines[0]
    # One cue at a time, its lines in the screen's order.
    assert start >= last_end - 1e-9, "cues overlap at " + lines[0]
    last_end = end
    assert len(lines) > 1 and all(l and "-->" not in l for l in lines[1:]), block
    cues.append((start, end, " ".join(lines[1:])))
told = []
for line in open(sys.argv[2], encoding="utf-8"):
    when, words = line.rstrip("\n").split(" ", 1)
    if not re.fullmatch(r"(\d+ minutes?|less than a minute) left", words):
        m, s = when.split(":")
        told.append((int(m) * 60 + int(s), words.replace("&", "&amp;").replace("<", "&lt;")))
# Every text the text show tells begins a cue, in the same second, that says it.
for when, words in told:
    said = [c for c in cues if int(c[0]) == when and words.replace(" / ", " ") in c[2]]
    assert said, f"no cue says {words!r} at {when} s"
# Standing words are said once: the group name in a handful of cues, though
# it stands for the whole hour.
group = [c for c in cues if "MossKite" in c[2]]
assert len(group) <= 5, f"the group name is in {len(group)} cues"
PY
"$bin" --video=none "${show[@]}" --keys="30 alt+7" --captions=quit.srt >/dev/null 2>&1
check "--captions=quit.srt numbers its cues with SubRip's times" sh -c '
    head -2 quit.srt | tr "\n" "|" | grep -Eq "^1\|00:00:00,000 --> [0-9:]{8},[0-9]{3}\|$"'
check "... and ends with the quit ending's text" \
    test "$(tail -2 quit.srt | head -1)" = "$(tail -1 quit.txt | cut -d' ' -f2-)"
# Beside a recording from 3590 s the cues count from the recording's start:
# the credits' title, 3620.6 s into the show, 30.6 s into the file.
"$bin" --video=none "${show[@]}" --keys="3700 enter" --record=late.wav --record-from=3590 \
    --captions=late.vtt >/dev/null 2>&1
check "--captions beside --record-from counts from the recording's start" sh -c '
    grep -B1 -x "MossKite Thornwhistle credits:" late.vtt | head -1 | grep -q "^00:00:30\."'
"$bin" --video=none "${show[@]}" --captions=show.txt >/dev/null 2>err.txt
check "--captions with another extension is a usage error" test $? = 2
check "... that says what it takes" grep -q "\.vtt or \.srt" err.txt
"$bin" --video=none "${show[@]}" --keys="20 alt+2" --captions=no/such/dir.vtt >/dev/null 2>err.txt
check "--captions that cannot be written exits 1" test $? = 1
check "... with a line naming it" grep -q "cannot write no/such/dir.vtt" err.txt
# On a full disk (no file may grow), as the other outputs are.
# Its stderr goes through a pipe, which no file size limit reaches.
bash -c 'trap "" XFSZ; ulimit -f 0; exec "$@"' limited \
    "$bin" --video=none "${show[@]}" --keys="20 alt+2" --captions=full.vtt 2>&1 >/dev/null |
    cat >err.txt
check "--captions on a full disk exits 1" test "${PIPESTATUS[0]}" = 1
check "... saying why" grep -q "cannot write full.vtt: File too large" err.txt
check "... and leaves no file behind" sh -c '! ls | grep -q full'
exit $fail
