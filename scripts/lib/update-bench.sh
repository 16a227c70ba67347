# The update benchmark, sourced by scripts/bench with $tool, $work, $ieee and $ROOT set:
# orvelanth-db update from the four CSV files served on 127.0.0.1 by the test server, into a
# copy of the database built from the text files (so that every row is written anew), against
# orvelanth-db build from the same CSV files on disk. Medians of 7, in this run.
echo
echo "== update from the CSV files served on 127.0.0.1 against build from the same files (median of 7)"
csvs=("$ieee/oui.csv" "$ieee/mam.csv" "$ieee/oui36.csv" "$ieee/iab.csv")
mkdir -p "$work/serve"
ln -sfn "$ieee" "$work/serve/v1"
python3 "$ROOT/tests/http/registry_server.py" "$work/serve" "$work/requests.log" >"$work/port" &
update_server=$!
trap 'kill "$update_server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    [ -s "$work/port" ] && break
    sleep 0.05
done
base="http://127.0.0.1:$(head -n1 "$work/port")/v1/"

median_ms() { printf '%s\n' "$@" | sort -n | sed -n 4p; }
build_times=()
update_times=()
for _ in 1 2 3 4 5 6 7; do
    start=$(date +%s%N)
    "$tool" build -o "$work/csv.db3" "${csvs[@]}" >/dev/null
    build_times+=($(( ($(date +%s%N) - start) / 1000000 )))
    cp "$work/db.db3" "$work/update.db3"
    start=$(date +%s%N)
    "$tool" update --quiet --db "$work/update.db3" --from "$base"
    update_times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
kill "$update_server" 2>/dev/null || true
wait "$update_server" 2>/dev/null || true
trap - EXIT
build_ms=$(median_ms "${build_times[@]}")
update_ms=$(median_ms "${update_times[@]}")
printf 'build from the CSV files\t%d ms\n' "$build_ms"
printf 'update from 127.0.0.1\t%d ms\n' "$update_ms"
awk -v u="$update_ms" -v b="$build_ms" 'BEGIN { printf "update / build\t%.2f\n", u / b }'
# The two databases hold the same rows.
if [ "$(sqlite3 "$work/csv.db3" 'SELECT * FROM orvelanth' | md5sum)" != \
     "$(sqlite3 "$work/update.db3" 'SELECT * FROM orvelanth' | md5sum)" ]; then
    echo "update and build made different rows" >&2
    exit 1
fi
