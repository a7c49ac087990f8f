#!/bin/sh
# Static analysis: clang-tidy with the bug-finding checks of .clang-tidy over the system's own
# sources (not the tests or benchmarks), against the compile commands of the asan build.
# Arguments, when given, name the sources to check instead of all.
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=${TARN_JOBS:-$(nproc)}
cmake -S . -B build/asan -G Ninja -DTARN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
if [ $# -gt 0 ]; then
    exec run-clang-tidy -quiet -j "$jobs" -p build/asan "$@"
fi
# Every source of the layers, the module and the host program.
exec run-clang-tidy -quiet -j "$jobs" -p build/asan \
    '^(?!.*/(tests|bench|fuzz)/).*\.cpp$'
