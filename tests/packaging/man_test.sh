#!/usr/bin/env bash
# Renders each man page as man does for an 80-column terminal, with every warning on: a page
# passes when man and groff say nothing on stderr and the page holds the sections it needs.
#   usage: man_test.sh PAGE...
set -u
command -v man >/dev/null || { echo "man is not installed"; exit 77; }
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
failed=0
for page in "$@"; do
    text=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l "$page" 2>"$warnings")
    if [ -s "$warnings" ]; then
        echo "FAIL: $page: man warns:"; cat "$warnings"; failed=1
    fi
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS EXAMPLES "SEE ALSO"; do
        grep -q "^$section\$" <<<"$text" || { echo "FAIL: $page has no $section"; failed=1; }
    done
    width=$(awk '{ if (length > w) w = length } END { print w }' <<<"$text")
    [ "$width" -le 80 ] || { echo "FAIL: $page has lines of $width columns"; failed=1; }
done
[ $failed -eq 0 ] && echo "man pages: $# rendered without a warning"
exit $failed
