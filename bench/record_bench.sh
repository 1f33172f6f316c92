#!/bin/sh
# The whole show recorded with --fast at 1280x960 on two processors, to
# .webm and to .mp4: wall time, file size and peak RSS. Targets: at most
# 120 s and 30 MB each.
#   record_bench.sh [BUILD [BEFORE]]
# With BEFORE, another build (an earlier commit's) records the same hour
# turn about with BUILD, RUNS times each (default 2), and the lines give
# both, their ratio, whether every packet of the two files is the same, and
# whether the files are (a .webm's differs by its random identifiers).
# CPUS=LIST pins to other processors than 0,1, when something else runs there.
build=${1:-build}
before=${2:-}
runs=${RUNS:-2}
bin=$(realpath "$build/thornwhistle")
packets=$(realpath "$build/record_packets" 2>/dev/null)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cpus=${CPUS:-0,1}
if ! taskset -c "$cpus" true 2>/dev/null; then
    echo "record_bench: taskset cannot pin to processors $cpus; running unpinned"
    cpus=""
fi
# record PROGRAM FILE: the hour, "WALL RSS" on stdout (the best of its runs).
record() {
    # No keys: the show runs to the finale's prompt, about 3659 s of its clock.
    ${cpus:+taskset -c $cpus} /usr/bin/time -f "%e %M" -o "$dir/t" "$1" --video=none --fast \
        --start-time=12:00:00 --record="$2" >/dev/null 2>&1
    cat "$dir/t"
}
best() { sort -n | head -1; }
for ext in webm mp4; do
    file="$dir/hour.$ext"
    if [ -z "$before" ]; then
        read wall rss <<EOT
$(record "$bin" "$file")
EOT
        size=$(stat -c %s "$file" 2>/dev/null || echo 0)
        echo "record_bench: .$ext, the hour at 1280x960${cpus:+ on processors $cpus}:" \
            "${wall} s wall, $((size / 1000)) kB, ${rss} KB peak RSS"
        continue
    fi
    old=$(realpath "$before/thornwhistle")
    : >"$dir/old" && : >"$dir/new"
    i=0
    while [ $i -lt "$runs" ]; do
        record "$old" "$dir/before.$ext" >>"$dir/old"
        record "$bin" "$file" >>"$dir/new"
        i=$((i + 1))
    done
    read old_wall old_rss <<EOT
$(best <"$dir/old")
EOT
    read wall rss <<EOT
$(best <"$dir/new")
EOT
    same=unknown
    if [ -x "$packets" ]; then
        "$packets" "$dir/before.$ext" >"$dir/before.txt"
        "$packets" "$file" >"$dir/after.txt"
        if cmp -s "$dir/before.txt" "$dir/after.txt"; then
            same="yes ($(wc -l <"$dir/after.txt") packets)"
        else
            same=no
        fi
    fi
    files=no
    cmp -s "$dir/before.$ext" "$file" && files=yes
    echo "record_bench: .$ext, the hour at 1280x960${cpus:+ on processors $cpus}, best of $runs:" \
        "before ${old_wall} s, after ${wall} s (ratio $(echo "$wall $old_wall" | awk '{printf "%.2f", $1 / $2}'));" \
        "$(($(stat -c %s "$file") / 1000)) kB; peak RSS ${old_rss} KB before, ${rss} KB after;" \
        "packets the same: $same; files the same: $files"
done
