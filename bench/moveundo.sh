#!/usr/bin/env bash
# Random moves of a copy of a site (pages with a stub left now and then), each batch undone with --undo, the copy compared with the
# original byte for byte (contents, modes, the folders there) after every batch.
#
#   bench/moveundo.sh [SITE_DIR [START_FILE [ROUNDS [BINARY]]]]
#
# SITE_DIR defaults to the PostgreSQL manual, START_FILE to index.html in it, ROUNDS to 50,
# BINARY to build-tests/cli/tavisk-scan. RANDOM_SEED fixes the moves. Exits 1 on a difference.
set -u
here=$(cd "$(dirname "$0")" && pwd)
SITE=${1:-/usr/share/doc/postgresql-doc-15/html}
START=${2:-index.html}
ROUNDS=${3:-50}
BIN=${4:-$(dirname "$here")/build-tests/cli/tavisk-scan}
RANDOM=${RANDOM_SEED:-31}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
cp -a "$SITE" "$work/site"
snapshot() { (cd "$work/site" && find . -printf '%y %m %p\n' | sort && find . -type f -print0 | sort -z | xargs -0 md5sum); }
snapshot > "$work/before"
names=("moved" "New Folder/x" "Upper" "per%cent" "sub/deeper/y" "caf$(printf '\xc3\xa9')")
moves=0
for ((round = 1; round <= ROUNDS; round++)); do
    made=0
    for ((step = 0; step < 1 + RANDOM % 3; step++)); do
        mapfile -t entries < <(cd "$work/site" && find . -mindepth 1 ! -name "$START" | sed 's|^\./||')
        from=${entries[RANDOM % ${#entries[@]}]}
        to="${names[RANDOM % ${#names[@]}]}$round-$step"
        [[ $from == *.* ]] && to="$to.${from##*.}"
        stub=()
        [[ $from == *.html && $((RANDOM % 2)) == 1 ]] && stub=(--leave-stub)
        if "$BIN" --move --write "${stub[@]}" "$work/site/$from" "$work/site/$to" "$work/site/$START" >/dev/null 2>"$work/err"; then
            made=$((made + 1))
        elif [[ $? == 1 ]]; then
            made=$((made + 1)) # made, with references left
        fi
    done
    for ((i = 0; i < made; i++)); do
        "$BIN" --undo --write "$work/site" >/dev/null 2>"$work/err" || { echo "round $round: undo failed"; cat "$work/err"; exit 1; }
    done
    snapshot > "$work/after"
    if ! cmp -s "$work/before" "$work/after"; then
        echo "round $round: the site differs after the undo"
        diff "$work/before" "$work/after" | head -20
        exit 1
    fi
    moves=$((moves + made))
done
echo "$ROUNDS rounds, $moves moves undone: the site is byte for byte the original every time"
