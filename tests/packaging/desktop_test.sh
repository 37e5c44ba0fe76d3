#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo, checked by the validators the desktops use,
# and the screenshot the metainfo describes, as it is kept in the repository.
#   usage: desktop_test.sh DESKTOP_ENTRY METAINFO SCREENSHOT
set -u
entry=$1 metainfo=$2 screenshot=$3
for tool in desktop-file-validate appstreamcli; do
    command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
failed=0
desktop-file-validate "$entry" || failed=1
appstreamcli validate --no-net --pedantic --explain "$metainfo" || failed=1
# The screenshot's stated size is the size of the picture (PNG: width and height at bytes 16-23).
read -r width height < <(od -An -j16 -N8 -tu1 "$screenshot" |
    awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
grep -q "width=\"$width\" height=\"$height\"" "$metainfo" ||
    { echo "FAIL: $screenshot is ${width}x$height, the metainfo says otherwise"; failed=1; }
[ $failed -eq 0 ] && echo "desktop entry and metainfo: valid"
exit $failed
