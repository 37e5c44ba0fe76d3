#!/usr/bin/env bash
# Builds everything and runs every test: once as built, once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev python3 chromium \
    qt6-base-dev libxml2-dev
# The HTML manuals that the check's model comparison (label manuals) reads.
scripts/install-deps.sh postgresql-doc-15 valgrind libxslt1-dev
jobs=$(nproc)

# The configurations are the presets of CMakePresets.json: tests, asan and fuzz.
cmake --preset tests >/dev/null
cmake --build --preset tests -j "$jobs"
ctest --preset tests -j "$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Every fuzz target for a fixed, short number of runs, under the same sanitizers.
scripts/run-fuzz.sh 10000
