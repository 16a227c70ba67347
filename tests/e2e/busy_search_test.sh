#!/usr/bin/env bash
# The program's searches while orvelanth-db.exe updates its db.db3, under Wine: the program's own
# search (search_bench.exe --until runs RunVendorSearch in the real dialog, with db.db3 opened as
# the program opens it) one after another, while 10 updates back and forth between the real
# registry files and the same files with ~100 organizations renamed commit into the file. Not one
# search may come back empty: a search that meets a commit waits for it.
# Usage: busy_search_test.sh BIN_DIR IEEE_DIR WORK_DIR   (WINEPREFIX and DISPLAY set)
set -uo pipefail
BIN=$(realpath "$1")
IEEE=$2
WORK=$3
source "$(dirname "$0")/driver.sh"

rm -rf "$WORK"
mkdir -p "$WORK/v1"
WORK=$(realpath "$WORK")
winpath() { echo "Z:${1//\//\\}"; }
for file in "$IEEE"/*.txt "$IEEE"/*.csv; do cp "$file" "$WORK/v1/"; done
python3 "$(dirname "$0")/renamed_registry.py" "$WORK/v1" "$WORK/v2" >/dev/null ||
    { echo "FAILED: cannot write the renamed registry files"; exit 1; }
db=$(winpath "$WORK/db.db3")
wine "$BIN/orvelanth-db.exe" build -o "$db" "$(winpath "$WORK/v1")" >/dev/null 2>"$WORK/build.err"
check "the build of the registry files: $(cat "$WORK/build.err")" "0" "$?"

# driver.sh's exit trap ends the searcher on every way out.
wine "$BIN/search_bench.exe" "$db" --until "$(winpath "$WORK/updates.done")" \
    >"$WORK/searches.txt" 2>"$WORK/searches.err" &
searcher=$!
sleep 2 # searching by now
updates=0
for round in 1 2 3 4 5; do
    for version in v2 v1; do
        said=$(wine "$BIN/orvelanth-db.exe" update --quiet --db "$db" \
            --from "$(winpath "$WORK/$version")" 2>&1)
        check "update $round from $version, quiet: $said" "0 ''" "$? '$said'"
        updates=$((updates + 1))
    done
done
touch "$WORK/updates.done"
wait "$searcher"
check "search_bench.exe's exit" "0" "$?"
summary=$(tr -d '\r' <"$WORK/searches.txt")
echo "searches during $updates updates, and how many came back empty: $summary"
check "a count of searches and of empty ones" "yes" \
    "$([[ "$summary" =~ ^[1-9][0-9]*$'\t'[0-9]+$ ]] && echo yes)"
check "empty searches" "0" "$(cut -f2 <<<"$summary")"
echo "busy search: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
