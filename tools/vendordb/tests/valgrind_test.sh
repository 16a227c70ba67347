#!/usr/bin/env bash
# The release orvelanth-db under valgrind's memcheck, one run of each command a user meets first:
# any invalid read or write, use of uninitialised memory or leak of a whole block is an error,
# and so is a wrong answer or a non-zero exit. Runs under with_registry_server.sh
# (ORVELANTH_TEST_SERVER set) for the update from an address.
# Usage: valgrind_test.sh TOOL FIXTURE_DIR WORK_DIR
set -uo pipefail
tool=$1
fixtures=$2
work=$3
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

# memcheck DESCRIPTION STDIN EXPECTED_PART COMMAND...: the tool's exit must be 0 and its standard
# output hold EXPECTED_PART; valgrind's own exit code 99 says it found an error (its log is
# shown).
runs=0
memcheck() {
    local what=$1 input=$2 expected=$3
    shift 3
    runs=$((runs + 1))
    local log="$work/valgrind-$runs.log"
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        --track-origins=yes --log-file="$log" "$tool" "$@" <"$input" >"$work/out-$runs" 2>"$work/err-$runs"
    local status=$?
    if [ "$status" -eq 99 ]; then
        fail "$what: valgrind found errors:"
        cat "$log"
    elif [ "$status" -ne 0 ]; then
        fail "$what: exit $status: $(head -c 500 "$work/err-$runs")"
    elif ! grep -qF -- "$expected" "$work/out-$runs"; then
        fail "$what: no '$expected' in: $(head -c 500 "$work/out-$runs")"
    fi
}

texts=("$fixtures/oui.txt" "$fixtures/mam.txt" "$fixtures/oui36.txt" "$fixtures/iab.txt")
none=/dev/null
printf '00:1a:2b:3c:4d:5e\n' >one.txt
# More addresses than the tool asks the database for one by one: the blocks are read at once.
for i in $(seq 0 299); do printf '00-1A-2B-%02X-%02X-00\n' $((i / 256)) $((i % 256)); done >many.txt
printf 'x 00:1a:2b:3c:4d:5e y\nno address here\n' >log.txt

memcheck "build" "$none" "MA-L" build --allow-small -o db.db3 "${texts[@]}"
memcheck "info" "$none" "MA-L" info
memcheck "lookup of an argument" "$none" $'00-1A-2B\tMA-L' lookup 00:1a:2b:3c:4d:5e
memcheck "lookup of one line" one.txt $'00-1A-2B\tMA-L' lookup
memcheck "lookup of 300 lines" many.txt $'00-1A-2B-01-2B-00\t00-1A-2B' lookup
memcheck "lookup --json" one.txt '"prefix":"00-1A-2B"' lookup --json
memcheck "lookup --annotate" log.txt 'x 00:1a:2b:3c:4d:5e [' lookup --annotate
memcheck "search" "$none" $'00-1A-2B\tAyecom' search 001A2B
memcheck "search --name --json" "$none" '"00-1A-2B"' search --name ayecom --json
for format in manuf nmap nmap-long csv json; do
    memcheck "export --format $format" "$none" "Ayecom" export --format "$format"
done
mkdir -p from
cp "${texts[@]}" from/
memcheck "update --from a folder" "$none" $'MA-L\t21 rows' update --allow-small --db folder.db3 --from from
if [ -n "${ORVELANTH_TEST_SERVER:-}" ]; then
    memcheck "update from an address" "$none" $'MA-L\t40 rows' update --allow-small --db served.db3 \
        --from "${ORVELANTH_TEST_SERVER}v1/"
else
    fail "no ORVELANTH_TEST_SERVER: run under with_registry_server.sh"
fi

echo "valgrind: $runs runs, $failures failed"
[ "$failures" -eq 0 ]
