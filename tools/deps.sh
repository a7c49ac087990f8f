#!/bin/sh
# Installs the packages the build needs that are missing (Debian; run as root).
# Installs without recommendations, so every package the build and the tests use is named.
# ccache keeps what a build compiled for the next build on the machine, and lld links the
# sanitized programs quickly. libclang-rt-dev carries the sanitizer and fuzzer runtimes that
# clang links with (clang itself only recommends it). The raster tests read their JPEG
# streams back with libjpeg-turbo's djpeg and their run-length rows with Ghostscript's
# RunLengthDecode; the PostScript tests run their jobs in Ghostscript and check data blocks
# with python3; the XL tests read the TrueType segments they download back with
# python3-fonttools. fonts-wine carries the metric twin of the system's dialog font, which
# draws the dialogs so that their texts fit where their templates placed them.
set -eu
# All it prints, apt's output with it, goes to standard error: the scripts that run it before a
# command leave standard output to that command alone.
exec >&2
packages="cmake ninja-build ccache g++ clang lld libclang-rt-dev clang-format clang-tidy git pkg-config
libgtest-dev libbenchmark-dev zlib1g-dev libjpeg-dev libsqlite3-dev libtsan2 libfreetype-dev
libpng-dev fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-wine fonts-ipafont-gothic liblmdb-dev libabsl-dev libcereal-dev binutils-mingw-w64-x86-64
libjpeg62-turbo-dev libjpeg-turbo-progs ghostscript python3 psutils t1utils python3-fonttools libcairo2-dev"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $p"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages:$missing"
        echo "install them as root (apt-get install$missing) or run this command as root"
        exit 1
    fi
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing
fi
