# The searches of the Windows program that come back empty while orvelanth-db.exe updates its
# database back and forth between v1 and v2 (update-bench.sh made both), under Wine: sourced by
# scripts/bench with the Wine server running and $work, $winbin, $ROOT and $WINEPREFIX set (and
# its bench_failed and database_check, wine-env.sh's windows_path). search_bench.exe opens the
# database as the program does and searches one prefix (one row) one search after another until
# the updates are done. An update that fails or prints anything, or a searcher that fails, stops
# the benchmark.
echo
echo "== the program's searches under Wine while updates run back to back (20 updates of ~100 rows)"
start_bench_server 'stop_wine_server; stop_display'
cp "$work/lock.db3" "$work/wine.db3"
rm -f "$work/updates.done"
wine "$winbin/search_bench.exe" "$(windows_path "$work/wine.db3")" --until \
    "$(windows_path "$work/updates.done")" >"$work/searches.txt" &
searcher=$!
sleep 2 # the program is up and searching
failed=
for round in $(seq 1 10); do
    for version in v2 v1; do
        updated=$(wine "$winbin/orvelanth-db.exe" update --quiet \
            --db "$(windows_path "$work/wine.db3")" --from "$served$version/" 2>&1) ||
            failed="orvelanth-db.exe update --from $served$version/ exited with status $? (round $round): $updated"
        [ -z "$failed" ] && [ -n "$updated" ] &&
            failed="orvelanth-db.exe update --quiet printed (round $round): $updated"
        [ -n "$failed" ] && break 2
    done
done
touch "$work/updates.done"
searched=0
wait "$searcher" || searched=$?
stop_bench_server
[ -z "$failed" ] || bench_failed "$failed"
[ "$searched" -eq 0 ] || bench_failed "search_bench.exe --until exited with status $searched"
summary=$(tr -d '\r' <"$work/searches.txt")
[[ "$summary" =~ ^[0-9]+$'\t'[0-9]+$ ]] && [ "$(cut -f1 <<<"$summary")" -gt 0 ] ||
    bench_failed "search_bench.exe --until printed no count of searches but: $summary"
bash -c "$(database_check "$work/wine.db3")" || bench_failed "the updates left $work/wine.db3 unreadable"
awk -F '\t' '{ printf "searches\t%d\nempty\t%d (%.2f %%)\n", $1, $2, 100 * $2 / $1 }' <<<"$summary"
