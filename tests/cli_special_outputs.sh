#!/bin/sh
# Outputs named by a path that is no regular file are written to it directly: the HTML report
# and the site map given /dev/stdout are printed, and a FIFO stays a FIFO.
set -eu
scan=$1
site=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$scan" --check --fail-on none --html-report /dev/stdout "$site/index.htm" > "$dir/out.txt"
grep -q "^<!DOCTYPE html>$" "$dir/out.txt"
head -n 1 "$dir/out.txt" | grep -q "^broken"  # appended after the text report, not over it
"$scan" --quiet --sitemap=/dev/stdout "$site/index.htm" > "$dir/map.txt"
grep -q 'automatic site map generaret by' "$dir/map.txt"
mkfifo "$dir/fifo"
cat "$dir/fifo" > "$dir/from-fifo.txt" &
reader=$!
# Wait until the reader has the FIFO open, then write to it.
until "$scan" --quiet --sitemap="$dir/fifo" "$site/index.htm" > /dev/null 2>&1; do sleep 0.05; done
wait $reader
test -p "$dir/fifo"
grep -q '</table></body></html>' "$dir/from-fifo.txt"
