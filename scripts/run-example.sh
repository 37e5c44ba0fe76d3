#!/usr/bin/env bash
# Builds tavisk and opens its window. Without a display it shows the scan of the example
# site in examples/site with the command-line twin instead.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build-essential cmake ninja-build qt6-base-dev libxml2-dev libtomlplusplus-dev libcli11-dev libcurl4-openssl-dev libsqlite3-dev
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF >/dev/null
cmake --build build --target tavisk tavisk-scan
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/app/tavisk
fi
echo "No display found: scanning examples/site with tavisk-scan instead of opening the window."
build/cli/tavisk-scan examples/site/index.htm
