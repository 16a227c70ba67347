# The update benchmark, sourced by scripts/bench with $tool, $work, $ieee, $ROOT, $inputs and
# $build_wall set and its measure, verdict, bench_failed and database_check: the build's and the
# update's peak memory; the build against build_reference (bench/BuildReference.c: the same rows
# written by a bare C program); and
# orvelanth-db update from the registry files (text and CSV) served on 127.0.0.1 by the test
# server, against orvelanth-db build from the same files on disk, all in this run (medians of 7):
# an update that writes every row (into a copy of the database built from the text files alone),
# and an update that finds every file unchanged (304).
# The stand-in registry server on 127.0.0.1 serving $work/serve, its base address in $served;
# ended by stop_bench_server, or at the exit. $1: what the exit does besides (the Wine run's end).
start_bench_server() {
    bench_exit=${1:-}
    python3 "$ROOT/tests/http/registry_server.py" "$work/serve" "$work/requests.log" >"$work/port" &
    update_server=$!
    trap 'kill "$update_server" 2>/dev/null || true; '"${bench_exit:-:}" EXIT
    for _ in $(seq 1 100); do
        [ -s "$work/port" ] && break
        sleep 0.05
    done
    served="http://127.0.0.1:$(head -n1 "$work/port")/"
}
stop_bench_server() {
    kill "$update_server" 2>/dev/null || true
    wait "$update_server" 2>/dev/null || true
    if [ -n "$bench_exit" ]; then trap "$bench_exit" EXIT; else trap - EXIT; fi
}

# The largest resident set of a command in KB, the median of 5 runs, into $peak_kb. Before each
# run, untimed, the bash command $3; each run must end with status 0, print the bytes of $1 and
# pass the check $2 (bash). The command follows.
peak_memory() {
    local same=$1 check=$2 before=$3 run figures=()
    shift 3
    for run in 1 2 3 4 5; do
        bash -c "$before" || bench_failed "before $*: $before failed"
        /usr/bin/time -f %M -o "$work/peak.kb" "$@" >"$work/peak.out" ||
            bench_failed "$* exited with status $? (run $run)"
        cmp -s "$same" "$work/peak.out" || bench_failed "$* printed other output (run $run)"
        bash -c "$check" || bench_failed "$*: the check failed (run $run): $check"
        figures+=("$(tail -n1 "$work/peak.kb")")
    done
    peak_kb=$(printf '%s\n' "${figures[@]}" | sort -n | sed -n 3p)
}
# What was measured and its peak in MB, against a goal in MB.
show_peak() {
    awk -v what="$1" -v kb="$2" -v goal="$3" 'BEGIN {
        printf "%-40s %6.1f MB   (goal <= %d MB: %s)\n", what, kb / 1024, goal,
            kb <= goal * 1024 ? "met" : "NOT met" }'
}

files=()
for stem in oui mam oui36 iab; do files+=("$ieee/$stem.txt" "$ieee/$stem.csv"); done
# The Company ID registry, which Debian's ieee-data lacks: the test server's few rows of it.
with_cid=("${files[@]}" "$ROOT/tests/http/data/v1/cid.csv")
mkdir -p "$work/serve"
ln -sfn "$ieee" "$work/serve/v1"

echo
echo "== peak memory (largest resident set, median of 5)"
peak_memory "$work/build.expected" "$(database_check "$work/db.db3")" : \
    "$tool" build -o "$work/db.db3" "${inputs[@]}"
show_peak "build of the four text files" "$peak_kb" 32
"$tool" build --allow-small -o "$work/cid.db3" "${with_cid[@]}" >"$work/cid.expected" ||
    bench_failed "$tool build of the text, CSV and CID files exited with status $?"
peak_memory "$work/cid.expected" "$(database_check "$work/cid.db3")" : \
    "$tool" build --allow-small -o "$work/cid.db3" "${with_cid[@]}"
show_peak "build of the text, CSV and CID files" "$peak_kb" 32
: >"$work/empty"
start_bench_server
# Every row new: each run updates a copy of the database built from the text files alone.
peak_memory "$work/empty" "$(database_check "$work/peak.db3")" \
    "cp '$work/db.db3' '$work/peak.db3'" \
    "$tool" update --quiet --db "$work/peak.db3" --from "${served}v1/"
show_peak "update from 127.0.0.1, every row new" "$peak_kb" 48
stop_bench_server

echo
echo "== build against a bare C writer of the same rows (median of 7)"
reference_build="$bench_build-native/bin/build_reference"
# The rows of the built database as the C writer reads them: rowid and every column. A line
# break or a tab in a cell would split its row: every row must come out as one line.
all_rows="SELECT rowid, * FROM orvelanth ORDER BY rowid"
sqlite3 -separator $'\t' "$work/db.db3" "$all_rows" >"$work/rows.tsv"
rows=$(sqlite3 "$work/db.db3" "SELECT count(*) FROM orvelanth")
awk -F'\t' -v rows="$rows" 'NF != 15 { bad++ } END { exit bad > 0 || NR != rows }' "$work/rows.tsv" ||
    bench_failed "the export of the rows is not one line of fifteen cells a row ($rows rows)"
echo "$rows rows" >"$work/reference.expected"
# It wrote the rows of the build, every column and the rowid.
reference_check="$(database_check "$work/reference.db3") && "
reference_check+="cmp -s <(sqlite3 '$work/reference.db3' '$all_rows') <(sqlite3 '$work/db.db3' '$all_rows')"
measure --same "$work/reference.expected" --check "$reference_check" \
    7 /dev/null "$work/reference.out" "$reference_build" "$work/rows.tsv" "$work/reference.db3"
awk -v b="$build_wall" -v r="$wall" 'BEGIN {
    printf "build of the four text files\t%d ms\n", b / 1000
    printf "bare C writer of its rows\t%d ms\n", r / 1000 }'
verdict "build/bare C writer" "$build_wall" "$wall" "<=" 2.0

echo
echo "== update from the files served on 127.0.0.1 against build from the same files (median of 7)"
start_bench_server
base="${served}v1/"

# Each timed run checked: a build prints its registries and makes a readable database; an
# update with --quiet prints nothing, and leaves the database readable.
"$tool" build -o "$work/both.db3" "${files[@]}" >"$work/both.expected" ||
    bench_failed "$tool build of the text and CSV files exited with status $?"
measure --same "$work/both.expected" --check "$(database_check "$work/both.db3")" \
    7 /dev/null "$work/both.out" "$tool" build -o "$work/both.db3" "${files[@]}"
build_us=$wall
measure --before "cp '$work/db.db3' '$work/update.db3'" --same /dev/null \
    --check "$(database_check "$work/update.db3")" \
    7 /dev/null "$work/update.out" "$tool" update --quiet --db "$work/update.db3" --from "$base"
update_us=$wall
# Every file answers 304 now: the last update above fetched them all.
measure --same /dev/null --check "$(database_check "$work/update.db3")" \
    7 /dev/null "$work/update.out" "$tool" update --quiet --db "$work/update.db3" --from "$base"
unchanged_us=$wall
stop_bench_server
awk -v u="$update_us" -v n="$unchanged_us" -v b="$build_us" 'BEGIN {
    printf "build from the files\t%d ms\n", b / 1000
    printf "update, every row new\t%d ms\n", u / 1000
    printf "update, every file 304\t%d ms\n", n / 1000
    printf "update / build\t%.2f\n", u / b
    printf "no-change update / build\t%.2f (at most 0.25)\n", n / b }'
# The update holds the rows of the build, every column and the rowid.
if [ "$(sqlite3 "$work/both.db3" 'SELECT rowid, * FROM orvelanth ORDER BY rowid' | md5sum)" != \
     "$(sqlite3 "$work/update.db3" 'SELECT rowid, * FROM orvelanth ORDER BY rowid' | md5sum)" ]; then
    bench_failed "update and build made different rows"
fi

# How long an update keeps readers out: lock_probe searches the database as the program does (no
# busy timeout) while the update runs, and adds up the stretches in which every search met the
# writer's lock. The updates go back and forth between v1 (the files above) and v2, the same
# files with every 300th MA-L organization renamed in both (about 100 rows), as a day's changes
# are. For comparison, the same update when the table has to be made anew (rowids negated
# before each run, outside the measured time), as every update was before it changed only the
# rows that differ.
echo
echo "== the time an update keeps readers out (lock_probe; medians of 10 updates of ~100 rows)"
mkdir -p "$work/serve/v2"
python3 "$ROOT/tests/e2e/renamed_registry.py" "$ieee" "$work/serve/v2"
start_bench_server
probe="$bench_build-native/bin/lock_probe"
cp "$work/both.db3" "$work/lock.db3"
"$tool" update --quiet --db "$work/lock.db3" --from "${served}v1/" ||
    bench_failed "$tool update --from ${served}v1/ exited with status $?"
median10() { printf '%s\n' "$@" | sort -n | sed -n 5p; }
for mode in changed anew; do
    out_ms=()
    longest_ms=()
    for round in 1 2 3 4 5; do
        for version in v2 v1; do
            [ "$mode" = anew ] && sqlite3 "$work/lock.db3" 'UPDATE orvelanth SET rowid = -rowid'
            # lock_probe ends with the update's status; it prints "searches busy busy_ms
            # longest_ms", the update nothing.
            line=$("$probe" "$work/lock.db3" "$tool" update --quiet --db "$work/lock.db3" \
                   --from "$served$version/") ||
                bench_failed "lock_probe: $tool update --from $served$version/ exited with status $?"
            [[ "$line" =~ ^[0-9]+$'\t'[0-9]+$'\t'[0-9.]+$'\t'[0-9.]+$ ]] ||
                bench_failed "lock_probe printed no figures but: $line"
            out_ms+=("$(cut -f3 <<<"$line")")
            longest_ms+=("$(cut -f4 <<<"$line")")
        done
    done
    label="only the rows that differ"
    [ "$mode" = anew ] && label="the table made anew"
    printf '%s\treaders kept out %s ms per update (longest stretch %s ms)\n' "$label" \
        "$(median10 "${out_ms[@]}")" "$(printf '%s\n' "${longest_ms[@]}" | sort -n | tail -n1)"
done
stop_bench_server
bash -c "$(database_check "$work/lock.db3")" || bench_failed "the updates left $work/lock.db3 unreadable"
