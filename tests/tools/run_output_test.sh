#!/bin/sh
# tools/run.sh with a host command gives on standard output what the host program gives in
# the same folder, byte for byte, and nothing else: what the script prints of its own (the
# packages it installs, the configuring, the build's lines) goes to standard error. The main
# job, run with no command, prints its steps on standard output from its first line.
#
# The scripts run as they are, in a tree of their own: its build/release is a small CMake
# project, configured and built by the real cmake and ninja, whose tarnhost is a link to the
# host program of the build under test (so the release build is not made again), and whose
# packages are all installed but one, which apt-get (a stand-in that prints as apt does)
# installs, as root.
#
#   run_output_test.sh TOOLS TARNHOST    TOOLS is the tools/ folder, TARNHOST the host program
set -eu
tools=${1:?usage: run_output_test.sh TOOLS TARNHOST}
tarnhost=${2:?usage: run_output_test.sh TOOLS TARNHOST}
work=$(mktemp -d "${TMPDIR:-/tmp}/run-output.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
tree=$work/tree
mkdir -p "$tree/tools" "$work/stand-ins"
for script in run.sh deps.sh configure.sh; do
    cp "$tools/$script" "$tree/tools/$script"
done
cat >"$tree/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.20)
project(run_output_fixture NONE)
add_custom_target(tarnhost ALL
    COMMAND \${CMAKE_COMMAND} -E make_directory \${CMAKE_BINARY_DIR}/bin
    COMMAND \${CMAKE_COMMAND} -E create_symlink "$tarnhost" \${CMAKE_BINARY_DIR}/bin/tarnhost)
add_custom_target(tarnui ALL COMMAND \${CMAKE_COMMAND} -E echo "the module is built")
END
# Every package is installed but cmake, and the one who runs the script is root.
cat >"$work/stand-ins/dpkg-query" <<'END'
#!/bin/sh
eval "package=\${$#}"
[ "$package" = cmake ] && exit 1
printf 'install ok installed'
END
cat >"$work/stand-ins/apt-get" <<'END'
#!/bin/sh
echo "Reading package lists..."
echo "apt-get $*"
END
printf '#!/bin/sh\necho 0\n' >"$work/stand-ins/id"
chmod +x "$work/stand-ins/"*

failed=0
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}
# Runs the script with the words in the work folder: its standard output in run.out, its
# standard error in run.err; answers its exit code.
script() {
    status=0
    (cd "$work" && PATH="$work/stand-ins:$PATH" TARN_JOBS=1 sh tree/tools/run.sh "$@" \
        >run.out 2>run.err) || status=$?
    return $status
}
# Runs the host program itself with the words in the work folder, into host.out.
host() {
    (cd "$work" && "$tarnhost" "$@" >host.out 2>host.err)
}
# The script's standard output is the host's, byte for byte.
compare() {
    what=$1
    if ! cmp -s "$work/run.out" "$work/host.out"; then
        fail "$what: tools/run.sh gave $(wc -c <"$work/run.out") bytes on standard output, the host program $(wc -c <"$work/host.out"):"
        head -c 600 "$work/run.out" | od -c | head -n 12
    fi
}

printer="Tarn ColorLaser 5600"
driver="Tarn ColorLaser 5600 VQL"
# A listing, on the first run (a package installed, the build configured and made) and on a
# later one.
host --store S.db printer list
script --store S.db printer list || fail "printer list: exit $status: $(cat "$work/run.err")"
compare "printer list (the first run: packages, configuring, building)"
for said in "installing: cmake" "Reading package lists..." "the module is built"; do
    grep -q -F -- "$said" "$work/run.err" || fail "the script's own line '$said' is not on standard error"
done
script --store S.db printer list || fail "printer list again: exit $status"
compare "printer list (a later run)"
# A record on standard output (--out -), and a command that fails with its exit code.
host --store S.db printer add "$printer" --driver "$driver" --port LPT1:
host --store S.db record convert "$printer" --out -
[ -s "$work/host.out" ] || fail "the host program wrote no record"
script --store S.db record convert "$printer" --out - || fail "record convert: exit $status: $(cat "$work/run.err")"
compare "record convert --out -"
host --store S.db caps Nowhere || true
script --store S.db caps Nowhere || true
[ "$status" -eq 1 ] || fail "caps of no printer: exit $status through tools/run.sh, not 1"
compare "caps of no printer"
grep -q -F "Nowhere" "$work/run.err" || fail "caps of no printer: the host's error is not on standard error"

# The main job: its steps are standard output from the first line on.
script || fail "the main job: exit $status: $(tail -n 5 "$work/run.err")"
first=$(sed -n 2p "$work/run.out")
[ "$(head -c 1 "$work/run.out")" = "" ] && [ "$first" = "\$ tarnhost printer add '$printer' --driver '$driver' --port LPT1:" ] ||
    fail "the main job's standard output does not begin with its first step: $(head -n 3 "$work/run.out")"
grep -q -F "sheet closed with OK" "$work/run.out" || fail "the main job did not show the sheet's OK"

if [ "$failed" -ne 0 ]; then
    echo "$failed check(s) of tools/run.sh failed"
    exit 1
fi
echo "tools/run.sh: standard output is the host command's alone"
