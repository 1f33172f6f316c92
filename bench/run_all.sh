#!/bin/sh
# Runs every benchmark of the build directory given.
build=${1:-build}
for b in "$build"/*_bench; do
    # The window's benchmark needs the display its script sets up.
    case "$b" in *window_bench) continue ;; esac
    [ -x "$b" ] && "$b"
done
for s in bench/*_bench.sh; do
    [ -f "$s" ] && bash "$s" "$build"
done
exit 0
