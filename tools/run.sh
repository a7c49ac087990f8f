#!/bin/sh
# Builds the module and the host program (release) and runs the host program's main job: on
# a fresh machine store in a temporary folder it adds the reference printer, shows its
# capabilities, converts a settings record, opens the document sheet and presses OK, and
# shows the record the driver writes. Arguments, when given, replace the main job with that
# host command (`tools/run.sh module` lists the module's exports).
#
# What the script prints of its own (the packages installed, the configuring, the build) goes
# to standard error, so that standard output carries the host command's output alone, byte for
# byte as build/release/bin/tarnhost gives it: `tools/run.sh record convert P --out - > r.rec`
# is the record and nothing else.
set -eu
here=$(pwd)
cd "$(dirname "$0")/.."
{
    tools/deps.sh
    tools/configure.sh build/release clang clang++ -DCMAKE_BUILD_TYPE=Release \
        -DTARN_BUILD_TESTS=OFF -DTARN_WERROR=ON
    cmake --build build/release -j "${TARN_JOBS:-$(nproc)}" --target tarnhost tarnui
} >&2
host=$(pwd)/build/release/bin/tarnhost
if [ $# -gt 0 ]; then
    # The command runs in the folder it was asked in, as tarnhost itself would: the files it
    # names (--store S.db, --out r.rec) are that folder's.
    cd "$here"
    exec "$host" "$@"
fi
folder=$(mktemp -d -t tarn.XXXXXX)
trap 'rm -rf "$folder"' EXIT
store="$folder/machine.db"
printer="Tarn ColorLaser 5600"
step() {
    printf '\n$ tarnhost'
    for word in "$@"; do
        case $word in
        *" "*) printf " '%s'" "$word" ;;
        *) printf ' %s' "$word" ;;
        esac
    done
    printf '\n'
    "$host" --store "$store" "$@"
}
step printer add "$printer" --driver "Tarn ColorLaser 5600 VQL" --port LPT1:
step caps "$printer"
# The steps run in the job's folder, so that each reads as a command a person can run.
cd "$folder"
step record convert "$printer" --out converted.rec
step sheet "$printer" --document --do ok
step record "$printer" --in converted.rec
cat <<'END'

This run's store is a temporary one and goes with it. Without --store, tarnhost keeps its
machine in $XDG_DATA_HOME/tarn/machine.db (~/.local/share/tarn/machine.db), which stays:
'tools/run.sh printer add ...' adds a printer there, 'tools/run.sh --help' lists the commands.
END
