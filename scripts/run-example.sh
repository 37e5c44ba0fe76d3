#!/usr/bin/env bash
# Builds tavisk-scan and scans the example site shipped in examples/site.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build-essential cmake ninja-build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF >/dev/null
cmake --build build --target tavisk-scan
build/cli/tavisk-scan examples/site/index.htm
