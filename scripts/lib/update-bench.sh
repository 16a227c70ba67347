# The update benchmark, sourced by scripts/bench with $tool, $work, $ieee and $ROOT set and its
# measure, bench_failed and database_check:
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

echo
echo "== update from the files served on 127.0.0.1 against build from the same files (median of 7)"
files=()
for stem in oui mam oui36 iab; do files+=("$ieee/$stem.txt" "$ieee/$stem.csv"); done
mkdir -p "$work/serve"
ln -sfn "$ieee" "$work/serve/v1"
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
