#!/bin/bash
# --messages from the outside: a source and the message file built from it
# give the same shots; the file named is the only one looked at; a faulty
# source stops the program with the message tool's lines before the show.
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
start_script_test "$1"
tool="$(dirname "$bin")/thornwhistle-messages"

# By 23.5 s the countdown shows its second message, by 33.5 s its fourth.
shots() {  # NAME [OPTIONS...]
    local name=$1
    shift
    "$bin" --video=none --fast --mute --start-time=12:00:00 --keys="40 alt+7" \
        --shot=23.5:"$name-23.png" --shot=33.5:"$name-33.png" "$@" >/dev/null 2>"$name.err"
}
same_shots() { cmp -s "$1-23.png" "$2-23.png" && cmp -s "$1-33.png" "$2-33.png"; }

cat >mine.txt <<'EOT'
Happy New Year,
café and crème!
%
The party starts
when the hour ends.
%
%
Ten
%
Three lines
at the most,
forty characters each.
EOT
"$tool" build mine.txt mine.dat >build.out 2>&1
check "build succeeds" test $? -eq 0
check "build says what it wrote, in one line" \
    test "$(cat build.out)" = "mine.dat: 4 records written ($(wc -c <mine.dat) bytes)"

shots txt --messages=mine.txt
check "--messages=mine.txt runs" test $? -eq 0
shots dat --messages=mine.dat
check "--messages=mine.dat runs" test $? -eq 0
check "the source and its message file give the same shots at 23.5 s and 33.5 s" \
    same_shots txt dat
check "and no warning" test ! -s txt.err -a ! -s dat.err
# What a phone or a word processor types: taken as the plain forms, said once.
sed -e "s/,$/\xe2\x80\xa6/" -e "s/^when/\xe2\x80\x9cwhen/" -e "s/ends\.$/ends\xe2\x80\x9d/" \
    mine.txt >typed.txt
sed -e "s/,$/.../" -e 's/^when/"when/' -e 's/ends\.$/ends"/' mine.txt >plain.txt
shots typed --messages=typed.txt
check "a source with typographic punctuation runs" test $? -eq 0
shots plain --messages=plain.txt
check "... and shows what its plain forms show" same_shots typed plain
check "... with one line saying how many were changed" \
    test "$(grep -c 'typed.txt: 4 typographic characters written as' typed.err)" = 1 -a \
    "$(wc -l <typed.err)" = 1
shots shipped
check "own messages are not the shipped ones" sh -c "! cmp -s txt-23.png shipped-23.png"

# The current directory's qelvo.dat is not looked at when --messages is given.
cp mine.dat qelvo.dat
shots here
check "qelvo.dat in the current directory is used without --messages" same_shots here txt
printf 'Only this\n' >other.txt
shots other --messages=other.txt
check "... but not with --messages" sh -c "! cmp -s other-23.png here-23.png"
rm qelvo.dat

# A faulty source: the tool's lines, exit 2, no show.
printf 'fine\n%%\na euro sign \xe2\x82\xac here\n%%\ntoo\n\nfar apart\n' >bad.txt
"$tool" build bad.txt bad.dat 2>tool.err
"$bin" --video=none --fast --mute --shot=0:never.png --messages=bad.txt >out.txt 2>err.txt
check "a faulty source exits 2" test $? -eq 2
grep -v '^thornwhistle' tool.err >tool.lines
grep -v '^thornwhistle' err.txt >show.lines
check "with the tool's lines, file, line and message number" \
    sh -c "test -s tool.lines && cmp -s tool.lines show.lines"
check "naming the euro sign and what to write" grep -q "^bad.txt:3: message 2, line 1: character '.*' (U+20AC) has no code page 437 form; write EUR instead\$" err.txt
check "and the empty line" grep -q '^bad.txt:6: message 3, line 2: empty' err.txt
check "and a last line of its own" \
    test "$(tail -n 1 err.txt)" = "thornwhistle: --messages: bad.txt: 2 problems; the show does not start"
check "before the show" test ! -e never.png -a ! -s out.txt

for args in "--messages=missing.txt" "--messages=" "--messages"; do
    "$bin" --video=none --fast --mute "$args" >/dev/null 2>err.txt
    check "$args exits 2" test $? -eq 2
    check "$args: one line naming the option" \
        sh -c "test \$(wc -l <err.txt) -eq 1 && grep -q -- '--messages' err.txt"
done
: >empty.txt
"$bin" --video=none --fast --mute --messages=empty.txt >/dev/null 2>err.txt
check "an empty file exits 2" test $? -eq 2
check "... saying it holds no messages" grep -q 'empty.txt holds no messages' err.txt
exit $fail
