#!/usr/bin/env bash
# Takes the window's screenshot for the AppStream metainfo under Xvfb, from the example site,
# into packaging/screenshots/main-window.png (kept in the repository).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build-essential cmake ninja-build qt6-base-dev libxml2-dev libtomlplusplus-dev libcurl4-openssl-dev libsqlite3-dev \
    xvfb xauth \
    fonts-dejavu-core
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tavisk-screenshot
# A copy of the site, so that the picture shows a plain path rather than this checkout's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r examples/site "$work/site"
xvfb-run -a -s "-screen 0 1280x800x24" \
    build/packaging/tavisk-screenshot "$work/site/index.htm" packaging/screenshots/main-window.png
echo "written: packaging/screenshots/main-window.png"
