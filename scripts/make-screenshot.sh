#!/usr/bin/env bash
# Takes the window's screenshot for the AppStream metainfo under Xvfb: examples/faults scanned
# and checked, the "Site health" pane open, into packaging/screenshots/main-window.png (kept in
# the repository). The site is shown where a user keeps one, /home/you/website, by a mount
# namespace of its own (a tmpfs over /home that only this run sees), so that no scratch or
# checkout path is on show. Needs root or unprivileged user namespaces.
#   scripts/make-screenshot.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh build-essential cmake ninja-build qt6-base-dev libxml2-dev libtomlplusplus-dev libcli11-dev libcurl4-openssl-dev libsqlite3-dev \
    xvfb xauth fonts-dejavu-core util-linux
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target tavisk-screenshot
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$build/packaging/tavisk-screenshot" "$stage/"
cp -r examples/faults "$stage/website"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
unshare --mount "${as_root[@]}" env STAGE="$stage" bash -eu -c '
    mount -t tmpfs tmpfs /home
    mkdir -p /home/you
    cp -r "$STAGE/website" /home/you/website
    cd /home/you
    HOME=/home/you XDG_CONFIG_HOME= xvfb-run -a -s "-screen 0 1280x900x24" \
        "$STAGE/tavisk-screenshot" /home/you/website/index.htm "$STAGE/shot.png"'
cp "$stage/shot.png" packaging/screenshots/main-window.png
echo "written: packaging/screenshots/main-window.png"
