#!/usr/bin/env bash
# Compares the outputs of two tavisk-scan binaries byte for byte: the tsv (both orders), the
# JSON, the site map and the check's text and JSON reports, with their exit statuses, on the
# examples, the three manuals read whole and a generated site.
#
#   bench/identity.sh [BASE_BINARY [NEW_BINARY]]
#
# BASE_BINARY defaults to /work/base/build-tests/cli/tavisk-scan, NEW_BINARY to
# build-release/cli/tavisk-scan. IDENTITY_SITES names the sites (default "site faults
# postgresql python boost 1000000"; a number is a generated site of that many links, made in
# SCALE_DIR, default bench/out/scale, when missing). Exits 1 when anything differs.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
BASE=${1:-/work/base/build-tests/cli/tavisk-scan}
NEW=${2:-$repo/build-release/cli/tavisk-scan}
IDENTITY_SITES=${IDENTITY_SITES:-site faults postgresql python boost 1000000}
SCALE_DIR=${SCALE_DIR:-$here/out/scale}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# run WHICH NAME START ROOT ARGS...: output, stderr and status of one binary into $work.
run() {
    local which=$1 name=$2 start=$3 root=$4 bin
    shift 4
    [ "$which" = base ] && bin=$BASE || bin=$NEW
    "$bin" "$@" "$start" "$root" >"$work/$which.$name.out" 2>"$work/$which.$name.err"
    echo $? >"$work/$which.$name.rc"
}

same() {
    local name=$1 f
    for f in out err rc; do
        if ! cmp -s "$work/base.$name.$f" "$work/new.$name.$f"; then
            printf 'DIFFERS: %s (%s)\n' "$name" "$f"
            failed=1
            return
        fi
    done
    printf 'same: %s (%s bytes)\n' "$name" "$(stat -c %s "$work/new.$name.out")"
}

compare_site() {
    local label=$1 start=$2 root=$3 which
    for which in base new; do
        run $which "$label-tsv" "$start" "$root" --quiet --format tsv --max-link 10000000
        run $which "$label-tsv-shortest" "$start" "$root" --quiet --format tsv --order shortest \
            --max-link 10000000
        run $which "$label-json" "$start" "$root" --quiet --format json --max-link 10000000
        run $which "$label-check" "$start" "$root" --check
        run $which "$label-check-json" "$start" "$root" --check --format json
        # The site map, written outside the site so that the site is never changed.
        run $which "$label-sitemap-run" "$start" "$root" --quiet --format tsv --max-link 10000000 \
            --sitemap="$work/$which.$label-sitemap.map"
        # Kept as a digest: the site map of a manual read whole runs to gigabytes.
        sha256sum <"$work/$which.$label-sitemap.map" >"$work/$which.$label-sitemap.out"
        rm -f "$work/$which.$label-sitemap.map"
        : >"$work/$which.$label-sitemap.err"
        echo 0 >"$work/$which.$label-sitemap.rc"
    done
    for name in tsv tsv-shortest json check check-json sitemap-run sitemap; do
        same "$label-$name"
    done
    rm -f "$work"/*."$label"-*
}

for site in $IDENTITY_SITES; do
    case $site in
    site | faults) compare_site "$site" "$repo/examples/$site/index.htm" "$repo/examples/$site/" ;;
    postgresql) compare_site "$site" /usr/share/doc/postgresql-doc-15/html/index.html \
        /usr/share/doc/postgresql-doc-15/html/ ;;
    python) compare_site "$site" /usr/share/doc/python3/html/index.html /usr/share/doc/python3/html/ ;;
    boost) compare_site "$site" /usr/share/doc/libboost1.74-doc/doc/html/index.html \
        /usr/share/doc/libboost1.74-doc/doc/html/ ;;
    *)
        dir=$SCALE_DIR/site-$site
        [ -f "$dir/index.htm" ] || python3 "$here/gensite.py" "$dir" --links "$site" >&2
        compare_site "gen$site" "$dir/index.htm" "$dir/"
        ;;
    esac
done
[ $failed = 0 ] && echo "all identical" || echo "OUTPUTS DIFFER"
exit $failed
