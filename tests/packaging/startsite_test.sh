#!/bin/bash
# The window started with a site on its command line opens it as the recent-sites menu does:
# the site is remembered among the recent sites, with its root.
set -u
bin=$(realpath "$1")
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"' EXIT
mkdir -p "$dir/cfg/tavisk" "$dir/site"
echo '<a href="a.htm">a</a>' >"$dir/site/index.htm"
echo '<p>a' >"$dir/site/a.htm"
ini=$dir/cfg/tavisk/tavisk.ini
cd "$dir" || exit 1
XDG_CONFIG_HOME=$dir/cfg QT_QPA_PLATFORM=offscreen "$bin" "$dir/site/index.htm" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do
    grep -qF "=$dir/site/" "$ini" 2>/dev/null && break
    sleep 0.1
done
grep -qF "=$dir/site/index.htm" "$ini" && grep -qF "=$dir/site/" "$ini" && exit 0
echo "the site given on the command line is not among the recent sites:"
cat "$ini" 2>/dev/null
exit 1
