#!/usr/bin/env bash
# Times tavisk-scan --check beside linklint on the three manuals read whole, pinned to 1, 2
# and 4 cores (taskset), runs interleaved, and the scan on one core for the check's CPU
# share; prints the medians: wall time, CPU time (user + sys), peak RSS and the ratios
# (linklint's wall time over the check's, the check's CPU over the scan's, the check's peak
# over linklint's).
#
#   bench/checkcores.sh
#
# Settings (environment): RUNS (runs of each command, default 5), CORES (default "1 2 4"),
# TAVISK (the binary, default build-release/cli/tavisk-scan, built when missing),
# NO_INSTALL=1 to use only what is installed. Samples go to bench/out/checkcores.tsv.
set -u
umask 022

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
out=$here/out
RUNS=${RUNS:-5}
CORES=${CORES:-1 2 4}
TAVISK=${TAVISK:-$repo/build-release/cli/tavisk-scan}
SAMPLES=$out/checkcores.tsv
mkdir -p "$out"
: >"$SAMPLES"

say() { printf '%s\n' "$*" >&2; }

[ "${NO_INSTALL:-0}" = 1 ] ||
    "$repo/scripts/install-deps.sh" linklint time postgresql-doc-15 python3-doc libboost1.74-doc
if [ ! -x "$TAVISK" ]; then
    say "building tavisk-scan (Release) in build-release/"
    (cd "$repo" && cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTAVISK_GUI=OFF &&
        cmake --build build-release -j 4 --target tavisk-scan) >"$out/checkcores-build.log" 2>&1 ||
        { say "the build failed, see $out/checkcores-build.log"; exit 1; }
fi

MANUALS="postgresql|/usr/share/doc/postgresql-doc-15/html/
python|/usr/share/doc/python3/html/
boost|/usr/share/doc/libboost1.74-doc/doc/html/"

# sample SITE CORES TOOL CMD...: one run, its wall and CPU seconds and peak KB appended.
sample() {
    local site=$1 cores=$2 tool=$3
    shift 3
    local cpus=0
    [ "$cores" -gt 1 ] && cpus=0-$((cores - 1))
    /usr/bin/time -o "$out/checkcores-time" -f '%e %U %S %M' taskset -c "$cpus" "$@" \
        >/dev/null 2>&1
    set -- $(tail -1 "$out/checkcores-time")
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$site" "$cores" "$tool" "$1" \
        "$(echo "$2 + $3" | bc)" "$4" >>"$SAMPLES"
}

echo "$MANUALS" | while IFS='|' read -r site root; do
    [ -f "$root/index.html" ] || { say "$site: not installed, left out"; continue; }
    say "$site"
    doc=$out/checkcores-linklint
    for run in $(seq "$RUNS"); do
        for cores in $CORES; do
            sample "$site" "$cores" check "$TAVISK" --check --quiet "$root/index.html" "$root"
            rm -rf "$doc" && mkdir -p "$doc"
            sample "$site" "$cores" linklint linklint -quiet -silent -no_warn_index \
                -limit 100000000 -root "$root" -doc "$doc" /@
        done
        sample "$site" 1 scan "$TAVISK" --quiet --format tsv --max-link 10000000 \
            "$root/index.html" "$root"
    done
done

python3 - "$SAMPLES" <<'EOF'
import collections, statistics, sys
rows = collections.defaultdict(list)
for line in open(sys.argv[1]):
    site, cores, tool, wall, cpu, peak = line.split("\t")
    rows[(site, int(cores), tool)].append((float(wall), float(cpu), int(peak)))
def med(key, i):
    return statistics.median(r[i] for r in rows[key])
for site in dict.fromkeys(k[0] for k in rows):
    scan_cpu = med((site, 1, "scan"), 1)
    print(f"{site}: scan on one core {med((site, 1, 'scan'), 0):.3f} s, CPU {scan_cpu:.3f} s")
    for cores in sorted({k[1] for k in rows if k[0] == site and k[2] == "check"}):
        c, l = (site, cores, "check"), (site, cores, "linklint")
        print(f"  {cores} core(s): check {med(c, 0):.3f} s (CPU {med(c, 1):.3f} s, "
              f"{med(c, 2) / 1024:.1f} MB), linklint {med(l, 0):.3f} s ({med(l, 2) / 1024:.1f} MB)"
              f"; linklint / check {med(l, 0) / med(c, 0):.1f}x, check CPU / scan CPU "
              f"{med(c, 1) / scan_cpu:.2f}, check peak / linklint peak "
              f"{med(c, 2) / med(l, 2):.2f}")
EOF
