#!/bin/sh
# Builds and runs every test: the format check, the layer check, the static analysis and the
# g++ check of the sources changed since the whole tree last passed each, the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, each benchmark case once, the test programs
# that run threads under ThreadSanitizer and each fuzz target for a bounded time.
#
# Two configurations compile the system, both with clang and warnings as errors: build/asan
# (the sanitizers and the fuzzers' coverage: the unit tests, the benchmarks and the fuzz
# targets link the same objects) and build/tsan (the threaded test programs). build/gcc is
# configured, never built, and only when a source changed since the last whole g++ check: g++
# checks the changed files for its own warnings. Compilations go through ccache, so a second
# run, in this clone or a fresh one on the same machine, compiles only what changed.
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=${TARN_JOBS:-$(nproc)}
fuzz_seconds=${TARN_FUZZ_SECONDS:-10}

started=$(date +%s)
stage_start=$started
stage_name=""
stage_times=""
stage() {
    now=$(date +%s)
    if [ -n "$stage_name" ]; then
        stage_times="$stage_times$(printf '%6ss  %s' $((now - stage_start)) "$stage_name")
"
    fi
    stage_name=$1
    stage_start=$now
    [ -n "$1" ] && echo "== $1"
    return 0
}

stage "format"
tools/format.sh --check

stage "keys"
tools/keys.sh

# The sanitized builds carry line tables alone as debugging information: a report of
# AddressSanitizer, UndefinedBehaviorSanitizer or ThreadSanitizer names each frame's function,
# file and line as with full debugging information, while the variables' and types'
# descriptions, which only a debugger reads, no longer cost each of the two configurations'
# compilations and links.
sanitized_flags="-gline-tables-only -O1"

stage "layers"
tools/configure.sh build/asan clang clang++ -DTARN_SANITIZE=ON -DTARN_BUILD_FUZZ=ON \
    -DTARN_BUILD_BENCH=ON -DTARN_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="$sanitized_flags"
tools/layers.sh build/asan/layers.txt

stage "static analysis"
# The sources changed since the whole tree last passed (tools/tidy-passed); tools/tidy.sh
# alone checks them all and moves that mark.
tools/tidy.sh --changed

stage "g++ warnings"
# The test command's builds are clang's; the files changed since the whole tree last passed
# the g++ check (tools/gcc-passed) are compiled once by g++ for its warnings (tools/check-gcc.sh
# alone checks them all and moves that mark).
tools/check-gcc.sh --changed "$jobs"

stage "unit tests (asan, ubsan)"
cmake --build build/asan -j "$jobs"
# The ThreadSanitizer build runs beside the unit tests and the benchmarks at the lowest
# priority: it takes a processor only when they leave one idle (the host program's tests wait
# out the three-second pause of each printer's set-up, and the longest programs end alone),
# and its own stage finishes it. It is ninja's own, which stops its compilations when it is
# stopped, as it is when the run ends before that stage.
tools/configure.sh build/tsan clang clang++ -DTARN_SANITIZE_THREAD=ON -DTARN_WERROR=ON \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$sanitized_flags"
nice -n 19 ninja -C build/tsan -j "$jobs" threaded_tests >build/tsan/beside.log 2>&1 &
tsan_build=$!
trap 'kill "$tsan_build" 2>/dev/null || true' EXIT
# The pictures the tests leave for a person to look at (test-pictures) are this run's.
rm -rf build/asan/test-pictures
# Twice as many test programs as processors: the host program's tests spend much of their
# time in the three-second pause of each printer's set-up, when a processor would idle (on two
# processors this run took 12 minutes instead of 16).
ctest --test-dir build/asan --output-on-failure -j "$((jobs * 2))"

stage "benchmarks (each case once, sanitized)"
tools/bench-pass.sh "$jobs"

stage "threads (tsan)"
# The build begun beside the unit tests ends, and what it left or failed is built here at full
# priority, where a failure shows.
wait "$tsan_build" || true
trap - EXIT
cmake --build build/tsan -j "$jobs" --target threaded_tests
# One program a processor; a program that fails shows the end of its log.
if ! xargs -n 1 -P "$jobs" sh -c '
    log=build/tsan/$0.log
    # A program that hangs fails after half an hour rather than holding the run.
    if TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" timeout -k 10 1800 \
        build/tsan/bin/tests/"$0" --gtest_brief=1 >"$log" 2>&1
    then
        echo "-- $0: $(tail -n 1 "$log")"
    else
        tail -n 80 "$log"
        echo "$0 failed under ThreadSanitizer"
        exit 255
    fi' <build/tsan/threaded_tests.txt
then
    exit 1
fi

stage "fuzz targets (${fuzz_seconds}s each, $jobs at a time)"
# A target runs for its time on a processor of its own, so running one per processor leaves
# each the same fuzzing and the stage a fraction of its length.
if ! for source in fuzz/fuzz_*.cpp; do basename "$source" .cpp; done |
    xargs -n 1 -P "$jobs" tools/fuzz-target.sh "$fuzz_seconds"
then
    echo "a fuzz target failed"
    exit 1
fi

stage ""
echo "== time per stage"
printf '%s' "$stage_times"
printf '%6ss  in all\n' $(($(date +%s) - started))
echo "== all tests passed"
