#!/bin/sh
# The whole show recorded with --fast at 1280x960 on two processors, to
# .webm and to .mp4: wall time, file size and peak RSS. Targets: at most
# 120 s and 30 MB each.
build=${1:-build}
bin=$(realpath "$build/thornwhistle")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cpus=0,1
if ! taskset -c "$cpus" true 2>/dev/null; then
    echo "record_bench: taskset cannot pin to processors $cpus; running unpinned"
    cpus=""
fi
for ext in webm mp4; do
    file="$dir/hour.$ext"
    # No keys: the show runs to the finale's key, about 3654 s of its clock.
    ${cpus:+taskset -c $cpus} /usr/bin/time -f "%e %M" -o "$dir/t" "$bin" --video=none --fast \
        --start-time=12:00:00 --record="$file" >/dev/null 2>&1
    read wall rss <"$dir/t"
    size=$(stat -c %s "$file" 2>/dev/null || echo 0)
    echo "record_bench: .$ext, the hour at 1280x960${cpus:+ on processors $cpus}:" \
        "${wall} s wall, $((size / 1000)) kB, ${rss} KB peak RSS"
done
