#!/usr/bin/env bash
# The installed orvelanth-db: `cmake --install` of a build tree puts the tool, its manual page
# and its bash completion under the prefix; the page renders without warnings, with the sections
# made from the tool's README and every command of its Examples, and the completion offers the
# tool's commands, options and files.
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
