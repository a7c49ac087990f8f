#!/bin/sh
# Static analysis: clang-tidy with the checks of .clang-tidy (bugs, and functions too complex to
# read) over the system's own sources (not the tests or benchmarks), against the compile
# commands of the asan build.
#
#   tools/tidy.sh              every source; when they all pass in a tree without uncommitted
#                              changes, the commit is recorded in tools/tidy-passed (commit it)
#   tools/tidy.sh --changed    the sources that changed since the commit recorded there
#   tools/tidy.sh REGEX...     the sources whose paths match
#
# The whole run takes about an hour of processor time, too long for every test run; the test
# command checks what changed instead. A changed source is checked itself; a changed header
# through the sources that include it, since the analyser reads a header only through them.
# When the recorded commit is not in the clone (a shallow one), everything is checked; when
# none is recorded yet, what changed since the last commit.
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=${TARN_JOBS:-$(nproc)}
passed_file=tools/tidy-passed
own_sources='^(?!.*/(tests|bench|fuzz)/).*\.cpp$'

# A configured folder keeps its options (the test command's, or those it was given), which a
# change here would have the next build compile anew; a new one is configured as the test
# command configures it.
configure() {
    if [ -f build/asan/CMakeCache.txt ]; then
        cmake -S . -B build/asan >/dev/null
    else
        cmake -S . -B build/asan -G Ninja -DTARN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" >/dev/null
    fi
}

# The tracked files that differ from commit $1, committed or not, and the untracked ones.
changed_since() {
    git diff --name-only --diff-filter=d "$1" --
    git ls-files --others --exclude-standard
}

# The system's own sources among the paths on standard input, and those that include the
# headers among them.
sources_to_check() {
    grep -v -E '(^|/)(tests|bench|fuzz)/' | while read -r path; do
        case $path in
        *.cpp) echo "$path" ;;
        *.h | *.inl)
            git grep -l -F "#include \"$path\"" -- '*.cpp' | grep -v -E '(^|/)(tests|bench|fuzz)/' ||
                true
            ;;
        esac
    done | sort -u
}

# One anchored pattern per path, as run-clang-tidy matches them against the build's files.
patterns() {
    sed -e 's/[.]/[.]/g' -e 's|^|/|' -e 's|$|$|'
}

check_changed() {
    if [ ! -s "$passed_file" ]; then
        # Until a whole run has passed, only what changed since the last commit is checked.
        echo "static analysis: no whole run recorded in $passed_file; run tools/tidy.sh once"
        base=HEAD~1
    else
        base=$(cat "$passed_file")
    fi
    if ! git cat-file -e "$base^{commit}" 2>/dev/null; then
        echo "static analysis: commit $base is not in this clone; checking every source"
        exec run-clang-tidy -quiet -j "$jobs" -p build/asan "$own_sources"
    fi
    # A check added or changed in the configuration may fire on what did not change.
    if changed_since "$base" | grep -q -x -F .clang-tidy; then
        echo "static analysis: .clang-tidy changed since $base; checking every source"
        exec run-clang-tidy -quiet -j "$jobs" -p build/asan "$own_sources"
    fi
    sources=$(changed_since "$base" | sources_to_check)
    if [ -z "$sources" ]; then
        echo "static analysis: no source changed since $base"
        exit 0
    fi
    echo "static analysis: $(echo "$sources" | wc -l) sources changed since $base"
    # shellcheck disable=SC2046
    exec run-clang-tidy -quiet -j "$jobs" -p build/asan $(echo "$sources" | patterns)
}

check_all() {
    run-clang-tidy -quiet -j "$jobs" -p build/asan "$own_sources"
    # The two marks are no sources: the g++ check's mark, moved and not yet committed, leaves
    # this check free to move its own.
    if [ -z "$(git status --porcelain -- . ':(exclude)tools/tidy-passed' ':(exclude)tools/gcc-passed')" ]
    then
        git rev-parse HEAD >"$passed_file"
        echo "static analysis: every source passed; $passed_file now names $(cat "$passed_file")"
    fi
}

configure
case ${1:-} in
"") check_all ;;
--changed) check_changed ;;
*) exec run-clang-tidy -quiet -j "$jobs" -p build/asan "$@" ;;
esac
