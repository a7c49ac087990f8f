#!/bin/sh
# Installs the packages the build needs that are missing (Debian; run as root).
set -eu
packages="cmake ninja-build g++ clang clang-format clang-tidy git pkg-config libgtest-dev
libbenchmark-dev zlib1g-dev libjpeg-dev libsqlite3-dev libtsan2 libfreetype-dev libpng-dev
fonts-dejavu-core"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing
fi
