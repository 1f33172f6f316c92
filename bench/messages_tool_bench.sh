#!/bin/sh
# thornwhistle-messages check and list on hostile files of 64 KiB, 1 MiB and
# 16 MiB (the most the show reads): all markers ("NKNK", a stray every two
# bytes), and markers between pairs of line ends ("NKNK" then two CRs, every
# line after a line end starting a row of the index). Wall time and peak
# resident memory of each run. Target: at most a few times the file's size in
# memory, and a second or two for the 16 MiB file.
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
