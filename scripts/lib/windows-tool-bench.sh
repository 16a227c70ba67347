# orvelanth-db.exe under Wine beside the native tool, for the commands both run the same way:
# sourced by scripts/bench with the Wine server running and $tool, $work, $winbin, its measure,
# bench_failed and show, and wine-env.sh's windows_path set. Each command's output is the native
# tool's, byte for byte (the Windows tool writes LF, as the native one does), checked on every
# timed run.
echo
echo "== orvelanth-db.exe under Wine beside the native tool (median of 5)"
windows_db=$(windows_path "$work/db.db3")
# label, the input (a file, /dev/null for none), then the command's arguments after the tool;
# DB stands for the database.
windows_shapes=(
    "lookup of 1,000,000 addresses|$work/addresses.txt|lookup --db DB"
    "one lookup, fresh process|/dev/null|lookup --db DB 00:1a:2b:3c:4d:5e"
    "search, name \"net\"|/dev/null|search --db DB --name net"
    "export --format csv|/dev/null|export --db DB --format csv"
)
for shape in "${windows_shapes[@]}"; do
    IFS='|' read -r label input words <<<"$shape"
    read -r -a native_args <<<"${words//DB/$work/db.db3}"
    read -r -a windows_args <<<"${words//DB/$windows_db}"
    status=0
    "$tool" "${native_args[@]}" <"$input" >"$work/windows-shape.out" 2>"$work/windows-shape.err" ||
        status=$?
    [ "$status" -le 1 ] || bench_failed "$tool ${native_args[*]} exited with status $status"
    echo "-- $label"
    measure --status "$status" --same "$work/windows-shape.out" \
        --same-errors "$work/windows-shape.err" 5 "$input" "$work/timed.out" \
        "$tool" "${native_args[@]}"
    show "native" "$wall" "$cpu"
    measure --status "$status" --same "$work/windows-shape.out" \
        --same-errors "$work/windows-shape.err" 5 "$input" "$work/timed.out" \
        wine "$winbin/orvelanth-db.exe" "${windows_args[@]}"
    show "Windows, under Wine" "$wall" "$cpu"
done
