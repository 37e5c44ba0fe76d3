#!/usr/bin/env bash
# "Check site" in the window against tavisk-scan --check on the Python manual (and on the
# PostgreSQL manual), offscreen: the window's time over the command line's, the longest the
# event loop waited meanwhile, and how soon Cancel ends a check.
#
#   bench/check-window.sh [RUNS]
#
# Builds build-release/ (Release) when its programs are missing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
"$repo/scripts/install-deps.sh" python3-doc postgresql-doc-15
build=$repo/build-release
if [ ! -x "$build/bench/tavisk-check-bench" ] || [ ! -x "$build/cli/tavisk-scan" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF \
        -DTAVISK_GUI=ON >/dev/null
    cmake --build "$build" -j "$(nproc)" --target tavisk-check-bench tavisk-scan
fi
for start in /usr/share/doc/python3/html/index.html /usr/share/doc/postgresql-doc-15/html/index.html; do
    "$build/bench/tavisk-check-bench" "$start" "${1:-5}" "$build/cli/tavisk-scan"
    echo
done
