#!/bin/sh
# The key check of the test command (tools/keys.sh) fails on each pattern it names, with the
# file and line of the finding, and passes what it lets be: numbers that are no keys, a
# constant marked "not a key", the tests' own files. Each case is one source in a tree of its
# own, beside a small catalogue, checked by a copy of the check.
#
#   keys_check_test.sh CHECK    CHECK is the key check to test (tools/keys.sh)
set -eu
check=${1:?usage: keys_check_test.sh tools/keys.sh}
work=$(mktemp -d "${TMPDIR:-/tmp}/keys-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
mkdir -p "$work/tools" "$work/model" "$work/ui" "$work/tests"
cp "$check" "$work/tools/keys.sh"
catalogue='// The keys of the cases.
#pragma once
#include <cstdint>
namespace keys {
inline constexpr uint32_t kDuplex = 253;
inline constexpr uint32_t kPaperSize = 260;
inline constexpr uint32_t kOrientation = 265;
inline constexpr uint32_t kOutputBinNames = 314;
inline constexpr uint32_t kDuplexLock = 0x4000001C;
} // namespace keys'
printf '%s\n' "$catalogue" >"$work/model/ModelKeys.h"
git -C "$work" init -q

failed=0
# The cases of one run: each source in a file of its own, with the finding the check must
# print for it (a fixed text, with the file and line) or "pass".
cases=0
findings=""
case_() {
    what=$1 file=$2 expected=$3 code=$4
    cases=$((cases + 1))
    file=$(printf '%s' "$file" | sed "s/NN/$cases/")
    printf '%s\n' "$code" >"$work/$file"
    if [ "$expected" != pass ]; then
        findings="$findings$(printf '%s' "$expected" | sed "s/NN/$cases/")|$what
"
    fi
}
# Runs the check over the cases given since the last run: it must fail with every finding
# expected, and with no other, or pass when none is.
run() {
    status=0
    output=$(cd "$work" && sh tools/keys.sh 2>&1) || status=$?
    expected=$(printf '%s' "$findings" | grep -c . || true)
    if [ "$expected" -eq 0 ] && [ "$status" -ne 0 ]; then
        echo "FAIL: the check failed on code it should let be:"
        echo "$output"
        failed=$((failed + 1))
    elif [ "$expected" -ne 0 ] && [ "$status" -eq 0 ]; then
        echo "FAIL: the check passed code it should have failed on:"
        echo "$output"
        failed=$((failed + 1))
    fi
    printf '%s' "$findings" | while IFS='|' read -r finding what; do
        if ! printf '%s\n' "$output" | grep -q -F -x -- "$finding"; then
            echo "FAIL: $what: the check did not say"
            echo "  $finding"
            echo "$output"
            exit 1
        fi
    done || failed=$((failed + 1))
    found=$(printf '%s\n' "$output" | grep -c ': .*\(holds key\|looks a key up\|lists keys\|names keys\|carries the number\)' || true)
    if [ "$found" -ne "$expected" ]; then
        echo "FAIL: the check made $found findings, not $expected:"
        echo "$output"
        failed=$((failed + 1))
    fi
    rm -f "$work/ui/"*.cpp "$work/tests/"*.cpp
    findings=""
}

# --- Constants of keys --------------------------------------------------------------------
case_ "a scalar constant" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:2: kPaperKey holds key 260; name it from model/ModelKeys.h" \
    '#include <cstdint>
constexpr uint32_t kPaperKey = 260;'
case_ "a constant written in hexadecimal" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: kStateLock holds key 1073741852; name it from model/ModelKeys.h" \
    'static const unsigned kStateLock = 0x4000001Cu;'
case_ "an array constant" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: kDuplexSettings holds key 253; name it from model/ModelKeys.h" \
    'const unsigned kDuplexSettings[] = {253, 7};'
case_ "an enumerator" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: kPaperField holds key 260; name it from model/ModelKeys.h" \
    'enum Field { kPaperField = 260, kOther = 3 };'
case_ "a macro" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: PaperSizeKey holds key 260; name it from model/ModelKeys.h" \
    '#define PaperSizeKey 260'

# --- Look-ups by a number -----------------------------------------------------------------
case_ "a look-up by key" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: FindByKey(260, ...) looks a key up by its number; name it from model/ModelKeys.h" \
    'void f(T* settings) { settings->FindByKey(260); }'
case_ "an accessor's read" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: GetValue(253, ...) looks a key up by its number; name it from model/ModelKeys.h" \
    'void f(A& settings, short& v) { settings.GetValue(253, v); }'
case_ "a reference printer's value" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: Value(265, ...) looks a key up by its number; name it from model/ModelKeys.h" \
    'auto* angle = Value(265, 0);'
case_ "a value reader's key" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: ValueOr(..., 260) looks a key up by its number; name it from model/ModelKeys.h" \
    'short f(T* s) { return ValueOr(s, 260, 0); }'
case_ "a typed reader's key in hexadecimal" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: FindSetting(..., 1073741852) looks a key up by its number; name it from model/ModelKeys.h" \
    'auto* lock = FindSetting<V>(s, 0x4000001C);'

# --- Lists and tables of keys -------------------------------------------------------------
case_ "a list of keys" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: {253, 260, 265} lists keys by their numbers; name them from model/ModelKeys.h" \
    'void f() { for (unsigned key : {253, 260, 265}) g(key); }'
case_ "a table keyed by keys" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:2: a table of rows keyed {253, 260, 265} names keys by their numbers; name them from model/ModelKeys.h" \
    'struct Row { unsigned key; int value; };
const Row rows[] = {{253, 1}, {260, 2}, {265, 3}};'

# --- Names that carry a key's number ------------------------------------------------------
case_ "a name with a key's number" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: the name FindSetting314 carries the number of key 314" \
    'int FindSetting314();'
case_ "a member named by a key's number" ui/CaseNN.cpp \
    "ui/CaseNN.cpp:1: the name flag253_ carries the number of key 253" \
    'struct S { int flag253_; };'

run

# --- What the check lets be ---------------------------------------------------------------
case_ "names from the catalogue" ui/CaseNN.cpp pass \
    'void f(T* s) { s->FindByKey(keys::kPaperSize); ValueOr(s, keys::kDuplex, 0); }'
case_ "a constant whose name is no key's" ui/CaseNN.cpp pass \
    'constexpr int kMarginDots = 260;'
case_ "a constant marked as no key" ui/CaseNN.cpp pass \
    'constexpr unsigned kPaperKey = 260; // not a key: a string id'
case_ "a list with a number that is no key" ui/CaseNN.cpp pass \
    'const int sizes[] = {253, 260, 7};'
case_ "a list of two keys" ui/CaseNN.cpp pass \
    'const int sizes[] = {253, 253, 260};'
case_ "a feature class named by its key" ui/CaseNN.cpp pass \
    'class GKey260Feature; class GFeatureLock253;'
case_ "a test's own file" tests/CaseNNTest.cpp pass \
    'constexpr unsigned kPaperKey = 260; void f(T* s) { s->FindByKey(253); }'
case_ "numbers in comments and strings" ui/CaseNN.cpp pass \
    '// FindByKey(260) and {253, 260, 265}
const char* text = "GetValue(253, v) {253, 260, 265}";'

run

# The catalogue's own names are held to the rule too.
printf '%s\ninline constexpr unsigned kSetting265Copy = 1;\n' "$catalogue" >"$work/model/ModelKeys.h"
case_ "a catalogue name with a key's number" ui/CaseNN.cpp \
    "model/ModelKeys.h:11: the name kSetting265Copy carries the number of key 265" \
    'int f();'
run

if [ "$failed" -ne 0 ]; then
    echo "$failed case(s) of the key check failed"
    exit 1
fi
echo "key check: all $cases cases as expected"
