#!/usr/bin/env bash
# Installs the Debian package on a fresh Debian 12 root, as `apt install ./tavisk_*.deb` does on
# a newcomer's machine, and runs it there: tavisk-scan --check on examples/faults gives the
# expected report, the man pages, completion, desktop files and icons are in place, and tavisk
# starts under Xvfb and keeps running. Needs root (the fresh root is a chroot).
#   scripts/test-package.sh [DEB]     (default: the package scripts/make-package.sh builds)
set -eu
cd "$(dirname "$0")/.."
deb=${1:-}
[ -n "$deb" ] || deb=$(scripts/make-package.sh | tail -n 1)
deb=$(realpath "$deb")
fresh=${FRESH_DEBIAN:-../shared/tools/fresh-debian}
[ -x "$fresh" ] || { echo "no $fresh to make a fresh Debian 12 root with" >&2; exit 1; }
fresh=$(realpath "$fresh")

# The fresh root holds a clone of a repository's HEAD: one made here of the package and what
# the checks read.
repo=$(mktemp -d "${TMPDIR:-/tmp}/tavisk-package-test.XXXXXX")
trap 'rm -rf "$repo"' EXIT
cp "$deb" "$repo/"
cp -r examples/faults "$repo/faults"
cp tests/expected/faults-check.txt "$repo/"
cat >"$repo/check-installed.sh" <<'INNER'
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null
apt install -y -q ./tavisk_*.deb >apt.log 2>&1 || { cat apt.log; exit 1; }
tavisk-scan --version
status=0
tavisk-scan --check --report broken,anchors,orphans,case,external faults/index.htm \
    >report.txt || status=$?
[ $status -eq 1 ] || { echo "tavisk-scan --check on a faulty site exited $status, not 1"; exit 1; }
diff -u faults-check.txt report.txt
for f in /usr/share/man/man1/tavisk.1.gz /usr/share/man/man1/tavisk-scan.1.gz \
         /usr/share/bash-completion/completions/tavisk-scan \
         /usr/share/icons/hicolor/scalable/apps/tavisk.svg \
         /usr/share/icons/hicolor/256x256/apps/tavisk.png; do
    [ -s "$f" ] || { echo "missing: $f"; exit 1; }
done
ls /usr/share/applications/*.desktop /usr/share/metainfo/*.metainfo.xml
# The window, on a virtual X screen: it must start and still run after a few seconds.
apt-get install -y -q --no-install-recommends xvfb xauth >/dev/null
set +e
xvfb-run -a -s "-screen 0 1024x768x24" timeout 8 tavisk >tavisk.log 2>&1
status=$?
set -e
cat tavisk.log
[ $status -eq 124 ] || { echo "tavisk ended with status $status before it was stopped"; exit 1; }
echo "tavisk ran under Xvfb until it was stopped"
INNER
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" -c user.name=tavisk -c user.email=tavisk@localhost commit -q -m "package test"
# A root folder of its own, so that this test and a README check elsewhere never share one.
(cd "$repo" && FRESH=${FRESH:-/tmp/tavisk-package-root} "$fresh" 'bash check-installed.sh')
