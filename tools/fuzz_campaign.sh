#!/bin/sh
# A fuzzing campaign: every fuzz target of BUILD for SECONDS, JOBS at a time,
# each starting from its seed corpus in fuzz/corpus. New inputs gather in
# BUILD/fuzz-corpus/NAME, crashes in BUILD/fuzz-crashes, logs in
# BUILD/fuzz-logs. Prints one line a target: runs, coverage, corpus size,
# crashes (crash, leak, timeout and out-of-memory inputs) and the inputs that
# took longer than 10 s (a load on the machine makes those; not a failure).
# Usage: sh tools/fuzz_campaign.sh BUILD SECONDS JOBS
set -eu
build=$(realpath "$1")
seconds=$2
jobs=$3
seeds=$(realpath "$(dirname "$0")/../fuzz/corpus")
mkdir -p "$build/fuzz-corpus" "$build/fuzz-crashes" "$build/fuzz-logs"

targets=$(cd "$build" && ls *_fuzz)
for name in $targets; do
    mkdir -p "$build/fuzz-corpus/$name"
done
# shellcheck disable=SC2016
echo "$targets" | tr ' ' '\n' | xargs -P "$jobs" -I NAME sh -c '
    cd "$1/fuzz-logs" &&
    "$1/NAME" -max_total_time="$2" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$1/fuzz-crashes/NAME-" "$1/fuzz-corpus/NAME" "$3/NAME" \
        >"$1/fuzz-logs/NAME.log" 2>&1 || true' sh "$build" "$seconds" "$seeds"

status=0
printf '%-22s %12s %8s %8s %8s %6s\n' target runs cov corpus crashes slow
for name in $targets; do
    log="$build/fuzz-logs/$name.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    corpus=$(ls "$build/fuzz-corpus/$name" | wc -l)
    crashes=$(ls "$build/fuzz-crashes" | grep -Ec "^$name-(crash|leak|timeout|oom)-" || true)
    slow=$(ls "$build/fuzz-crashes" | grep -c "^$name-slow-unit-" || true)
    printf '%-22s %12s %8s %8s %8s %6s\n' "$name" "${runs:-?}" "${cov:-?}" "$corpus" "$crashes" \
        "$slow"
    [ "$crashes" -eq 0 ] || status=1
done
exit $status
