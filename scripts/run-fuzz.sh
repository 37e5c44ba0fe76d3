#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each of them on a copy of its seed corpus.
#   scripts/run-fuzz.sh [RUNS]         each target for RUNS executions (default 2000), from a
#                                      fixed seed so that a run gives the same result every time
#   scripts/run-fuzz.sh --seconds N    each target for N seconds
# Exits non-zero when a target reports a finding; the input is kept in fuzz-findings/.
set -eu
cd "$(dirname "$0")/.."
limit=(-runs=2000 -seed=1)
case "${1:-}" in
"") ;;
--seconds)
    [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "usage: $0 [RUNS | --seconds N]" >&2; exit 2; }
    limit=(-max_total_time="$2") ;;
*)
    [[ "$1" =~ ^[0-9]+$ ]] || { echo "usage: $0 [RUNS | --seconds N]" >&2; exit 2; }
    limit=(-runs="$1" -seed=1) ;;
esac

scripts/install-deps.sh clang-14 libclang-rt-14-dev cmake ninja-build libxml2-dev \
    libtomlplusplus-dev libcli11-dev libcurl4-openssl-dev libsqlite3-dev
# clang-14 installs clang-14 and clang++-14; use the plain names only when they exist.
cc=clang; cxx=clang++
command -v clang++ >/dev/null || { cc=clang-14; cxx=clang++-14; }

targets=(fuzz_extract fuzz_profile fuzz_sitemap fuzz_args fuzz_check fuzz_css fuzz_repair
    fuzz_checksettings fuzz_reader)
CC=$cc CXX=$cxx cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

# On tmpfs where there is one: the repairs' target syncs every file it writes.
scratch=${TMPDIR:-/tmp}
[ -w /dev/shm ] && scratch=/dev/shm
work=$(mktemp -d "$scratch/tavisk-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
findings="$PWD/fuzz-findings"
status=0
for t in "${targets[@]}"; do
    mkdir -p "$work/$t" "$findings/$t"
    cp fuzz/corpus/"$t"/* "$work/$t/"
    echo "== $t"
    # The targets make their scratch folders under TMPDIR: keep them in the folder removed at exit.
    if ! TMPDIR="$work" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "build-fuzz/fuzz/$t" "${limit[@]}" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$findings/$t/" -print_final_stats=1 "$work/$t" >"$work/$t.log" 2>&1; then
        tail -n 60 "$work/$t.log"
        echo "!! $t: finding, input kept in $findings/$t/" >&2
        status=1
    else
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$t.log" || true
        rmdir "$findings/$t" 2>/dev/null || true
    fi
done
rmdir "$findings" 2>/dev/null || true
exit $status
