#!/bin/sh
# Formats every source file in place, as the test command's format check wants it.
set -eu
cd "$(dirname "$0")/.."
git ls-files -co --exclude-standard -- '*.h' '*.cpp' | xargs -r clang-format -i
