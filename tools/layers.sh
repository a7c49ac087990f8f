#!/bin/sh
# The layer check: every #include "..." of the sources must run along the layer order, as the
# targets declare it (the map that CMake writes, by default build/asan/layers.txt).
#
#   - A file of a layer may include its own layer and the layers it uses (USES, and what
#     those use); a file in a folder that declares its targets must be named by one of them.
#   - A test folder tests one layer (tarn_add_test_suite): its files may include that layer,
#     what it uses, the test helpers of those layers' test folders and tests/support. A test
#     folder without a suite yet tests the layer of the folder it mirrors.
#   - Benchmarks and fuzz targets may include every layer and every test helper (fuzz targets
#     also the host's files, whose parsers of outside input they exercise); the host
#     program only the platform.
#   - Only tests, benchmarks, fuzz targets and the host include the test-only headers, and
#     the files that define them: the header's own source file, or a file of its layer named
#     for it (platform/ui/MachineReset.cpp for platform/store/Machine.h). The other
#     machine-side headers the platform may include too.
#   - Every file the map names is a source of the repository.
#   - No two folders include each other both ways, also where the order allows it (the
#     folders of the platform, which is one layer, and of the tests): a reader follows the
#     includes one way only.
#
# Prints each include that runs against the order, with file and line, and each pair of
# folders that include each other, and fails if any.
set -eu
cd "$(dirname "$0")/.."
map=${1:-build/asan/layers.txt}
if [ ! -r "$map" ]; then
    echo "layer check: no layer map at $map (configure the build first)" >&2
    exit 2
fi
# Which layer a test folder tests comes from its suite's declaration, which a build without the
# tests never reads: checked against such a map, the test files would fail for want of it.
if ! grep -q '^tests ' "$map"; then
    echo "layer check: $map comes from a build without the tests (TARN_BUILD_TESTS=OFF)," \
        "which does not say what layer each test folder tests; check against the map of a" \
        "build with them, such as build/asan/layers.txt" >&2
    exit 2
fi
files=$(git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cpp' '*.inl' '*.rc') || {
    echo "layer check: cannot list the sources" >&2
    exit 2
}
[ -n "$files" ] || { echo "layer check: no sources found" >&2; exit 2; }

# Each source file appears once (so that files without includes are checked for their
# place too), followed by its quoted includes with their lines.
for f in $files; do
    echo "@$f"
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f" || true
done | awk -v map="$map" '
function folder_of(path,   best, f) {
    best = ""
    for (f in folder_layer)
        if (index(path, f "/") == 1 && length(f) > length(best))
            best = f
    return best
}
# The unit a file belongs to: a layer, "tests:<layer>", "support", "bench", "fuzz", "host",
# or "" for files outside every known folder.
function unit_of(path,   f, dir) {
    if (path in file_layer)
        return file_layer[path]
    if (index(path, "tests/support/") == 1)
        return "support"
    if (index(path, "tests/") == 1) {
        # The deepest test folder that declares its suite (tests/output/xl inside
        # tests/output).
        dir = ""
        for (f in test_layer)
            if (index(path, f "/") == 1 && length(f) > length(dir))
                dir = f
        if (dir != "")
            return "tests:" test_layer[dir]
        f = folder_of(substr(path, 7))
        return f == "" ? "" : "tests:" folder_layer[f]
    }
    if (index(path, "bench/") == 1) return "bench"
    if (index(path, "fuzz/") == 1) return "fuzz"
    if (index(path, "host/") == 1) return "host"
    f = folder_of(path)
    return f == "" ? "" : folder_layer[f]
}
function allows(layer, used) { return ((layer SUBSEP used) in allowed) }
function folder_path(path) { return sub(/\/[^\/]*$/, "", path) ? path : "" }
function base_of(path) { sub(/^.*\//, "", path); sub(/\.[^.]*$/, "", path); return path }
# Whether a file defines (part of) a header: the source file of the same name, or a source
# file of the same layer whose name begins with the name of the header.
function defines(file, header) {
    if (file == substr(header, 1, length(header) - 2) ".cpp")
        return 1
    return file ~ /\.cpp$/ && unit_of(file) == unit_of(header) &&
           index(base_of(file), base_of(header)) == 1
}
function report(message) {
    print message
    failures++
}
BEGIN {
    while ((getline line < map) > 0) {
        n = split(line, w, " ")
        if (w[1] == "order") {
            if (!(w[4] in folder_layer))
                folder_layer[w[4]] = w[2]  # the folder'"'"'s lowest layer
            is_layer[w[2]] = 1
        } else if (w[1] == "allow") {
            for (i = 3; i <= n; i++)
                allowed[w[2], w[i]] = 1
            uses[w[2]] = n > 2 ? w[3] : ""
            for (i = 4; i <= n; i++)
                uses[w[2]] = uses[w[2]] " " w[i]
        } else if (w[1] == "file") {
            file_layer[w[2]] = w[3]
        } else if (w[1] == "declared") {
            declared[w[2]] = 1
        } else if (w[1] == "tests") {
            test_layer[w[2]] = w[3]
        } else if (w[1] == "testonly") {
            test_only[w[2]] = 1
        } else if (w[1] == "machine") {
            machine_side[w[2]] = 1
        }
    }
    failures = 0
}
/^@/ {
    file = substr($0, 2)
    listed[file] = 1
    unit = unit_of(file)
    if (unit == "" && index(file, "tools/") != 1 && index(file, "cmake/") != 1)
        report(file ": is in no folder of the layer order (cmake/TarnLayers.cmake)")
    else if ((unit in is_layer) && !(file in file_layer) && (folder_of(file) in declared))
        report(file ": no target of " folder_of(file) "/CMakeLists.txt names it")
    next
}
{
    colon = index($0, ":")
    line = substr($0, 1, colon - 1)
    text = substr($0, colon + 1)
    sub(/^[^"]*"/, "", text)
    sub(/".*$/, "", text)
    included = text
    from = folder_path(file)
    to = folder_path(included)
    if (to != "" && to != from)
        includes_between[from, to]++
    target = unit_of(included)
    where = file ":" line ": includes " included
    if (target == "")
        next  # outside the repository folders: not ours to check
    arranging = unit == "bench" || unit == "fuzz" || unit == "host" || unit == "support" ||
                index(unit, "tests:") == 1
    if (included in test_only) {
        if (!arranging && !defines(file, included))
            report(where ", which only tests, benchmarks, fuzz targets and the host may use")
        next
    }
    if (included in machine_side) {
        if (!arranging && unit != "tarnplatform")
            report(where ", which only the platform, tests, benchmarks, fuzz targets and the " \
                   "host may use")
        next
    }
    if (unit == "bench" || unit == "fuzz") {
        if ((target == "host" && unit == "bench") ||
            (target != unit && (target == "bench" || target == "fuzz")))
            report(where ", which " unit " may not use")
        next
    }
    if (unit == "host") {
        if (target != "host" && target != "tarnplatform")
            report(where " (" target "); the host program uses only the platform")
        next
    }
    if (unit == "support") {
        if (!(target in is_layer) && target != "support")
            report(where "; test support uses only the layers and itself")
        next
    }
    if (index(unit, "tests:") == 1) {
        tested = substr(unit, 7)
        if (target == "support")
            next
        if (index(target, "tests:") == 1) {
            if (!allows(tested, substr(target, 7)))
                report(where ", a test helper of " substr(target, 7) \
                       ", which tests of " tested " may not use")
            next
        }
        if (!(target in is_layer) || !allows(tested, target))
            report(where " (" target "), which tests of " tested " may not use" \
                   " (allowed: " uses[tested] ")")
        next
    }
    # A file of a layer.
    if (!(target in is_layer) || !allows(unit, target))
        report(where " (" target "), which " unit " may not use (allowed: " uses[unit] ")")
}
END {
    # A map that names what is no source here was written from other declarations than
    # these, and its verdicts would be about them.
    strange = 0
    for (f in file_layer)
        if (!(f in listed)) {
            print map ": names " f " (" file_layer[f] "), which is no source of the repository"
            strange++
        }
    pairs = 0
    for (key in includes_between) {
        split(key, ends, SUBSEP)
        if (ends[1] < ends[2] && ((ends[2], ends[1]) in includes_between)) {
            print ends[1] " and " ends[2] " include each other (" \
                  includes_between[ends[1], ends[2]] " and " \
                  includes_between[ends[2], ends[1]] " includes)"
            pairs++
        }
    }
    if (failures)
        print failures " include(s) against the layer order (cmake/TarnLayers.cmake)"
    if (pairs)
        print pairs " pair(s) of folders that include each other both ways"
    if (strange)
        print strange " file(s) of the layer map that are no sources"
    if (failures || pairs || strange)
        exit 1
}
'
