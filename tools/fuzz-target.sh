#!/bin/sh
# Runs one fuzz target of build/asan for a bounded time over its corpus and seeds:
# tools/fuzz-target.sh SECONDS NAME. Prints the run's last line, or, when the target failed,
# the end of its log and exits with 255, which stops the xargs of the test command that runs
# several at once from starting more.
set -eu
cd "$(dirname "$0")/.."
seconds=$1
name=$2
corpus=build/asan/fuzz/corpus/$name
mkdir -p "$corpus"
seeds=""
[ -d "fuzz/seeds/$name" ] && seeds="fuzz/seeds/$name"
log=build/asan/fuzz/$name.log
# shellcheck disable=SC2086
if ! build/asan/bin/"$name" -max_total_time="$seconds" -artifact_prefix=build/asan/fuzz/ \
    "$corpus" $seeds >"$log" 2>&1
then
    echo "-- $name failed:"
    tail -n 60 "$log"
    exit 255
fi
echo "-- $name: $(tail -n 1 "$log")"
