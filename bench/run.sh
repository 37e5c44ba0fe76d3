#!/usr/bin/env bash
# Times tavisk-scan (the scan) and tavisk-scan --check (the site check) beside four link
# checkers and a plain read of every page, on a generated site, on the PostgreSQL HTML
# manual and on a copy of the generated site with planted faults, and prints one table
# per site. Then, outside the timing, it runs every checker once more and compares the
# lists of broken targets (bench/compare_broken.py).
#
#   bench/run.sh
#
# Settings (environment): RUNS (timed runs of a tool, default 5), SLOW_RUNS (runs of a
# tool whose first run took more than SLOW_SECONDS, default 3 and 10), LINKS (size of
# the generated site, default 32001), SITES ("generated manual faults" by default; name
# some to run only those), NO_INSTALL=1 to use only what is installed already, TAVISK
# (the binary to time; by default build-release/cli/tavisk-scan, built when missing).
# Everything it writes goes to bench/out/.
set -u
umask 022

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
out=$here/out
logs=$out/logs
RUNS=${RUNS:-5}
SLOW_RUNS=${SLOW_RUNS:-3}
SLOW_SECONDS=${SLOW_SECONDS:-10}
LINKS=${LINKS:-32001}
SITES=${SITES:-generated manual faults}
NO_INSTALL=${NO_INSTALL:-0}

TAVISK=${TAVISK:-$repo/build-release/cli/tavisk-scan}
MANUAL=/usr/share/doc/postgresql-doc-15/html/
GENERATED=$out/site-$LINKS
FAULTS=$out/site-$LINKS-faults
INJECTED=$out/injected.tsv
BROKEN=$out/broken
SAMPLES=$out/samples.tsv
NOTES=$out/notes.tsv

mkdir -p "$out" "$logs" "$BROKEN"
: >"$SAMPLES"
: >"$NOTES"

say() { printf '%s\n' "$*" >&2; }

# note SITE TOOL TEXT: a remark printed in the tool's row of the site's table.
note() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$NOTES"; }

# ---------------------------------------------------------------- installation

APT_PACKAGES=(linklint linkchecker postgresql-doc-15 time)
apt_updated=0

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

install_apt() {
    local pkg missing=()
    for pkg in "${APT_PACKAGES[@]}"; do
        installed "$pkg" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return
    if [ "$NO_INSTALL" = 1 ]; then
        say "not installed (NO_INSTALL=1): ${missing[*]}"
        return
    fi
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    say "installing: ${missing[*]}"
    if [ $apt_updated = 0 ]; then
        "${sudo[@]}" apt-get update -q >"$logs/apt.log" 2>&1 || say "apt-get update failed, see $logs/apt.log"
        apt_updated=1
    fi
    # One at a time, so that a package that cannot be had costs only its own tool.
    for pkg in "${missing[@]}"; do
        "${sudo[@]}" apt-get install -y -q --no-install-recommends "$pkg" >>"$logs/apt.log" 2>&1 ||
            say "could not install $pkg, see $logs/apt.log"
    done
}

NPM_PACKAGES=(check-html-links hyperlink)

npm_installed() { [ -f "$here/node_modules/$1/package.json" ]; }

install_npm() {
    local pkg missing=()
    for pkg in "${NPM_PACKAGES[@]}"; do
        npm_installed "$pkg" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return
    [ "$NO_INSTALL" = 1 ] && return
    if ! command -v npm >/dev/null 2>&1; then
        say "npm is missing: ${missing[*]} left out"
        return
    fi
    # package.json names both, at fixed versions.
    say "installing ${missing[*]} into bench/node_modules"
    (cd "$here" && npm install --no-package-lock --no-audit --no-fund) >"$logs/npm.log" 2>&1 ||
        say "npm install failed, see $logs/npm.log"
}

build_tavisk() {
    [ -x "$TAVISK" ] && return
    if [ ! -f "$repo/CMakeLists.txt" ]; then
        say "no CMakeLists.txt at the top of the repository: tavisk-scan is not built"
        return
    fi
    say "building tavisk-scan (Release) in build-release/"
    (cd "$repo" && cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release &&
        cmake --build build-release -j) >"$logs/build.log" 2>&1 && [ -x "$TAVISK" ] && return
    # The benchmark needs the command line only: a test that does not build yet must not
    # keep it from running. This build stays in bench/out/.
    say "the build failed (see $logs/build.log); building tavisk-scan alone in bench/out/build/"
    (cd "$repo" && cmake -S . -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF &&
        cmake --build "$out/build" -j --target tavisk-scan) >>"$logs/build.log" 2>&1 &&
        [ -x "$out/build/cli/tavisk-scan" ] && TAVISK=$out/build/cli/tavisk-scan && return
    say "tavisk-scan could not be built, see $logs/build.log"
}

# ---------------------------------------------------------------- measuring

# sample SITE TOOL LOG CMD...: one run under /usr/bin/time -v; records wall seconds,
# peak RSS and exit status in $SAMPLES and sets LAST_WALL.
LAST_WALL=0
sample() {
    local site=$1 tool=$2 log=$3
    shift 3
    local tv=$out/time.txt t0 t1 rc rss
    t0=$EPOCHREALTIME
    /usr/bin/time -v -o "$tv" "$@" >/dev/null 2>>"$log"
    rc=$?
    t1=$EPOCHREALTIME
    rss=$(awk -F': *' '/Maximum resident set size/ {print $2}' "$tv" 2>/dev/null)
    # time -v reports the command's own status on a line of its own when it is not 0.
    local st
    st=$(awk '/^Command exited with non-zero status/ {print $NF}' "$tv" 2>/dev/null)
    [ -n "$st" ] && rc=$st
    grep -q '^Command terminated by signal' "$tv" 2>/dev/null && rc=signal
    LAST_WALL=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.6f", b - a}')
    printf '%s\t%s\t%s\t%s\t%s\n' "$site" "$tool" "$LAST_WALL" "${rss:-0}" "$rc" >>"$SAMPLES"
    LAST_RC=$rc
}

# measure SITE TOOL OK_CODES CMD...: the first run warms up (and counts only when it is
# slow, in which case SLOW_RUNS runs are taken in all), then RUNS timed runs.
# OK_CODES: exit statuses that mean the tool did its job ("0" or "0 1").
measure() {
    local site=$1 tool=$2 ok=$3
    shift 3
    local log=$logs/$site-$tool.log
    : >"$log"
    say "  $tool ..."
    local before
    before=$(wc -l <"$SAMPLES")
    sample "$site" "$tool" "$log" "$@"
    if ! grep -qw -- "$LAST_RC" <<<"$ok"; then
        note "$site" "$tool" "failed (exit $LAST_RC), see ${log#"$repo"/}"
        return
    fi
    local runs=$RUNS i
    if awk -v w="$LAST_WALL" -v s="$SLOW_SECONDS" 'BEGIN {exit !(w > s)}'; then
        runs=$((SLOW_RUNS - 1))
    else
        # Drop the warm-up run.
        head -n "$before" "$SAMPLES" >"$SAMPLES.tmp" && mv "$SAMPLES.tmp" "$SAMPLES"
    fi
    for ((i = 0; i < runs; i++)); do
        sample "$site" "$tool" "$log" "$@"
        if ! grep -qw -- "$LAST_RC" <<<"$ok"; then
            note "$site" "$tool" "failed (exit $LAST_RC) in a later run, see ${log#"$repo"/}"
            return
        fi
    done
}

# ---------------------------------------------------------------- one site

# Lists the pages of ROOT (NUL-separated) for the floor: read each once, nothing else.
list_pages() { find "$1" -type f \( -name '*.htm' -o -name '*.html' \) -print0 >"$2"; }

# bench_site SITE LABEL START_FILE ROOT_DIR [NODES] (ROOT_DIR ends in "/"; NODES: what
# the scan must make, when known)
bench_site() {
    local site=$1 label=$2 start=$3 root=$4 expect=${5:-}
    local pages=$out/$site-pages.lst
    list_pages "$root" "$pages"
    local npages
    npages=$(tr -cd '\0' <"$pages" | wc -c)
    printf '%s\t%s\n' "$site" "$label, $npages pages" >>"$out/sites.tsv"
    say "$label:"
    # Warm the page cache for every tool alike.
    xargs -0 cat <"$pages" >/dev/null

    if [ -x "$TAVISK" ]; then
        measure "$site" tavisk-scan "0" "$TAVISK" --format tsv --max-link 10000000 "$start" "$root"
        # What the scan made, once more outside the timing: nodes and pages read.
        "$TAVISK" --format tsv --max-link 10000000 "$start" "$root" >"$out/$site-tavisk.tsv" 2>/dev/null
        note "$site" tavisk-scan "$(awk -F'\t' -v want="$expect" '{n++} $3 == 1 && $4 == 1 {p++}
            END {printf "%d nodes, %d pages read", n, p
                 if (want != "" && n != want) printf " (NOT the %d the generator made)", want}' \
            "$out/$site-tavisk.tsv")"
        # The site check with the reports a checker makes: broken links, missing anchors,
        # orphans and case traps. It exits 0 whatever it finds (no --fail-on).
        measure "$site" tavisk-check "0" "$TAVISK" --check --report broken,anchors,orphans,case "$start" "$root"
    else
        note "$site" tavisk-scan "not built"
        note "$site" tavisk-check "not built"
    fi

    if command -v linklint >/dev/null 2>&1; then
        local doc=$out/linklint-doc
        rm -rf "$doc"
        mkdir -p "$doc"
        # Local site check (no -net, -http): files are read from ROOT, remote links listed only.
        measure "$site" linklint "0" linklint -quiet -silent -no_warn_index -limit 100000000 \
            -root "$root" -doc "$doc" /@
    else
        note "$site" linklint "not installed"
    fi

    if command -v linkchecker >/dev/null 2>&1; then
        # External URLs are only syntax-checked (no --check-extern), and http(s) ones are
        # ignored outright. Exit 1 means broken links or warnings were found.
        measure "$site" linkchecker "0 1" linkchecker --no-status --no-warnings \
            --ignore-url '^https?:' --ignore-url '^ftp:' --ignore-url '^mailto:' "$start"
    else
        note "$site" linkchecker "not installed"
    fi

    if npm_installed check-html-links && command -v node >/dev/null 2>&1; then
        # Local links and anchors only (no --validate-externals).
        measure "$site" check-html-links "0" node "$here/chl-htm.mjs" "$root"
    else
        note "$site" check-html-links "not installed"
    fi

    if npm_installed hyperlink && command -v node >/dev/null 2>&1; then
        # -r follows the relative and root-relative links from START; -i checks only what
        # lies below ROOT (local files and their anchors), so nothing is fetched. Exit 1
        # means it found a failure.
        measure "$site" hyperlink "0 1" "$here/node_modules/.bin/hyperlink" --root "$root" -r -i "$start"
    else
        note "$site" hyperlink "not installed"
    fi

    measure "$site" "floor" "0" xargs -0 -a "$pages" cat
    note "$site" floor "cat of every .htm/.html file"

    broken_lists "$site" "$label" "$start" "$root"
}

# broken_lists SITE LABEL START ROOT: every checker once more, outside the timing, with
# its findings kept in $BROKEN/SITE-TOOL.* for compare_broken.py.
broken_lists() {
    local site=$1 label=$2 start=$3 root=$4 pre=$BROKEN/$1
    local injected=-
    [ "$site" = faults ] && injected=$INJECTED
    printf '%s\t%s\t%s\t%s\t%s\n' "$site" "$label" "$root" "$start" "$injected" >>"$BROKEN/sites.tsv"
    rm -rf "$pre"-*
    : >"$logs/$site-broken.log"
    say "  broken lists ..."
    if [ -x "$TAVISK" ]; then
        "$TAVISK" --check --format json --report broken,anchors "$start" "$root" >"$pre-tavisk.json" 2>>"$logs/$site-broken.log"
        "$TAVISK" --check --format json --report case "$start" "$root" >"$pre-tavisk-case.json" 2>>"$logs/$site-broken.log"
        note "$site" tavisk-check "$(python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
print("%d broken targets, %d missing anchors" % (len(d["broken"]), len(d["anchors"])))' \
            "$pre-tavisk.json" 2>/dev/null || echo "its JSON output could not be read")"
    fi
    if command -v linklint >/dev/null 2>&1; then
        mkdir -p "$pre-linklint"
        linklint -quiet -silent -no_warn_index -limit 100000000 -root "$root" -doc "$pre-linklint" /@ \
            >/dev/null 2>>"$logs/$site-broken.log"
    fi
    if command -v linkchecker >/dev/null 2>&1; then
        linkchecker --no-status --no-warnings --ignore-url '^https?:' --ignore-url '^ftp:' \
            --ignore-url '^mailto:' -o csv "$start" >"$pre-linkchecker.csv" 2>>"$logs/$site-broken.log"
    fi
    if npm_installed check-html-links && command -v node >/dev/null 2>&1; then
        node "$here/chl-htm.mjs" "$root" --json >"$pre-check-html-links.json" 2>>"$logs/$site-broken.log"
    fi
    if npm_installed hyperlink && command -v node >/dev/null 2>&1; then
        # From ROOT, so that the paths it prints are below ROOT.
        (cd "$root" && "$here/node_modules/.bin/hyperlink" --root "$root" -r -i "$start") \
            >"$pre-hyperlink.tap" 2>>"$logs/$site-broken.log"
    fi
}

# ---------------------------------------------------------------- report

report() {
    python3 - "$SAMPLES" "$NOTES" "$out/sites.tsv" <<'EOF'
import statistics
import sys

samples_path, notes_path, sites_path = sys.argv[1:4]
order = ["tavisk-scan", "tavisk-check", "linklint", "linkchecker", "check-html-links", "hyperlink",
         "floor"]
# The scan is set against the three checkers it was first timed beside; the site check
# against all four.
scan_peers = ["linklint", "linkchecker", "check-html-links"]
check_peers = scan_peers + ["hyperlink"]
names = {"floor": "floor (read pages)"}
samples = {}
for line in open(samples_path):
    site, tool, wall, rss, rc = line.rstrip("\n").split("\t")
    samples.setdefault((site, tool), []).append((float(wall), int(rss)))
notes = {}
for line in open(notes_path):
    site, tool, text = line.rstrip("\n").split("\t", 2)
    notes.setdefault((site, tool), []).append(text)
sites = [line.rstrip("\n").split("\t", 1) for line in open(sites_path)]


def fig(site, tool):
    runs = samples.get((site, tool))
    failed = any(t.startswith("failed") for t in notes.get((site, tool), []))
    if not runs or failed:
        return None
    return statistics.median(w for w, _ in runs), max(r for _, r in runs) / 1024.0, len(runs)



def peer_ratios(site, label, mine, tools):
    """The line that sets `mine` against the fastest and the leanest of the peers that ran."""
    peers = [(tool, fig(site, tool)) for tool in tools]
    peers = [(tool, f) for tool, f in peers if f is not None]
    if not peers:
        print("%s / fastest peer: none (no peer ran)" % label)
        return
    fast = min(peers, key=lambda p: p[1][0])
    lean = min(peers, key=lambda p: p[1][1])
    print("%s / fastest peer (%s): wall %.3f;  %s / leanest peer (%s): peak memory %.3f"
          % (label, fast[0], mine[0] / fast[1][0], label, lean[0], mine[1] / lean[1][1]))


for site, label in sites:
    print()
    print("== %s" % label)
    print("%-20s %9s %10s %5s  %s" % ("tool", "wall s", "peak MiB", "runs", "notes"))
    for tool in order:
        f = fig(site, tool)
        text = "; ".join(notes.get((site, tool), []))
        if f is None:
            print("%-20s %9s %10s %5s  %s" % (names.get(tool, tool), "-", "-", "-", text))
        else:
            print("%-20s %9.3f %10.1f %5d  %s" % (names.get(tool, tool), f[0], f[1], f[2], text))
    t = fig(site, "tavisk-scan")
    c = fig(site, "tavisk-check")
    floor = fig(site, "floor")
    if t is None:
        print("ratios: none (no tavisk-scan figures)")
    else:
        peer_ratios(site, "tavisk", t, scan_peers)
        if floor is not None:
            print("tavisk / floor: wall %.2f, peak memory %.2f" % (t[0] / floor[0], t[1] / floor[1]))
    if c is not None:
        peer_ratios(site, "tavisk-check", c, check_peers)
EOF
}

# ---------------------------------------------------------------- main

install_apt
install_npm
build_tavisk
: >"$out/sites.tsv"
: >"$BROKEN/sites.tsv"

if [ ! -x /usr/bin/time ]; then
    say "/usr/bin/time is missing (Debian package time): nothing can be measured"
    exit 1
fi

say "machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(uname -sr)"
# generate: makes the generated site once per run; fails when gensite.py does.
generated=0
generate() {
    [ $generated = 1 ] && return
    say "generating $GENERATED"
    if python3 "$here/gensite.py" "$GENERATED" --links "$LINKS" >"$logs/gensite.log" 2>&1; then
        cat "$logs/gensite.log" >&2
        generated=1
    else
        say "gensite.py failed, see $logs/gensite.log"
        return 1
    fi
}

for site in $SITES; do
    case $site in
    generated)
        generate &&
            bench_site generated "generated site, $LINKS links" "$GENERATED/index.htm" "$GENERATED/" "$LINKS"
        ;;
    faults)
        # A copy of the generated site with pages deleted and broken references planted;
        # the list of what was done goes to $INJECTED.
        if generate && python3 "$here/injectfaults.py" "$GENERATED" "$FAULTS" --list "$INJECTED" \
            >"$logs/injectfaults.log" 2>&1; then
            cat "$logs/injectfaults.log" >&2
            bench_site faults "generated site with planted faults (see ${INJECTED#"$repo"/})" \
                "$FAULTS/index.htm" "$FAULTS/"
        else
            say "the faults site could not be made, see $logs/injectfaults.log"
        fi
        ;;
    manual)
        if [ -f "$MANUAL/index.html" ]; then
            bench_site manual "PostgreSQL 15 HTML manual" "${MANUAL}index.html" "$MANUAL"
        else
            say "the PostgreSQL manual is not installed ($MANUAL): left out"
        fi
        ;;
    *) say "unknown site '$site' (generated, manual, faults)" ;;
    esac
done

{
    echo "tavisk benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
        "$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
    echo "tavisk-scan: ${TAVISK#"$repo"/}"
    echo "wall: median of the timed runs (warm page cache); peak: largest max RSS of those runs"
    report
    echo
    echo "Broken lists compared (one more run of each checker, outside the timing)"
    python3 "$here/compare_broken.py" "$BROKEN"
} | tee "$out/report.txt"
