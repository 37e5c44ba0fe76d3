#!/bin/sh
# tavisk-scan's listing and site map of examples/site, byte for byte against the files kept in
# tests/expected/. The site is scanned from a copy, so the map is not written into the source
# tree; the copy's root is written ROOT/ in the listing and in the map (where a node without a
# name is shown by its full path).
#   golden_check.sh TAVISK_SCAN SOURCE_DIR [--update]
set -eu
scan=$1
src=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -R "$src/examples/site" "$dir/site"
root=$(printf '%s/site/' "$dir" | tr 'A-Z' 'a-z')
"$scan" --quiet --format tsv --sitemap "$dir/site/index.htm" | sed "s#$root#ROOT/#g" > "$dir/site.tsv"
sed "s#$root#ROOT/#g" "$dir/site/SiteMap.html" > "$dir/site-sitemap.html"
if [ "${3:-}" = --update ]; then
    cp "$dir/site.tsv" "$src/tests/expected/site.tsv"
    cp "$dir/site-sitemap.html" "$src/tests/expected/site-sitemap.html"
    exit 0
fi
status=0
diff -u "$src/tests/expected/site.tsv" "$dir/site.tsv" || status=1
cmp "$src/tests/expected/site-sitemap.html" "$dir/site-sitemap.html" || status=1
exit $status
