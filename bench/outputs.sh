#!/bin/sh
# Peak memory and time of the outputs on inputs that once cost the square of their size or a
# read per key: the site map of a chain of 8000 pages (a 1.09 GB file) and the root file
# dialog on a 199 MB settings file.
#   bench/outputs.sh [BUILD_DIR]    (default build; needs cli/tavisk-scan and bench/tavisk-ini-bench)
set -eu
build=${1:-build}
scan=$build/cli/tavisk-scan
inibench=$build/bench/tavisk-ini-bench
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" <<'PY'
import os, sys
dir = sys.argv[1]
os.mkdir(os.path.join(dir, "chain"))
n = 8000
for i in range(n):
    with open(os.path.join(dir, "chain", f"p{i}.htm"), "w") as f:
        f.write(f'<a href="p{i + 1}.htm">' if i + 1 < n else "")
with open(os.path.join(dir, "tavisk.ini"), "w") as f:
    f.write("[CONFIG]\nEditor=ed\n[JUNK]\n")
    size, i = 0, 0
    while size < 199 << 20:
        line = f"k{i}=some value\n"
        f.write(line)
        size += len(line)
        i += 1
    f.write("[START]\nid00=/old/index.htm\n[PATH]\nid00=/old/\n")
PY
measure() {
    /usr/bin/time -v "$@" 2>"$dir/time" >"$dir/out"
    printf '%-12s %s, peak %s KB %s\n' "$label" \
        "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time")" \
        "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time")" \
        "$(cat "$dir/out" | head -c 200 | grep -v '	' || true)"
}
label="site map" measure "$scan" --quiet --format tsv --sitemap="$dir/map.html" "$dir/chain/p0.htm"
echo "             $(stat -c %s "$dir/map.html") bytes written"
label="tavisk.ini" measure "$inibench" "$dir/tavisk.ini"
