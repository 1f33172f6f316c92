#!/bin/sh
# The whole show on the virtual clock, title to the finale's key, headless:
# wall time and peak memory. Targets: under 1 s and under 10 MB.
build=${1:-build}
bin="$build/thornwhistle"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# A key at the prompt: the show lasts about 3650 s on its clock.
keys="3700 q; 3700 code:13"
best=""
for i in 1 2 3 4 5; do
    /usr/bin/time -f "%e %M" -o "$dir/t" "$bin" --video=none --fast --start-time=12:00:00 \
        --keys="$keys" >/dev/null 2>&1
    read wall rss <"$dir/t"
    echo "show_bench: run $i: ${wall}s wall, ${rss} KB peak RSS"
done
