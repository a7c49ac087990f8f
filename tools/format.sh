#!/bin/sh
# Formats every source file in place, as the test command's format check wants it; with
# --check it changes nothing and fails when a file is not formatted so.
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--check" ]; then
    set -- --dry-run --Werror
else
    set -- -i
fi
# The sources are the files git knows of (and new ones it does not ignore): outside a git
# checkout there is no list, and no check passes on no files.
if ! files=$(git ls-files -co --exclude-standard -- '*.h' '*.cpp'); then
    echo "format: cannot list the sources with git; run this in a git checkout" >&2
    exit 1
fi
if [ -z "$files" ]; then
    echo "format: git lists no sources" >&2
    exit 1
fi
printf '%s\n' "$files" | xargs -d '\n' clang-format "$@"
