#!/usr/bin/env bash
# The two scan orders side by side on the installed HTML manuals (PostgreSQL, Python, Boost):
# for each order the nodes made, the deepest level, the bytes of the site map, the scan time
# and the peak memory, and the shortest-path order's time and memory against depth first.
#
#   bench/orders.sh
#
# Settings (environment): RUNS (timed runs per order and manual, default 7), MAX_LINK (default
# 10000000: the whole manual), TAVISK (the binary; by default build-release/cli/tavisk-scan,
# built in Release when missing), NO_INSTALL=1 to use only the manuals installed already.
# The scan is timed as `tavisk-scan --quiet --format tsv --max-link N [--order shortest] START`
# with its listing sent to /dev/null; the site map is written in a run of its own, outside the
# timing, into a FIFO whose bytes are counted (depth first it runs to gigabytes).
# The table goes to stdout and to bench/out/orders.txt.
set -u
umask 022

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
out=$here/out
RUNS=${RUNS:-7}
MAX_LINK=${MAX_LINK:-10000000}
NO_INSTALL=${NO_INSTALL:-0}
TAVISK=${TAVISK:-$repo/build-release/cli/tavisk-scan}
MANUALS=(
    "PostgreSQL|/usr/share/doc/postgresql-doc-15/html/index.html|postgresql-doc-15"
    "Python|/usr/share/doc/python3/html/index.html|python3-doc"
    "Boost|/usr/share/doc/libboost1.74-doc/doc/html/index.html|libboost1.74-doc"
)
mkdir -p "$out"
say() { printf '%s\n' "$*" >&2; }

if [ "$NO_INSTALL" != 1 ]; then
    packages=(time)
    for m in "${MANUALS[@]}"; do packages+=("${m##*|}"); done
    "$repo/scripts/install-deps.sh" "${packages[@]}" >&2 || say "some packages could not be installed"
fi
if [ ! -x "$TAVISK" ]; then
    say "building tavisk-scan (Release) in build-release/"
    (cd "$repo" && cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF \
        -DTAVISK_GUI=OFF && cmake --build build-release -j --target tavisk-scan) >&2 ||
        { say "tavisk-scan could not be built"; exit 1; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a / b}'; }

# measure START ORDER_ARGS...: prints "nodes level mapbytes wall_s peak_kib".
measure() {
    local start=$1
    shift
    local walls=() peak=0 i rss
    for ((i = 0; i <= RUNS; i++)); do # run 0 warms the page cache and is dropped
        local t0=$EPOCHREALTIME
        /usr/bin/time -f '%M' -o "$work/rss" "$TAVISK" --quiet --format tsv --max-link "$MAX_LINK" \
            "$@" "$start" >"$work/tsv"
        local t1=$EPOCHREALTIME
        [ "$i" -eq 0 ] && continue
        walls+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
        rss=$(tail -n 1 "$work/rss")
        [ "$rss" -gt "$peak" ] && peak=$rss
    done
    local nodes level bytes
    nodes=$(wc -l <"$work/tsv")
    level=$(cut -f2 "$work/tsv" | sort -n | tail -n 1)
    rm -f "$work/map" && mkfifo "$work/map"
    wc -c <"$work/map" >"$work/bytes" &
    "$TAVISK" --quiet --format tsv --max-link "$MAX_LINK" "$@" --sitemap="$work/map" "$start" >/dev/null
    wait
    bytes=$(tr -d ' ' <"$work/bytes")
    local median
    median=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
    echo "$nodes $level $bytes $median $peak"
}

{
    echo "tavisk-scan in both orders, --max-link $MAX_LINK; $RUNS timed runs each after one dropped"
    echo "wall: median; peak: largest maximum resident set size of the timed runs"
    echo
    printf '%-11s %-9s %8s %6s %15s %8s %9s\n' manual order nodes level "site map bytes" "wall s" "peak MiB"
    for m in "${MANUALS[@]}"; do
        IFS='|' read -r name start _ <<<"$m"
        if [ ! -f "$start" ]; then
            printf '%-11s not installed (%s)\n' "$name" "$start"
            continue
        fi
        read -r dn dl db dw dp <<<"$(measure "$start")"
        read -r sn sl sb sw sp <<<"$(measure "$start" --order shortest)"
        printf '%-11s %-9s %8d %6d %15d %8.3f %9.1f\n' "$name" depth "$dn" "$dl" "$db" "$dw" \
            "$(ratio "$dp" 1024)"
        printf '%-11s %-9s %8d %6d %15d %8.3f %9.1f\n' "" shortest "$sn" "$sl" "$sb" "$sw" \
            "$(ratio "$sp" 1024)"
        printf '%-11s shortest / depth: time %.2f, memory %.2f, site map %.4f\n' "" \
            "$(ratio "$sw" "$dw")" "$(ratio "$sp" "$dp")" "$(ratio "$sb" "$db")"
    done
} | tee "$out/orders.txt"
