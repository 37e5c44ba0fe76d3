#!/usr/bin/env bash
# Installs the Debian packages on a fresh Debian 12 root, as a newcomer's machine or a CI job
# gets them, and runs them there:
# - the README's CI example: its `run:` steps, in order, in a checkout holding examples/faults
#   as site/ and the tavisk-scan package in tools/; the install step puts tavisk-scan on the
#   root alone, which must bring no Qt and few packages; the check step must fail the job
#   (the site is broken); the SARIF log it writes is then validated with GitHub's rules (the
#   SARIF Multitool of tests/validators, when installed);
# - then tavisk: --check on examples/faults gives the expected report, the man pages,
#   completion, desktop files and icons are in place, and tavisk starts under Xvfb and keeps
#   running. Needs root (the fresh root is a chroot).
#   scripts/test-package.sh [DEB...]     (default: the packages scripts/make-package.sh builds)
set -eu
cd "$(dirname "$0")/.."
debs=("$@")
[ ${#debs[@]} -gt 0 ] || mapfile -t debs < <(scripts/make-package.sh | tail -n 2)
fresh=${FRESH_DEBIAN:-../shared/tools/fresh-debian}
[ -x "$fresh" ] || { echo "no $fresh to make a fresh Debian 12 root with" >&2; exit 1; }
fresh=$(realpath "$fresh")
scan_deb= gui_deb=
for deb in "${debs[@]}"; do
    case $(basename "$deb") in
    tavisk-scan_*.deb) scan_deb=$(realpath "$deb") ;;
    tavisk_*.deb) gui_deb=$(realpath "$deb") ;;
    esac
done
[ -n "$scan_deb" ] && [ -n "$gui_deb" ] || { echo "need tavisk-scan_*.deb and tavisk_*.deb" >&2; exit 1; }

# The fresh root holds a clone of a repository's HEAD: one made here of the packages, the CI
# example's steps and what the checks read.
repo=$(mktemp -d "${TMPDIR:-/tmp}/tavisk-package-test.XXXXXX")
trap 'rm -rf "$repo"' EXIT
mkdir "$repo/tools"
cp "$scan_deb" "$repo/tools/"
cp "$gui_deb" "$repo/"
cp -r examples/faults "$repo/site"
cp tests/expected/faults-check.txt "$repo/"
sed -n '/<!-- ci-example -->/,/<!-- \/ci-example -->/p' README.md | sed -n 's/^ *run: //p' \
    >"$repo/ci-steps.txt"
[ "$(grep -c tavisk-scan "$repo/ci-steps.txt")" -ge 2 ] ||
    { echo "the README's CI example has no install and check steps"; exit 1; }
cat >"$repo/check-installed.sh" <<'INNER'
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null
# A workflow's runner has sudo; the root here is root already.
mkdir -p /tmp/shim && printf '#!/bin/sh\nexec "$@"\n' >/tmp/shim/sudo && chmod +x /tmp/shim/sudo
dpkg-query -W -f='${Package}\n' | sort >before.txt
step=0
while IFS= read -r command; do
    step=$((step + 1))
    echo "CI step $step: $command"
    status=0
    PATH=/tmp/shim:$PATH bash -e -c "$command" >"step-$step.log" 2>&1 || status=$?
    echo "$status" >"step-$step.status"
    case $command in
    *--check*) [ "$status" -eq 1 ] || { cat "step-$step.log"; echo "the check step exited $status on a broken site, not 1"; exit 1; } ;;
    *) [ "$status" -eq 0 ] || { cat "step-$step.log"; echo "step $step failed"; exit 1; } ;;
    esac
done <ci-steps.txt
[ -s site.sarif ] || { echo "the CI example wrote no site.sarif"; exit 1; }
dpkg-query -W -f='${Package}\n' | sort >after.txt
added=$(comm -13 before.txt after.txt)
echo "tavisk-scan alone installed $(echo "$added" | wc -l) packages:" $added
if echo "$added" | grep -q '^libqt'; then echo "tavisk-scan pulled in Qt"; exit 1; fi
# libxml2, toml++ and ICU, and libcurl with SQLite for --external, with their own chains
# (Kerberos, LDAP, SSH, TLS): no Qt, nothing of the window.
[ "$(echo "$added" | wc -l)" -le 26 ] || { echo "tavisk-scan needs more than 25 other packages"; exit 1; }

apt install -y -q ./tavisk_*.deb >apt.log 2>&1 || { cat apt.log; exit 1; }
tavisk-scan --version
status=0
tavisk-scan --check --report broken,anchors,orphans,case,external faults/index.htm \
    >report.txt 2>/dev/null || status=$?
[ $status -eq 1 ] || { echo "tavisk-scan --check on a faulty site exited $status, not 1"; exit 1; }
diff -u faults-check.txt report.txt
for f in /usr/share/man/man1/tavisk.1.gz /usr/share/man/man1/tavisk-scan.1.gz \
         /usr/share/bash-completion/completions/tavisk-scan \
         /usr/share/doc/tavisk/copyright /usr/share/doc/tavisk-scan/copyright \
         /usr/share/doc/tavisk/README.md \
         /usr/share/icons/hicolor/scalable/apps/tavisk.svg \
         /usr/share/icons/hicolor/256x256/apps/tavisk.png; do
    [ -s "$f" ] || { echo "missing: $f"; exit 1; }
done
ls /usr/share/applications/*.desktop /usr/share/metainfo/*.metainfo.xml
# The window, on a virtual X screen: it must start with a file to open and still run after a
# few seconds.
apt-get install -y -q --no-install-recommends xvfb xauth >/dev/null
set +e
xvfb-run -a -s "-screen 0 1024x768x24" timeout 8 tavisk faults/index.htm >tavisk.log 2>&1
status=$?
set -e
cat tavisk.log
[ $status -eq 124 ] || { echo "tavisk ended with status $status before it was stopped"; exit 1; }
echo "tavisk ran under Xvfb until it was stopped"
INNER
# examples/faults is also where the later checks look for it.
ln -s site "$repo/faults"
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" -c user.name=tavisk -c user.email=tavisk@localhost commit -q -m "package test"
# A root folder of its own, so that this test and a README check elsewhere never share one.
root=${FRESH:-/tmp/tavisk-package-root}
(cd "$repo" && FRESH=$root "$fresh" 'bash check-installed.sh')

# The CI example's SARIF log, as GitHub's code scanning would take it.
multitool=tests/validators/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
if [ -x "$multitool" ]; then
    verdict=$repo/verdict.sarif
    "$multitool" validate --rule-kind "Gh;Sarif" --output "$verdict" "$root/root/project/site.sarif" \
        >/dev/null
    python3 - "$verdict" "$root/root/project" <<'PY'
import json, os, sys
verdict = json.load(open(sys.argv[1], encoding="utf-8"))
bad = [r for run in verdict["runs"] for r in run.get("results", [])
       if r.get("level", "warning") in ("error", "warning")]
for r in bad:
    print("SARIF Multitool:", r["ruleId"], r["message"])
log = json.load(open(os.path.join(sys.argv[2], "site.sarif"), encoding="utf-8"))
uris = {r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
        for r in log["runs"][0]["results"]}
missing = [u for u in uris if not os.path.exists(os.path.join(sys.argv[2], u))]
for u in missing:
    print("SARIF: %s is no file of the repository" % u)
print("the CI example's SARIF log: %d results on %d files" % (len(log["runs"][0]["results"]), len(uris)))
sys.exit(1 if bad or missing or not uris else 0)
PY
else
    echo "the CI example's SARIF log not validated: no SARIF Multitool in tests/validators"
fi
