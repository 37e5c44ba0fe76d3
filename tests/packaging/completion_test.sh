#!/usr/bin/env bash
# Completes tavisk-scan command lines through the installed bash-completion framework and the
# project's completion script, and compares the candidates with the expected ones.
#   usage: completion_test.sh COMPLETION_SCRIPT TAVISK_SCAN
set -u
script=$(realpath "$1") scan=$(realpath "$2")
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed"; exit 77; }
# The framework reads an interactive shell's settings; a test shell has none.
source "$framework" || exit 1
source "$script" || exit 1
# compopt works only inside a completion that bash itself started.
compopt() { :; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
site=$work/site
mkdir -p "$site/docs"
touch "$site/index.htm" "$site/notes.txt" "$site/page.html"
cd "$site"
# _parse_help runs the program named on the line: let it find the built one.
mkdir "$work/bin" && ln -s "$scan" "$work/bin/tavisk-scan"
PATH="$work/bin:$PATH"

# The candidates for the last word of LINE (the cursor at its end), sorted, one line.
complete_line() {
    local line=$1
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _tavisk_scan tavisk-scan "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failed=0
expect() {
    local line=$1 want=$2 got
    got=$(complete_line "$line")
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line': got '$got', want '$want'"
        failed=1
    fi
}

expect "tavisk-scan --form" "--format"
expect "tavisk-scan --ch" "--check"
expect "tavisk-scan --format " "json tree tsv"
expect "tavisk-scan --check --format " "github json junit sarif text"
expect "tavisk-scan --check --format j" "json junit"
expect "tavisk-scan --fix " "case"
expect "tavisk-scan --fix case " "docs index.htm page.html"
expect "tavisk-scan --fix case index.htm " "docs"
expect "tavisk-scan --move " "docs index.htm notes.txt page.html"
expect "tavisk-scan --move notes.txt n" "notes.txt"
expect "tavisk-scan --move notes.txt new.txt " "docs index.htm page.html"
expect "tavisk-scan --check --path-base " "docs"
expect "tavisk-scan --order " "depth shortest"
expect "tavisk-scan --report br" "broken"
expect "tavisk-scan --fail-on broken,a" "broken,anchors"
expect "tavisk-scan --fail-on broken,anchors,c" "broken,anchors,case"
expect "tavisk-scan --max-link " ""
expect "tavisk-scan " "docs index.htm page.html"
expect "tavisk-scan --check index.htm " "docs"
expect "tavisk-scan --html-report n" "notes.txt"

# Every option and every report that --help names is offered.
help=$("$scan" --help)
options=$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u | tr '\n' ' ' | sed 's/ $//')
offered=" $(complete_line "tavisk-scan --") "
for option in $options; do
    [[ $offered == *" $option"[\ =]* ]] || { echo "FAIL: --help names $option, completion lacks it"; failed=1; }
done
reports=$(sed -n 's/.*--report LIST.*: \([a-z,]*\).*/\1/p' <<<"$help" | tr ',' ' ')
[ -n "$reports" ] || { echo "FAIL: no report list found in --help"; failed=1; }
offered=" $(complete_line "tavisk-scan --report ") "
for report in $reports; do
    [[ $offered == *" $report "* ]] || { echo "FAIL: --help names report $report, completion lacks it"; failed=1; }
done
[ $failed -eq 0 ] && echo "completion: all cases pass"
exit $failed
