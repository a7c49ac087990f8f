#!/bin/sh
# Builds and runs every test: the format check, the layer check, the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the test programs that run threads under
# ThreadSanitizer, the benchmarks (built and run once, briefly) and each fuzz target for a
# bounded time. The static analysis (clang-tidy) is its own command: tools/tidy.sh.
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=${TARN_JOBS:-$(nproc)}
fuzz_seconds=${TARN_FUZZ_SECONDS:-10}

echo "== format"
tools/format.sh --check

echo "== layers"
cmake -S . -B build/asan -G Ninja -DTARN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
tools/layers.sh build/asan/layers.txt

echo "== unit tests (asan, ubsan)"
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== threads (tsan)"
cmake -S . -B build/tsan -G Ninja -DTARN_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build build/tsan -j "$jobs" --target threaded_tests
for program in $(cat build/tsan/threaded_tests.txt); do
    log=build/tsan/$program.log
    if ! TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build/tsan/bin/"$program" \
        --gtest_brief=1 >"$log" 2>&1
    then
        tail -n 80 "$log"
        echo "$program failed under ThreadSanitizer"
        exit 1
    fi
    tail -n 1 "$log"
done

echo "== release build and benchmarks (one short pass)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_TESTS=OFF \
    -DTARN_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j "$jobs" --target tarn_bench tarnhost tarnui
# The cases of a million elements take minutes with their peers; the brief pass leaves them
# to full runs.
build/bench/bin/tarn_bench --benchmark_min_time=0.001 --benchmark_filter='-/1000000(/|$)' \
    >/dev/null

echo "== fuzz targets (${fuzz_seconds}s each, $jobs at a time)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARN_BUILD_TESTS=OFF -DTARN_BUILD_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_all
# A target runs for its time on a processor of its own, so running one per processor leaves
# each the same fuzzing and the stage a fraction of its length.
if ! for source in fuzz/*.cpp; do basename "$source" .cpp; done |
    xargs -n 1 -P "$jobs" tools/fuzz-target.sh "$fuzz_seconds"
then
    echo "a fuzz target failed"
    exit 1
fi
echo "== all tests passed"
