#!/bin/sh
# tavisk-scan --move on a copy of the PostgreSQL 15 manual: the page most linked to after the
# start page, the style sheet every page links to, the start page itself, and then a folder
# (made by the first move). Each move is timed without --write (the check, the plan and its
# diff) and with it (the same, then every page written and synced, and the rename); a --check
# after it must list no broken reference and no orphan that the manual's own check does not.
#   bench/move.sh [BUILD_DIR]    (default build; needs cli/tavisk-scan and postgresql-doc-15)
set -eu
build=${1:-build}
scan=$(realpath "$build/cli/tavisk-scan")
manual=/usr/share/doc/postgresql-doc-15/html
[ -d "$manual" ] || "$(dirname "$0")/../scripts/install-deps.sh" postgresql-doc-15
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -rL "$manual" "$dir/pg"
cd "$dir/pg"
start=index.html

# The broken and orphans reports without their paths' spelling: counts of referrers per
# section, which a move that breaks nothing leaves as they are.
check() {
    "$scan" --check --report broken,orphans,case "$start" . >"$dir/check.txt" || true
    grep -E '^(broken|orphans|case):' "$dir/check.txt" | tr '\n' ' '
}
before=$(check)
echo "manual: $(find . -name '*.html' | wc -l) pages; check: $before"

move() {
    linked=$(grep -l "[\"/]$(basename "$1")[\"#]" $(find . -name '*.html' -o -name '*.css') | wc -l)
    t0=$(date +%s.%N)
    "$scan" --move "$1" "$2" "$start" . >"$dir/move.diff" 2>/dev/null
    t1=$(date +%s.%N)
    "$scan" --move --write "$1" "$2" "$start" . >"$dir/move.txt"
    t2=$(date +%s.%N)
    [ "$1" = "$start" ] && start=$2
    after=$(check)
    printf '%-40s %5s referrers  diff %5.2f s  write %6.2f s  %s  check: %s\n' "$1 -> $2" \
        "$linked" "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t1" | bc)" \
        "$(sed -n 's/^Pages changed: \(.*\)/\1 pages changed/p' "$dir/move.txt")" \
        "$([ "$after" = "$before" ] && echo same || echo "DIFFERS: $after")"
    [ "$after" = "$before" ] || { cat "$dir/check.txt"; exit 1; }
}
move sql-commands.html reference/sql-commands.html
move stylesheet.css style/main.css
move index.html home/index.html
move reference "the reference/sql"
