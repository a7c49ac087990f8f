#!/bin/sh
# Builds the module and the host program (release) and runs the host program's main
# job (loading the module and listing its exports). Arguments, when given, replace the
# default job.
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "${TARN_JOBS:-$(nproc)}" --target tarnhost tarnui
if [ $# -eq 0 ]; then
    set -- module
fi
exec build/release/bin/tarnhost "$@"
