#!/bin/sh
# Configures a build folder with the compilers given: tools/configure.sh DIR CC CXX OPTIONS...
# A folder that an earlier build made with another compiler is emptied first, since CMake
# cannot change the compiler of a folder in place.
set -eu
cd "$(dirname "$0")/.."
folder=$1
cc=$2
cxx=$3
shift 3
if [ -f "$folder/CMakeCache.txt" ] &&
    ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=$(command -v "$cxx")\$" "$folder/CMakeCache.txt"
then
    rm -rf "$folder"
fi
CC=$cc CXX=$cxx cmake -S . -B "$folder" -G Ninja "$@" >/dev/null
