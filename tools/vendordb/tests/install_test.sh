#!/usr/bin/env bash
# The installed orvelanth-db: `cmake --install` of a build tree puts the tool, its manual page,
# its database and its bash completion under the prefix. Without --db the tool takes
# $ORVELANTH_DB, ./db.db3, your copy and the installed database, in that order, and update
# writes your copy. The page renders without warnings, with the sections made from the tool's
# README and every command of its Examples, and the completion offers the tool's commands,
# options and files.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAILED: cmake --install"; exit 1; }

tool="$prefix/bin/orvelanth-db"
page="$prefix/share/man/man1/orvelanth-db.1"
completion="$prefix/share/bash-completion/completions/orvelanth-db"
for f in "$tool" "$page" "$completion"; do
    [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ -x "$tool" ] && version=$("$tool" --version) || fail "the installed tool does not run"
[[ ${version:-} == "orvelanth-db "* ]] || fail "--version says '${version:-}'"

if [ -f "$page" ]; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l warns: $warnings"
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    for part in "SYNOPSIS" "orvelanth-db COMMAND" "COMMANDS" "orvelanth-db export --format" \
        "--annotate" "--allow-small" "Exit status"; do
        grep -qF -- "$part" <<<"$text" || fail "the manual page lacks '$part'"
    done
    # A page per command's help: each of them is in it.
    for command in build update search lookup export info; do
        grep -qE "^   $command\$" <<<"$text" || fail "the manual page has no section for $command"
    done
    # The sections made from the README, each with some text.
    for section in "EXIT STATUS" "ENVIRONMENT" "FILES" "EXAMPLES"; do
        body=$(sed -n "/^$section\$/,/^[A-Z]/{/^ /p}" <<<"$text")
        [ -n "$body" ] || fail "the manual page has no section $section"
    done
    # Every command of the README's Examples, as typed, in the page's EXAMPLES.
    examples=$(sed -n '/^EXAMPLES$/,/^[A-Z]/p' <<<"$text" | sed 's/^ *//')
    readme="$(dirname "$0")/../README.md"
    commands=$(sed -n '/^## Examples$/,/^## /{/^\$ /p}' "$readme")
    [ -n "$commands" ] || fail "no commands in the Examples of $readme"
    while IFS= read -r command; do
        grep -qxF -- "$command" <<<"$examples" || fail "the manual page's EXAMPLES lack '$command'"
    done <<<"$commands"
    for part in "db.db3-journal" "https_proxy" "usage error"; do
        grep -qF -- "$part" <<<"$text" || fail "the manual page lacks '$part'"
    done
fi

# Where the installed tool finds its database without --db: run from an empty folder, with HOME
# and XDG_DATA_HOME in the test's own folder. info's first line says which file and why.
installed="$prefix/share/orvelanth/db.db3"
[ -f "$installed" ] || fail "not installed: share/orvelanth/db.db3"
if [ -x "$tool" ] && [ -f "$installed" ]; then
    work=$(mktemp -d -p "$prefix")
    fixtures="$(cd "$(dirname "$0")" && pwd)/../../../tests/http/data/v1"
    mkdir -p "$work/here" "$work/home"
    run_here() {  # run_here [VAR=VALUE]... [--] TOOL_ARG...: its standard output and error
        local vars=()
        while [[ $# -gt 0 && $1 == *=* && $1 != -* ]]; do vars+=("$1"); shift; done
        (cd "$work/here" && env -u ORVELANTH_DB HOME="$work/home" XDG_DATA_HOME="$work/data" \
            "${vars[@]}" "$tool" "$@" 2>&1)
    }
    shown() {     # shown [VAR=VALUE]... [INFO_ARG]...: info's database line
        local vars=()
        while [[ $# -gt 0 && $1 == *=* && $1 != -* ]]; do vars+=("$1"); shift; done
        run_here "${vars[@]}" info "$@" | sed -n 's/^database\t//p'
    }
    before=$(sha256sum <"$installed")

    out=$(run_here lookup 00:1a:2b:3c:4d:5e)
    [ "$out" = $'00:1a:2b:3c:4d:5e\t00-1A-2B\tMA-L\tAyecom Technology Co., Ltd.' ] ||
        fail "lookup in an empty folder, with no copy of one's own: $out"
    out=$(shown)
    [ "$out" = "$installed (installed)" ] || fail "the installed database: info says '$out'"

    small() { "$tool" build -o "$1" --allow-small "$fixtures/oui.txt" >/dev/null || fail "build $1"; }
    mkdir -p "$work/data/orvelanth"
    small "$work/data/orvelanth/db.db3"
    out=$(shown)
    [ "$out" = "$work/data/orvelanth/db.db3 (your copy)" ] || fail "your copy beats the installed: '$out'"
    small "$work/here/db.db3"
    out=$(shown)
    [ "$out" = "db.db3 (in the current folder)" ] || fail "./db.db3 beats your copy: '$out'"
    small "$work/env.db3"
    out=$(shown "ORVELANTH_DB=$work/env.db3")
    [ "$out" = "$work/env.db3 (from \$ORVELANTH_DB)" ] || fail "\$ORVELANTH_DB beats ./db.db3: '$out'"
    small "$work/option.db3"
    out=$(shown "ORVELANTH_DB=$work/env.db3" --db "$work/option.db3")
    [ "$out" = "$work/option.db3 (--db)" ] || fail "--db beats all: '$out'"
    # Named but missing: the error names it, and nothing else is taken.
    out=$(run_here "ORVELANTH_DB=$work/absent.db3" lookup 00:1a:2b:3c:4d:5e)
    [ "$out" = "orvelanth-db: lookup: $work/absent.db3: no such database file" ] ||
        fail "a missing \$ORVELANTH_DB: $out"

    # update without --db, with no ./db.db3 and no copy yet: it makes your copy from the
    # installed one, its folder too, and writes that; the installed file stays as it was.
    rm -rf "$work/here/db.db3" "$work/data"
    out=$(run_here update --from "$fixtures" --allow-small --allow-shrink)
    [ $? -eq 0 ] || fail "update without --db: $out"
    grep -qF "updated $work/data/orvelanth/db.db3: data of" <<<"$out" ||
        fail "update without --db does not say it wrote your copy: $out"
    rows=$(run_here info | sed -n 's/^rows\ttotal\t//p')
    [ "$rows" -lt 1000 ] 2>/dev/null || fail "your copy does not hold the update's rows: '$rows'"
    out=$(shown)
    [ "$out" = "$work/data/orvelanth/db.db3 (your copy)" ] || fail "after update: '$out'"
    [ "$(sha256sum <"$installed")" = "$before" ] || fail "update changed the installed database"

    # With none anywhere, the message says how to make one.
    mv "$installed" "$installed.away"
    rm -rf "$work/data"
    out=$(run_here info)
    grep -qF "orvelanth-db: info: db.db3: no such database file" <<<"$out" &&
        grep -qF "Run 'orvelanth-db update' to make your own copy" <<<"$out" ||
        fail "no database anywhere: $out"
    mv "$installed.away" "$installed"
fi

if [ -f "$completion" ]; then
    # What bash offers after each of these command lines (the last word is being completed).
    files=$(mktemp -d -p "$prefix")
    touch "$files/oui.txt" "$files/oui.csv" "$files/other.db3"
    results=$(cd "$files" && PATH="$prefix/bin:$PATH" bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        offer() {
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            COMPREPLY=()
            _orvelanth_db orvelanth-db "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf "%s|%s\n" "$*" "$(printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " ")"
        }
        offer orvelanth-db ""
        offer orvelanth-db ex
        offer orvelanth-db export --
        offer orvelanth-db export --format ""
        offer orvelanth-db build -o ""
        offer orvelanth-db info --db o
        offer orvelanth-db build oui
        offer orvelanth-db help l
        offer orvelanth-db search --
        offer orvelanth-db search --limit ""
        offer orvelanth-db lookup --
    ' bash "$completion" 2>&1)
    expected="orvelanth-db |--help --version build export help info lookup search update 
orvelanth-db ex|export 
orvelanth-db export --|--db --format --help --output 
orvelanth-db export --format |csv json manuf nmap nmap-long 
orvelanth-db build -o |other.db3 oui.csv oui.txt 
orvelanth-db info --db o|other.db3 oui.csv oui.txt 
orvelanth-db build oui|oui.csv oui.txt 
orvelanth-db help l|lookup 
orvelanth-db search --|--all --db --header --help --json --limit --name 
orvelanth-db search --limit | 
orvelanth-db lookup --|--annotate --db --help --json --registered-only --short "
    [ "$results" = "$expected" ] || fail "completion: expected
$expected
got
$results"
fi

echo "install: $failures failed"
[ "$failures" -eq 0 ]
