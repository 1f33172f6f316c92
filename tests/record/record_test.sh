#!/bin/bash
# --record's failures from the outside: each gives one clear line and its
# exit code, and leaves no file behind; its temporary file follows no link;
# SIGTERM ends it in a blocked write; a run without --record never maps
# FFmpeg's libraries; the progress line on a terminal.
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
start_script_test "$1"
run="$bin --video=none --fast --start-time=12:00:00"

# Usage errors: exit 2 before the show, one line naming the option.
while IFS='|' read -r what args expect; do
    $run $args 2>err.txt >/dev/null
    rc=$?
    check "$what exits 2" test "$rc" -eq 2
    check "$what is one line naming it" sh -c "test \$(wc -l <err.txt) -eq 1 && grep -q -- '$expect' err.txt"
done <<'CASES'
an unknown extension|--record=out.avi|unknown file type
no extension|--record=out|unknown file type
a size without x|--record=out.webm --record-size=1280|--record-size
an odd size|--record=out.webm --record-size=641x480|--record-size
a tiny size|--record=out.webm --record-size=8x6|--record-size
a bad start|--record=out.webm --record-from=soon|--record-from
an end before the start|--record=out.webm --record-from=20 --record-to=10|--record-to
a size without a file|--record-size=640x480|needs --record
CASES
check "no usage error leaves a file" test -z "$(ls | grep -v err.txt)"

# A directory that does not exist: exit 1, the file named, nothing left.
$run --record=nowhere/out.webm --record-to=1 2>err.txt >/dev/null
check "an unwritable file exits 1" test $? -eq 1
check "... with one line naming it" sh -c "test \$(wc -l <err.txt) -eq 1 && grep -q 'cannot write nowhere/out.webm' err.txt"

# A disk that fills during the show: a file size limit makes writes fail
# part way, as a full disk does. The show ends with exit 1 and one line.
mkdir full
for ext in webm mp4 gif flac; do
    (trap '' XFSZ; ulimit -f 8; exec $run --record=full/out.$ext --record-to=60) 2>err.txt >/dev/null
    rc=$?
    check "a full disk ($ext) exits 1" test "$rc" -eq 1
    check "... with one line saying why" sh -c "test \$(wc -l <err.txt) -eq 1 && grep -q 'cannot write full/out.$ext: File too large' err.txt"
    check "... and leaves no file ($ext)" test -z "$(ls full)"
done

# An end before --record-from: nothing to record, no empty file.
$run --keys="2 alt+2" --record=early.webm --record-from=30 2>err.txt >/dev/null
check "a show that ends before --record-from exits 1" test $? -eq 1
check "... and says so" grep -q "nothing recorded to early.webm" err.txt
check "... leaving no file" test ! -e early.webm

# A link to a file stays a link, to the recording; a pipe gets the stream.
touch real.opus && ln -s real.opus link.opus
$run --record=link.opus --record-to=5 2>/dev/null
check "a link is followed" sh -c "test -L link.opus && test -s real.opus"
mkfifo pipe.webm
cat pipe.webm >piped.webm &
$run --record=pipe.webm --record-to=5 2>/dev/null
rc=$?
wait
check "a pipe is written through" sh -c "test $rc -eq 0 && test -p pipe.webm && head -c 4 piped.webm | od -An -tx1 | tr -d ' ' | grep -q 1a45dfa3"
rm -f real.opus link.opus pipe.webm piped.webm

# The file is written under a name nobody can guess, made afresh: a link
# planted at the name it once had (FILE.PID.part; exec keeps the pid) is
# not followed, and the recording is a file of its own.
echo "not to be written" >victim.txt
cp victim.txt victim.orig
bash -c 'ln -s victim.txt planted.opus.$$.part; exec "$@"' planted $run --record=planted.opus \
    --record-to=5 2>/dev/null
check "a link at the old temporary name leaves its target alone" cmp -s victim.txt victim.orig
check "... and the recording is a file, not the link" sh -c "test -f planted.opus && test ! -L planted.opus && test -s planted.opus"
rm -f victim.txt victim.orig planted.opus planted.opus.*.part

# A pipe whose reader stops reading, and one that nobody opens: SIGTERM
# ends the run within 2 s with 143, even in the blocked write or open.
ends_on_sigterm() {
    local pid=$1 blocked_in=$2
    check "the recording blocks in $blocked_in" wait_until 20 grep -q "$blocked_in" /proc/$pid/wchan
    kill -TERM $pid
    end_within 2 $pid
    return $rc
}
mkfifo stalled.mkv lonely.webm
exec 3<>stalled.mkv
$run --record=stalled.mkv 2>err.txt &
ends_on_sigterm $! pipe_write
check "SIGTERM ends a recording blocked on a full pipe (143)" test $? -eq 143
check "... with nothing to report" test ! -s err.txt
exec 3<&-
$run --record=lonely.webm 2>err.txt &
ends_on_sigterm $! wait_for_partner
check "SIGTERM ends a recording waiting for its pipe's reader (143)" test $? -eq 143
check "... with nothing to report" test ! -s err.txt
rm -f stalled.mkv lonely.webm err.txt

# A plain run never loads the recorder or FFmpeg's libraries; a recording does.
maps_during() {
    "$@" >/dev/null 2>&1 &
    local pid=$! maps=""
    while kill -0 $pid 2>/dev/null; do maps+=$(cat /proc/$pid/maps 2>/dev/null); done
    wait $pid
    printf '%s' "$maps" | grep -o 'libavcodec\|thornwhistle-recorder\|thornwhistle$' | sort -u | tr '\n' ' '
}
check "a run without --record maps no libav*" test "$(maps_during $run)" = "thornwhistle "
check "a run with --record maps them" test "$(maps_during $run --record=m.opus --record-to=5)" = "libavcodec thornwhistle thornwhistle-recorder "

# Progress: one line redrawn on a terminal, cleared at the end; a summary.
if command -v script >/dev/null; then
    script -qfec "$run --record=p.opus --record-to=120" /dev/null >tty.txt 2>&1
    check "the progress line is drawn on a terminal" grep -q 'recording p.opus: 0:0' tty.txt
    check "... and cleared at the end" grep -q $'\r\e\[K' tty.txt
fi
$run --record=s.opus --record-to=60 2>err.txt >/dev/null
check "without a terminal, only the summary" sh -c "! grep -q 'recording s.opus' err.txt && grep -q 'recorded 0:01:00 of the show to s.opus' err.txt"
check "a finished recording leaves only its file" test -z "$(ls | grep '\.part$')"
exit $fail
