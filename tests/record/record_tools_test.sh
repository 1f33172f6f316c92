#!/bin/bash
# Recordings as other people's tools take them: a plain re-encode keeps every
# picture at its time, a cut without re-encoding starts at the time asked,
# the H.264 level fits the stream, an .mp4's subtitles are not default and
# still read, mkvextract extracts the .mkv subtitles
# (the same cues as the .webm's), a seek into the picture held at the end
# finds it, a full decode says nothing, and a GIF is about as small as
# gifsicle can make it, with the same pictures.
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
for tool in ffmpeg ffprobe mkvextract gifsicle; do
    command -v $tool >/dev/null || { echo "no $tool here"; exit $SKIP_STATUS; }
done
start_script_test "$1"
run="timeout 120 $bin --video=none --fast --start-time=12:00:00"
ff() { timeout 120 ffmpeg -nostdin -v error "$@"; }
probe() { timeout 60 ffprobe -v error "$@"; }
tick=0.0549254

# The parts: the credits and the end's hold (3590 on), the hold alone
# (3640 on), the first 640 s, the title, and a short 4K one.
# (four at a time).
while read -r name args; do
    $run $args --record=$name 2>$name.err &
    (($(jobs -r | wc -l) < 4)) || wait -n
done <<'PARTS'
credits.mp4 --record-from=3590
credits.mkv --record-from=3590
credits.webm --record-from=3590
hold.mp4 --record-from=3640
hold.webm --record-from=3640
hold.mkv --record-from=3640
hold.gif --record-from=3640
start.mp4 --record-to=640
start.webm --record-to=640
start.mkv --record-to=640
title.gif --record-to=17
big.mp4 --record-to=3 --record-size=3840x2160
changes.mp4 --record-from=3590 --record-fps=changes
PARTS
wait
files="credits.mp4 credits.mkv credits.webm hold.mp4 hold.webm hold.mkv hold.gif start.mp4 start.webm start.mkv title.gif big.mp4 changes.mp4"
for f in $files; do check "$f is recorded" test -s $f; done

# A full decode of each prints nothing: no timestamp goes back or repeats.
for f in $files; do
    ff -i $f -f null - >decode.txt 2>&1
    check "a full decode of $f prints nothing" test ! -s decode.txt
    [ -s decode.txt ] && head -3 decode.txt
done

# A plain transcode keeps every frame at its time (a constant rate: nothing
# for the encoder to guess).
# Each frame's time from the first's (Matroska's are whole milliseconds).
frame_times() {
    probe -select_streams v -show_entries frame=pts_time -of csv=p=0 "$1" | cut -d, -f1 | grep .
}
same_times() {
    paste -d, "$1" "$2" | awk -F, 'NR == 1 { a = $1; b = $2 }
        { d = ($1 - a) - ($2 - b); if (d < 0) d = -d; if (d > 0.001) exit 1 }'
}
for f in credits.mp4 credits.mkv; do
    ff -i $f -an -c:v libx264 -preset ultrafast -y re_$f.mp4
    frame_times $f >in.txt
    frame_times re_$f.mp4 >out.txt
    check "$f has its frames ($(wc -l <in.txt))" test "$(wc -l <in.txt)" -gt 2000
    check "a re-encode of $f keeps them all ($(wc -l <out.txt))" \
        test "$(wc -l <out.txt)" -eq "$(wc -l <in.txt)"
    check "... at their times" same_times in.txt out.txt
done

# A frame that repeats the one before costs next to nothing: at least half
# of the credits' frames are packets of a few bytes, and decode to exactly
# the picture before.
for f in credits.mp4 credits.mkv; do
    small=$(probe -select_streams v -show_entries packet=size -of csv=p=0 $f | awk '$1 < 40 { n++ } END { print n + 0 }')
    check "$f repeats pictures in packets of a few bytes ($small)" test "$small" -gt 1040
    same=$(ff -i $f -f framemd5 - | grep -v '^#' | awk -F, '$1 == 0 { if ($6 == last) n++; last = $6 } END { print n + 0 }')
    check "... each exactly the picture before ($same frames like the one before)" test "$same" -ge "$small"
done

# Key frames at least every 2 s, so a cut without re-encoding at 600 s
# starts within 2 s of it.
for f in start.mp4 start.webm start.mkv; do
    gap=$(probe -select_streams v -show_entries packet=pts_time,flags -of csv=p=0 $f |
        awk -F, '$2 ~ /K/ { if (seen && $1 - last > gap) gap = $1 - last; last = $1; seen = 1 }
                 END { print gap + 0 }')
    check "$f has a key frame at least every 2 s (at most $gap s apart)" \
        awk -v g="$gap" -v t=$tick 'BEGIN { exit !(g > 1 && g <= 2 + t) }'
    ff -ss 600 -i $f -t 30 -c copy -y cut_$f
    span=$(probe -select_streams v -show_entries packet=pts_time,duration_time -of csv=p=0 cut_$f |
        awk -F, 'NR == 1 { first = $1 } { end = $1 + ($2 == "N/A" ? 0 : $2) } END { print end - first }')
    check "a -c copy cut of $f at 600 s starts within 2 s of it (its 30 s span $span s)" \
        awk -v s="$span" 'BEGIN { exit !(s >= 29.5 && s <= 32.1) }'
done

# The level H.264 says is one whose limits the stream keeps, and low enough
# for ordinary decoders: macroblocks a frame and a second at most.
level_fits() {
    local f=$1 most=$2 line
    line=$(probe -select_streams v -show_entries stream=level,width,height,r_frame_rate -of csv=p=0 $f)
    echo "$line" | awk -F, -v most="$most" '
        BEGIN { split("30:1620:40500 31:3600:108000 32:5120:216000 40:8192:245760 41:8192:245760 42:8704:522240 50:22080:589824 51:36864:983040 52:36864:2073600", rows, " ")
                for (i in rows) { split(rows[i], r, ":"); fs[r[1]] = r[2]; mbps[r[1]] = r[3] } }
        { split($4, q, "/"); fps = q[1] / q[2]; mbs = ($1 / 16) * ($2 / 16); level = $3
          printf "%s: level %s for %dx%d at %.3f fps\n", FILENAME, level, $1, $2, fps > "/dev/stderr"
          exit !((level in fs) && level <= most && mbs <= fs[level] && mbs * fps <= mbps[level]) }'
}
check "credits.mp4's level fits it, at most 4.2" level_fits credits.mp4 42
check "changes.mp4's level fits it, at most 4.2" level_fits changes.mp4 42
check "big.mp4's (4K) level fits it, at most 5.1" level_fits big.mp4 51

# An .mp4's words are there to be turned on, as the Matroska ones: its
# subtitle track is not default (the picture and the sound are), and it
# still holds the cues.
defaults() { probe -show_entries stream=codec_type:stream_disposition=default -of csv=p=0 "$1" | tr '\n' ' '; }
for f in credits.mp4 start.mp4; do
    check "$f: picture and sound default, subtitles not ($(defaults $f))" \
        test "$(defaults $f)" = "video,1 audio,1 subtitle,0 "
    ff -i $f -map 0:s -f srt - >$f.srt
    check "... its subtitles still read ($(grep -c -- '-->' $f.srt) cues)" \
        test "$(grep -c -- '-->' $f.srt)" -gt 3
done
check "credits.mkv's subtitles are not default either" \
    test "$(probe -select_streams s -show_entries stream_disposition=default -of csv=p=0 credits.mkv)" = 0

# mkvextract takes the .mkv's words out; they are the .webm's cues.
timeout 60 mkvextract credits.mkv tracks 2:credits.ass >/dev/null
check "mkvextract extracts the .mkv's subtitles" test -s credits.ass
ff -i credits.webm -map 0:s -c:s copy -y credits.vtt
check "the .webm's subtitles stay WebVTT" test \
    "$(probe -select_streams s -show_entries stream=codec_name -of csv=p=0 credits.webm)" = webvtt
same_cues() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import re, sys
def t(s):
    h, m, rest = s.split(":")
    return int(h) * 3600 + int(m) * 60 + float(rest)
ass = []
for line in open(sys.argv[1], encoding="utf-8-sig"):
    if line.startswith("Dialogue:"):
        f = line.rstrip("\r\n").split(",", 9)
        # The place is an override at the front, {\an8} or {\an5}; at the
        # bottom there is none, as a WebVTT cue there has no line setting.
        place = re.match(r"\{\\an[58]\}", f[9])
        text = f[9][place.end():] if place else f[9]
        ass.append((t(f[1]), t(f[2]), text.replace("\\N", "\n"), place is not None))
vtt = []
blocks = open(sys.argv[2], encoding="utf-8").read().split("\n\n")
for b in blocks:
    lines = b.strip("\n").split("\n")
    for i, l in enumerate(lines):
        m = re.match(r"([\d:.]+) --> ([\d:.]+)(.*)", l)
        if m:
            s, e = (x if x.count(":") == 2 else "0:" + x for x in m.groups()[:2])
            vtt.append((t(s), t(e), "\n".join(lines[i + 1:]), "line:" in m.group(3)))
# Each from the first cue, as the two tools place the start differently
# (ASS in hundredths).
ok = len(ass) == len(vtt) and len(ass) > 5 and all(
    a[2] == v[2] and a[3] == v[3] and abs(a[0] - ass[0][0] - v[0] + vtt[0][0]) <= 0.011
    and abs(a[1] - ass[0][0] - v[1] + vtt[0][0]) <= 0.011 for a, v in zip(ass, vtt))
print(f"{len(ass)} ASS events, {len(vtt)} WebVTT cues", file=sys.stderr)
sys.exit(0 if ok else 1)
PY
}
check "... the same words at the same times as the .webm's cues" same_cues credits.ass credits.vtt

# A seek into the hold at the end gives the held picture.
for f in hold.mp4 hold.webm hold.mkv hold.gif; do
    length=$(probe -show_entries format=duration -of csv=p=0 $f)
    rm -f held.png last.png
    ff -ss "$(awk -v d="$length" 'BEGIN { print d - 2.5 }')" -i $f -frames:v 1 -y held.png
    ff -i $f -update 1 -y last.png
    check "a seek 2.5 s before the end of $f ($length s) gives a frame" test -s held.png
    psnr=$(ff -i held.png -i last.png -lavfi psnr=stats_file=- -f null - 2>&1 | sed -n 's/.*psnr_avg:\([0-9.inf]*\).*/\1/p' | head -1)
    check "... the held picture, the last one ($psnr dB)" \
        awk -v p="$psnr" -v gif=$([ ${f##*.} = gif ] && echo 1 || echo 0) \
        'BEGIN { exit !(p == "inf" || (!gif && p + 0 >= 40)) }'
done

# The title's GIF: at most 1.25 times what gifsicle -O3 makes of it, and
# the same pictures.
timeout 120 gifsicle -O3 title.gif -o title_o3.gif 2>/dev/null
ours=$(stat -c %s title.gif)
theirs=$(stat -c %s title_o3.gif)
check "the title's GIF ($ours bytes) is at most 1.25 times gifsicle -O3's ($theirs)" \
    test $((ours * 100)) -le $((theirs * 125))
pictures() { ff -i "$1" -f framemd5 -pix_fmt rgb24 - | grep -v '^#' | cut -d, -f6; }
check "... with the same pictures" test "$(pictures title.gif | md5sum)" = "$(pictures title_o3.gif | md5sum)"
check "... as many as the title's changes" test "$(pictures title.gif | wc -l)" -gt 250
exit $fail
