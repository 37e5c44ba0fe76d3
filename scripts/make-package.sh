#!/usr/bin/env bash
# Builds the two Debian packages tavisk-scan_VERSION_ARCH.deb (the command line) and
# tavisk_VERSION_ARCH.deb (the window) with CPack from the install rules of one build, in
# build-package/ (or the build folder given), and prints their paths, tavisk-scan's first.
#   scripts/make-package.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-package}
scripts/install-deps.sh build-essential cmake ninja-build qt6-base-dev libxml2-dev libtomlplusplus-dev libcli11-dev libcurl4-openssl-dev libsqlite3-dev \
    help2man dpkg-dev file
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF \
    -DTAVISK_REQUIRE_MAN=ON >/dev/null
cmake --build "$build"
rm -f "$build"/tavisk_*.deb "$build"/tavisk-scan_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log"; exit 1; }
ls "$PWD/$build"/tavisk-scan_*.deb "$PWD/$build"/tavisk_*.deb
