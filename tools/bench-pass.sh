#!/bin/sh
# Runs every benchmark case once, briefly, in the sanitized build: tools/bench-pass.sh JOBS.
# The pass checks that each case runs and measures nothing; it takes the smallest size of
# each case (the larger ones run the same code for minutes under the sanitizers) and splits
# the cases over JOBS processes. Prints each failing part's log and exits 1 when one fails.
set -eu
cd "$(dirname "$0")/.."
jobs=$1
program=build/asan/bin/tarn_bench
folder=build/asan/bench-pass
rm -rf "$folder"
mkdir -p "$folder"
"$program" --benchmark_list_tests --benchmark_filter='-/(10000|100000|1000000)(/|$)' \
    >"$folder/cases"
# Part i takes every JOBS-th case, as one anchored pattern of names.
i=0
while [ "$i" -lt "$jobs" ]; do
    awk -v n="$jobs" -v i="$i" 'NR % n == i {
        gsub(/[][\\.^$*+?(){}|]/, "\\\\&"); names = names (names ? "|" : "") $0 }
        END { print "^(" names ")$" }' "$folder/cases" >"$folder/part$i.filter"
    i=$((i + 1))
done
# The peers' own leaks (fontconfig keeps its configuration for the process's life) are theirs.
export LSAN_OPTIONS="suppressions=$PWD/bench/lsan-peers.supp"
failed=0
pids=""
for filter in "$folder"/part*.filter; do
    log=${filter%.filter}.log
    ( timeout -k 10 1800 "$program" --benchmark_min_time=0.001 --benchmark_filter="$(cat "$filter")" \
        >"$log" 2>&1 || {
        echo "-- benchmarks of $(basename "$log" .log) failed:"
        tail -n 60 "$log"
        exit 1
    }) &
    pids="$pids $!"
done
for pid in $pids; do
    wait "$pid" || failed=1
done
[ "$failed" -eq 0 ] || exit 1
echo "-- $(wc -l <"$folder/cases") benchmark cases ran"
