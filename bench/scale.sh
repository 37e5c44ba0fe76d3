#!/usr/bin/env bash
# Times tavisk-scan at scale: generated sites of 100k, 1M and 10M links and three manuals
# read whole, each beside linklint and a plain `cat` of the pages the scan read, in the same
# run, and prints one table per site with wall time, peak RSS, bytes per node and the ratios.
#
#   bench/scale.sh
#
# Settings (environment): RUNS (timed runs of each command, default 3; the median is
# shown), SCALE_SITES (default "100000 1000000 10000000 postgresql python boost": a number
# is a generated site of that many links), SCALE_DIR (where generated sites go, default
# bench/out/scale; a 10M-link site takes about 4 GB), LINKLINT_MAX (linklint is run on
# generated sites up to this many links only, default 1000000: above it takes minutes and
# gigabytes), TAVISK (the binary, default build-release/cli/tavisk-scan, built when
# missing). Results go to bench/out/scale-report.txt and bench/out/scale-samples.tsv.
set -u
umask 022

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
out=$here/out
RUNS=${RUNS:-3}
SCALE_SITES=${SCALE_SITES:-100000 1000000 10000000 postgresql python boost}
SCALE_DIR=${SCALE_DIR:-$out/scale}
LINKLINT_MAX=${LINKLINT_MAX:-1000000}
TAVISK=${TAVISK:-$repo/build-release/cli/tavisk-scan}
SAMPLES=$out/scale-samples.tsv
SITES=$out/scale-sites.tsv
logs=$out/logs

mkdir -p "$out" "$logs" "$SCALE_DIR"
: >"$SAMPLES"
: >"$SITES"

say() { printf '%s\n' "$*" >&2; }

if [ ! -x "$TAVISK" ]; then
    say "building tavisk-scan (Release) in build-release/"
    (cd "$repo" && cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release &&
        cmake --build build-release -j 4 --target tavisk-scan) >"$logs/scale-build.log" 2>&1 ||
        { say "the build failed, see $logs/scale-build.log"; exit 1; }
fi
[ -x /usr/bin/time ] || { say "/usr/bin/time is missing (Debian package time)"; exit 1; }

# sample SITE TOOL CMD...: one run under /usr/bin/time -v; wall seconds and peak RSS (KiB).
sample() {
    local site=$1 tool=$2 tv=$out/scale-time.txt t0 t1 rss
    shift 2
    t0=$EPOCHREALTIME
    /usr/bin/time -v -o "$tv" "$@" >/dev/null 2>>"$logs/scale-$site-$tool.log"
    t1=$EPOCHREALTIME
    rss=$(awk -F': *' '/Maximum resident set size/ {print $2}' "$tv")
    printf '%s\t%s\t%s\t%s\n' "$site" "$tool" "$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", b - a}')" \
        "${rss:-0}" >>"$SAMPLES"
}

# measure SITE TOOL CMD...: RUNS runs, interleaved by the caller's loop.
bench_site() {
    local site=$1 label=$2 start=$3 root=$4 links=${5:-0}
    local tsv=$out/scale-$site.tsv pages=$out/scale-$site-pages.lst
    say "$label"
    "$TAVISK" --quiet --format tsv --max-link 10000000 "$start" "$root" >"$tsv"
    # The pages the scan read (kind 1, accepted, not empty), as spelled on disk: the model
    # holds paths in lower case, so they are matched against a listing of the folder.
    local counts nodes npages
    counts=$(python3 - "$tsv" "$root" "$pages" <<'EOF'
import os, sys
tsv, root, out = sys.argv[1:4]
read = set()
nodes = 0
for line in open(tsv, encoding="utf-8", errors="surrogateescape"):
    f = line.rstrip("\n").split("\t")
    nodes += 1
    if f[2] == "1" and f[3] == "1" and f[4] != "0":
        read.add(f[5])
found = []
for d, _, files in os.walk(root):
    for name in files:
        p = os.path.join(d, name)
        if p.lower() in read:
            found.append(p)
with open(out, "wb") as o:
    o.write(b"\0".join(os.fsencode(p) for p in found))
print(nodes, len(found))
EOF
)
    nodes=${counts% *}
    npages=${counts#* }
    printf '%s\t%s\t%s\t%s\n' "$site" "$label" "$nodes" "$npages" >>"$SITES"
    xargs -0 cat <"$pages" >/dev/null # warm the page cache for every tool alike
    local run_linklint=1 doc=$out/scale-linklint-doc
    [ "$links" -gt "$LINKLINT_MAX" ] && run_linklint=0
    command -v linklint >/dev/null 2>&1 || run_linklint=0
    local i
    for ((i = 0; i < RUNS; i++)); do
        sample "$site" floor xargs -0 -a "$pages" cat
        sample "$site" scan "$TAVISK" --quiet --format tsv --max-link 10000000 "$start" "$root"
        sample "$site" check "$TAVISK" --check --quiet "$start" "$root"
        if [ $run_linklint = 1 ]; then
            rm -rf "$doc"
            mkdir -p "$doc"
            sample "$site" linklint linklint -quiet -silent -no_warn_index -limit 100000000 \
                -root "$root" -doc "$doc" /@
        fi
    done
}

say "machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(uname -sr); binary $TAVISK"
for site in $SCALE_SITES; do
    case $site in
    postgresql) bench_site "$site" "PostgreSQL manual" /usr/share/doc/postgresql-doc-15/html/index.html \
        /usr/share/doc/postgresql-doc-15/html/ ;;
    python) bench_site "$site" "Python manual" /usr/share/doc/python3/html/index.html \
        /usr/share/doc/python3/html/ ;;
    boost) bench_site "$site" "Boost manual" /usr/share/doc/libboost1.74-doc/doc/html/index.html \
        /usr/share/doc/libboost1.74-doc/doc/html/ ;;
    *[!0-9]* | '') say "unknown site: $site" ;;
    *)
        dir=$SCALE_DIR/site-$site
        if [ ! -f "$dir/index.htm" ]; then
            say "generating $dir"
            python3 "$here/gensite.py" "$dir" --links "$site" >&2 || { say "gensite.py failed"; continue; }
        fi
        bench_site "gen$site" "generated site, $site links" "$dir/index.htm" "$dir/" "$site"
        ;;
    esac
done

python3 - "$SAMPLES" "$SITES" <<'EOF' | tee "$out/scale-report.txt"
import statistics, sys
samples = {}
for line in open(sys.argv[1]):
    site, tool, wall, rss = line.rstrip("\n").split("\t")
    samples.setdefault((site, tool), []).append((float(wall), int(rss)))
for line in open(sys.argv[2]):
    site, label, nodes, pages = line.rstrip("\n").split("\t")
    nodes = int(nodes)
    print("\n== %s: %d nodes, %s pages read" % (label, nodes, pages))
    print("%-10s %9s %10s %7s %12s %10s" % ("tool", "wall s", "peak MiB", "runs", "bytes/node", "x cat"))
    fig = {}
    for tool in ("scan", "check", "linklint", "floor"):
        runs = samples.get((site, tool))
        if not runs:
            continue
        wall = statistics.median(w for w, _ in runs)
        rss = max(r for _, r in runs)
        fig[tool] = (wall, rss)
    floor = fig.get("floor", (0, 0))[0]
    for tool, (wall, rss) in fig.items():
        print("%-10s %9.3f %10.1f %7d %12.0f %10s" % (tool, wall, rss / 1024, len(samples[(site, tool)]),
              rss * 1024 / nodes, "%.2f" % (wall / floor) if floor else "-"))
    if "linklint" in fig:
        for tool in ("scan", "check"):
            if tool in fig:
                print("%s / linklint: wall %.3f, peak %.3f" % (tool, fig[tool][0] / fig["linklint"][0],
                      fig[tool][1] / fig["linklint"][1]))
    if "check" in fig:
        print("check: %.3f s per million nodes" % (fig["check"][0] / nodes * 1e6))
EOF
