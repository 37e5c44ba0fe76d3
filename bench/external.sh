#!/usr/bin/env bash
# Times the external-link check: tavisk-scan --check --external beside linkchecker
# (--check-extern) and linkinator, on a generated site naming 10 000 distinct addresses
# across 100 local hosts (127.0.0.1 to 127.0.0.100), each answering after 20 ms; then
# tavisk's second run, from its cache. The servers (tests/external/fault_server.py) count
# requests and the most at once on one host, so the table shows who kept to 2 per host.
#
#   bench/external.sh
#
# Settings (environment): ADDRESSES (10000), HOSTS (100), DELAY_MS (20), SERVERS (processes
# serving the hosts, default 10), PORT (the port every host listens on, default 18765),
# PEERS ("linkchecker linkinator"; empty: tavisk alone), NO_INSTALL=1, TAVISK (the binary;
# by default build-release/cli/tavisk-scan). Writes to bench/out/external/. Nothing leaves
# this machine: every address is a loopback one.
set -u
umask 022

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
out=$here/out/external
ADDRESSES=${ADDRESSES:-10000}
HOSTS=${HOSTS:-100}
DELAY_MS=${DELAY_MS:-20}
SERVERS=${SERVERS:-10}
PORT=${PORT:-18765}
PEERS=${PEERS-linkchecker linkinator}
NO_INSTALL=${NO_INSTALL:-0}
TAVISK=${TAVISK:-$repo/build-release/cli/tavisk-scan}
SERVER=$repo/tests/external/fault_server.py
site=$out/site
mkdir -p "$out"
say() { printf '%s\n' "$*" >&2; }

if [ "$NO_INSTALL" != 1 ]; then
    case " $PEERS " in *" linkchecker "*) "$repo/scripts/install-deps.sh" linkchecker time >/dev/null ;; esac
    case " $PEERS " in
    *" linkinator "*)
        [ -f "$here/node_modules/linkinator/package.json" ] ||
            (cd "$here" && npm install --no-package-lock --no-audit --no-fund) >"$out/npm.log" 2>&1 ||
            say "npm install failed, see $out/npm.log"
        ;;
    esac
fi
if [ ! -x "$TAVISK" ]; then
    say "building tavisk-scan (Release) in build-release/"
    (cd "$repo" && cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF \
        -DTAVISK_GUI=OFF && cmake --build build-release -j --target tavisk-scan) >"$out/build.log" 2>&1 ||
        { say "the build failed, see $out/build.log"; exit 1; }
fi

rm -rf "$site"
python3 "$here/gen_external.py" "$site" --port "$PORT" --hosts "$HOSTS" --addresses "$ADDRESSES"

# The servers: SERVERS processes, each for a share of the hosts, stopped when this ends.
pids=()
stop_servers() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    pids=()
}
trap stop_servers EXIT
start_servers() {
    local s h addresses
    for ((s = 0; s < SERVERS; s++)); do
        addresses=()
        for ((h = 1 + s; h <= HOSTS; h += SERVERS)); do addresses+=("127.0.0.$h"); done
        [ ${#addresses[@]} -eq 0 ] && continue
        python3 "$SERVER" "${addresses[@]}" --port "$PORT" --delay-ms "$DELAY_MS" --ignore-stdin \
            --max-requests 1000000 --lifetime 3600 </dev/null >"$out/server-$s.ports" &
        pids+=($!)
    done
    for ((s = 0; s < ${#pids[@]}; s++)); do
        for _ in $(seq 100); do
            [ "$(wc -l <"$out/server-$s.ports")" -gt 0 ] && break
            sleep 0.1
        done
    done
}

# What the servers saw since they started: requests, and the most at once on one host.
server_stats() {
    python3 - "$PORT" "$HOSTS" "$SERVERS" <<'PY'
import json, sys, urllib.request
port, hosts, servers = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
total = most = 0
for s in range(min(servers, hosts)):
    with urllib.request.urlopen("http://127.0.0.%d:%d/stats" % (1 + s, port), timeout=10) as r:
        st = json.load(r)
    total += st["total"]
    most = max(most, st["mostPerHost"])
print(total, most)
PY
}

printf '%-34s %8s %9s %9s %9s %s\n' tool 'wall s' 'peak MiB' requests 'per host' status >"$out/report.txt"
# run NAME COMMAND...: one timed run against fresh servers.
run() {
    local name=$1
    shift
    start_servers
    local t0 t1 rc
    t0=$(date +%s.%N)
    /usr/bin/time -v -o "$out/$name.time" "$@" >"$out/$name.out" 2>"$out/$name.err"
    rc=$?
    t1=$(date +%s.%N)
    read -r requests most < <(server_stats)
    local peak
    peak=$(awk -F': ' '/Maximum resident/ {printf "%.1f", $2 / 1024}' "$out/$name.time")
    printf '%-34s %8.2f %9s %9s %9s exit %s\n' "$name" "$(echo "$t1 - $t0" | bc)" "$peak" \
        "$requests" "$most" "$rc" | tee -a "$out/report.txt"
    stop_servers
}

cache=$out/cache.sqlite
rm -f "$cache" "$cache"-wal "$cache"-shm
run "tavisk --external" "$TAVISK" --check --external --external-cache "$cache" --quiet \
    "$site/index.html"
run "tavisk (from the cache)" "$TAVISK" --check --external --external-cache "$cache" --quiet \
    "$site/index.html"
rm -f "$cache" "$cache"-wal "$cache"-shm
run "tavisk --external-jobs 200" "$TAVISK" --check --external --external-jobs 200 \
    --external-cache "$cache" --quiet "$site/index.html"
for peer in $PEERS; do
    case $peer in
    linkchecker)
        command -v linkchecker >/dev/null || { say "linkchecker is missing"; continue; }
        run "linkchecker --check-extern" linkchecker --check-extern --no-status --no-warnings \
            "$site/index.html"
        ;;
    linkinator)
        [ -x "$here/node_modules/.bin/linkinator" ] || { say "linkinator is missing"; continue; }
        run "linkinator --recurse" "$here/node_modules/.bin/linkinator" "$site" \
            --recurse --format csv
        ;;
    esac
done
cat "$out/report.txt"
