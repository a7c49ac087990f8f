#!/bin/sh
# The g++ check: the sources, tests and benchmarks of the repository compiled by g++ for their
# diagnostics alone (-fsyntax-only), each with the flags its build gives it and -Werror. The
# test command builds with clang; a warning that only g++ gives would otherwise first show in
# the build of someone who builds with the machine's default compiler.
#
#   tools/check-gcc.sh [JOBS]            every file; when they all pass in a tree without
#                                        uncommitted changes, the commit is recorded in
#                                        tools/gcc-passed (commit it)
#   tools/check-gcc.sh --changed [JOBS]  the files that changed since the commit recorded there
#
# JOBS compilations run at a time (by default TARN_JOBS, else every processor). Every file
# takes more than an hour of processor time with an empty compiler cache, too long for
# every test run; the test command checks what changed instead. A changed source is checked
# itself, a changed header through the files that include it. When the recorded commit is
# not in the clone (a shallow one), everything is checked; when none is recorded yet, what
# changed since the last commit.
#
# The compilations come from build/gcc, a folder configured with g++ and never built, and go
# through ccache as the builds' do, so that a second run, in this clone or a fresh one on the
# same machine, reads the cache for the files that did not change. Prints the diagnostics of
# every file that has any and fails if one does. The warnings that only the optimiser finds
# (those of a built object) are outside it; they never stop a build, which keeps warnings as
# warnings unless TARN_WERROR is on.
set -eu
cd "$(dirname "$0")/.."
mode=all
if [ "${1:-}" = --changed ]; then
    mode=changed
    shift
fi
jobs=${1:-${TARN_JOBS:-$(nproc)}}
folder=build/gcc
passed_file=tools/gcc-passed

# The tracked files that differ from commit $1, committed or not, and the untracked ones.
changed_since() {
    git diff --name-only --diff-filter=d "$1" --
    git ls-files --others --exclude-standard
}

# The sources among the paths on standard input, and those that include the headers among
# them.
sources_to_check() {
    while read -r path; do
        case $path in
        *.cpp) echo "$path" ;;
        *.h | *.inl) git grep -l -F "#include \"$path\"" -- '*.cpp' || true ;;
        esac
    done | sort -u
}

if [ "$mode" = changed ]; then
    if [ ! -s "$passed_file" ]; then
        echo "g++ check: no whole run recorded in $passed_file; run tools/check-gcc.sh once"
        base=HEAD~1
    else
        base=$(cat "$passed_file")
    fi
    if ! git cat-file -e "$base^{commit}" 2>/dev/null; then
        echo "g++ check: commit $base is not in this clone; checking every file"
        mode=all
    else
        changed_sources=$(changed_since "$base" | sources_to_check)
        if [ -z "$changed_sources" ]; then
            echo "g++ check: no source changed since $base"
            exit 0
        fi
    fi
fi

tools/configure.sh "$folder" gcc g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_WERROR=ON \
    -DTARN_BUILD_BENCH=ON
if [ "$mode" = changed ]; then
    echo "$changed_sources" >"$folder/syntax-sources"
else
    : >"$folder/syntax-sources"
fi
# One command a line: the folder's own compile command of each file of the repository, with
# the object left out; only the sources named, when some are. The files the build generates
# (resource notes, the precompiled headers' stubs) are left out; a source that two targets
# compile is checked once, with the first one's flags.
python3 - "$folder" "$PWD" >"$folder/syntax-commands" <<'EOF'
import json, os, shlex, shutil, sys

folder, root = sys.argv[1], sys.argv[2]
with open(os.path.join(folder, "syntax-sources")) as f:
    wanted = {os.path.join(root, line.strip()) for line in f if line.strip()}
build = os.path.join(root, "build") + os.sep
launcher = ["env", "CCACHE_BASEDIR=" + root, "CCACHE_NOHASHDIR=true",
            "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"]
if "CCACHE_MAXSIZE" not in os.environ:
    launcher.append("CCACHE_MAXSIZE=25G")
ccache = shutil.which("ccache")
seen = set()
with open(os.path.join(folder, "compile_commands.json")) as f:
    entries = json.load(f)
for entry in entries:
    source = os.path.realpath(entry["file"])
    if not source.startswith(root + os.sep) or source.startswith(build) or source in seen:
        continue
    if wanted and source not in wanted:
        continue
    seen.add(source)
    command = []
    skip = False
    for word in shlex.split(entry["command"]):
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c":
            command.append(word)
    command.insert(1, "-fsyntax-only")
    if ccache:
        command = launcher + [ccache] + command
    print("cd " + shlex.quote(entry["directory"]) + " && " + shlex.join(command))
EOF
count=$(wc -l <"$folder/syntax-commands")
if [ "$mode" = changed ]; then
    echo "g++ check: the files changed since $base, $count to compile"
fi
# A file with diagnostics prints them whole, one file at a time, and the run goes on to the
# end so that one run shows them all.
if ! xargs -r -d '\n' -n 1 -P "$jobs" sh -c '
    log=$(mktemp)
    if eval "$0" >"$log" 2>&1 && [ ! -s "$log" ]; then
        rm -f "$log"
    else
        cat "$log"
        rm -f "$log"
        exit 1
    fi' <"$folder/syntax-commands"
then
    echo "g++ check: g++ warns about the files above (of $count compiled)"
    exit 1
fi
echo "-- g++ check: $count compiled, no warnings"
# The two marks are no sources: the static analysis's mark, moved and not yet committed, leaves
# this check free to move its own.
if [ "$mode" = all ] &&
    [ -z "$(git status --porcelain -- . ':(exclude)tools/gcc-passed' ':(exclude)tools/tidy-passed')" ]
then
    git rev-parse HEAD >"$passed_file"
    echo "g++ check: every file passed; $passed_file now names $(cat "$passed_file")"
fi
