#!/bin/sh
# thornwhistle-messages check and list on hostile files of 64 KiB, 1 MiB and
# 16 MiB (the most the show reads): all markers ("NKNK", a stray every two
# bytes), and markers between pairs of line ends ("NKNK" then two CRs, every
# line after a line end starting a row of the index). Wall time and peak
# resident memory of each run. Target: at most a few times the file's size in
# memory, and a second or two for the 16 MiB file. Then the build of
# sources of that size.
build=${1:-build}
tool=$(realpath "$build/thornwhistle-messages")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

for size in 65536 1048576 16777216; do
    for kind in markers markers-crs; do
        file="$dir/$kind-$size.dat"
        /usr/bin/python3 -c '
import sys
size, kind, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
unit = b"NKNK" if kind == "markers" else b"NKNKMM"  # M is the stored CR
open(path, "wb").write((unit * (size // len(unit) + 1))[:size])
' "$size" "$kind" "$file"
        for command in check list; do
            /usr/bin/time -f "%e %M" -o "$dir/t" "$tool" "$command" "$file" >/dev/null 2>&1
            # A faulty file ends check with status 1, which time notes first.
            read wall kib <<EOT
$(tail -n 1 "$dir/t")
EOT
            echo "messages_tool_bench: $command $kind $size bytes: ${wall}s wall, peak RSS ${kib} KiB ($(echo "$kib $size" | awk '{printf "%.2f", $1 * 1024 / $2}') x the file)"
        done
    done
done

# thornwhistle-messages build on 16 MiB sources: one line of it all (refused
# for its length), one of control characters (a fault each, 100 shown), and
# short messages (all sound: a file of 1.2 million records).
for kind in one-line controls short-messages; do
    file="$dir/$kind.txt"
    /usr/bin/python3 -c '
import sys
kind, path, size = sys.argv[1], sys.argv[2], 1 << 24
unit = {"one-line": b"a", "controls": b"\x01", "short-messages": b"Hello there\n%\n"}[kind]
open(path, "wb").write((unit * (size // len(unit) + 1))[:size])
' "$kind" "$file"
    /usr/bin/time -f "%e %M" -o "$dir/t" "$tool" build "$file" "$dir/out.dat" >/dev/null 2>&1
    read wall kib <<EOT
$(tail -n 1 "$dir/t")
EOT
    echo "messages_tool_bench: build $kind 16777216 bytes: ${wall}s wall, peak RSS ${kib} KiB ($(echo "$kib" | awk '{printf "%.2f", $1 * 1024 / 16777216}') x the file)"
done
