#!/usr/bin/env bash
# orvelanth-db update's progress on a terminal: run under script(1), which gives it one, the
# tool shows each file's bytes of the total and the rate, in place on standard error; with
# --quiet it shows nothing. Runs under with_registry_server.sh (ORVELANTH_TEST_SERVER set).
# Usage: progress_test.sh TOOL WORK_DIR
set -uo pipefail
tool=$1
work=$2
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
mkdir -p "$work"

# script runs the command on a pseudo-terminal and copies what it writes there to its own
# standard output.
on_terminal() {   # on_terminal DB [OPTION]...
    local db=$1
    shift
    rm -f "$db"
    script -qec "$(printf '%q ' "$tool" update --allow-small --db "$db" \
        --from "${ORVELANTH_TEST_SERVER}v1/" "$@")" /dev/null </dev/null
}

shown=$(on_terminal "$work/progress.db3")
# One line for the files fetched side by side, drawn again in place (after a CR).
for file in oui.txt oui.csv mam.txt mam.csv oui36.txt oui36.csv iab.txt iab.csv; do
    grep -qE "$file: [0-9.]+ of [0-9.]+ kB" <<<"$shown" ||
        fail "no progress of $file in: $(printf '%q' "$shown")"
done
grep -qE $'\r'"[a-z0-9]+\.(txt|csv): .*, [0-9.]+ [kM]B/s" <<<"$shown" ||
    fail "no rate, or not in place: $(printf '%q' "$shown")"
# Each drawing fits a console of 80 columns, short of its last: a longer line wraps, and the
# next CR would not go back over it.
while IFS= read -r drawn; do
    [ "${#drawn}" -lt 80 ] || fail "a progress line of ${#drawn} columns: $drawn"
done < <(tr '\r' '\n' <<<"$shown" | grep -E '^[a-z0-9]+\.(txt|csv): ')
tr -d '\r' <<<"$shown" | grep -q $'MA-L\t40 rows' ||
    fail "no summary after the progress: $(printf '%q' "$shown")"

quiet=$(on_terminal "$work/quiet.db3" --quiet)
[ -z "$(tr -d '\r\n' <<<"$quiet")" ] || fail "--quiet printed: $(printf '%q' "$quiet")"
[ -f "$work/quiet.db3" ] || fail "--quiet made no database"

echo "progress: $failures failed"
[ "$failures" -eq 0 ]
