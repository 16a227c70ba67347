# The tool against the sqlite3 shell, sourced by scripts/bench with $tool, $work and $ROOT set
# and its measure, bench_failed, show and verdict: search against the shell's run of the
# program's statement with the same patterns, and export --format csv and json against
# "sqlite3 -csv" of every row. Every timed run is checked: the tool's output and standard error
# the bytes of its first run, which are checked against the shell's rows first; the shell's the
# bytes of its own first run.
db="$work/db.db3"
# The program's statement as VendorSchema.h has it, with its limit, its patterns left as ?1 and
# ?2 for the shapes below to fill in.
program_query=$(python3 - "$ROOT/src/lookup/VendorSchema.h" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
limit = re.search(r"#define VENDOR_ROW_LIMIT (\d+)", text).group(1)
body = re.search(r"kVendorQuery\[\] =(.*?);", text, re.S).group(1)
sql = "".join(re.findall(r'"([^"]*)"', body))
print(sql + limit if sql.endswith(" LIMIT ") else sys.exit("no LIMIT at the end of " + sql))
PY
) || bench_failed "no statement of the program in src/lookup/VendorSchema.h"

echo
echo "== search of 1000 rows against the sqlite3 shell's run of the same statement (median of 21)"
# label, the search's arguments, and the patterns it binds to the statement.
search_shapes=(
    "both empty||%|%%"
    "name \"net\"|--name net|%|%net%"
    "prefix 70-B3-D5|70-B3-D5|70B3D5%|%%"
)
for shape in "${search_shapes[@]}"; do
    IFS='|' read -r label words mac_like name_like <<<"$shape"
    read -r -a search_args <<<"$words"
    sql=${program_query/\?1/\'$mac_like\'}
    sql=${sql/\?2/\'$name_like\'}
    count_sql="SELECT count(*) FROM orvelanth${sql#* FROM orvelanth}"
    count_sql=${count_sql% LIMIT *}
    rows=$(sqlite3 "$db" "$count_sql") || bench_failed "sqlite3: $count_sql failed"
    sqlite3 "$db" "$sql" >"$work/search-shell.out" || bench_failed "sqlite3: $sql failed"
    "$tool" search --db "$db" "${search_args[@]}" >"$work/search.out" 2>"$work/search.err" ||
        bench_failed "$tool search ${search_args[*]} exited with status $?"
    # The same rows: their hex cells (ASCII in every encoding) in the same order; the note on
    # standard error gives the shell's count.
    cmp -s <(cut -d'|' -f1 "$work/search-shell.out") <(cut -f1 "$work/search.out") &&
        [ "$(wc -l <"$work/search.out")" -eq 1000 ] ||
        bench_failed "$tool search ${search_args[*]} found other rows than sqlite3: $sql"
    printf 'orvelanth-db: search: 1000 of %s rows (the program shows at most 1000)\n' "$rows" |
        cmp -s - "$work/search.err" ||
        bench_failed "$tool search ${search_args[*]} said other than 1000 of $rows rows: $(cat "$work/search.err")"
    measure --same "$work/search-shell.out" 21 /dev/null "$work/timed.out" sqlite3 "$db" "$sql"
    shell_wall=$wall shell_cpu=$cpu
    measure --same "$work/search.out" --same-errors "$work/search.err" \
        21 /dev/null "$work/timed.out" "$tool" search --db "$db" "${search_args[@]}"
    echo "-- $label ($rows rows found)"
    show "sqlite3" "$shell_wall" "$shell_cpu"
    show "orvelanth-db search" "$wall" "$cpu"
    verdict "search/sqlite3, wall" "$wall" "$shell_wall" "<=" 1.3
done

echo
echo "== export of every row against sqlite3 -csv of SELECT * (median of 11)"
sqlite3 -csv "$db" 'SELECT * FROM orvelanth' >"$work/export-shell.csv" ||
    bench_failed "sqlite3 -csv of every row failed"
for format in csv json; do
    "$tool" export --db "$db" --format "$format" >"$work/export.$format" ||
        bench_failed "$tool export --format $format exited with status $?"
done
# The exports hold the table's rows in its order, every cell as the database has it: the UTF-8
# columns and the ASCII ones as they are, the others decoded from the database's encoding.
python3 - "$db" "$work/export.csv" "$work/export.json" <<'PY' || bench_failed "the export is not the table's rows"
import csv, json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.text_factory = bytes
encoding = db.execute("SELECT value FROM orvelanth_meta WHERE key = 'encoding'").fetchone()[0]
encoding = encoding.decode().replace("windows-", "cp")
cursor = db.execute("SELECT * FROM orvelanth ORDER BY rowid")
names = [d[0] for d in cursor.description]
rows = [[cell.decode("utf-8" if name.endswith("_utf8") else encoding) for name, cell in
         zip(names, row)] for row in cursor]
with open(sys.argv[2], newline="", encoding="utf-8") as f:
    table = list(csv.reader(f))
if table != [names] + rows:
    sys.exit("the CSV export differs from the table")
with open(sys.argv[3], encoding="utf-8") as f:
    objects = [json.loads(line) for line in f]
if objects != [dict(zip(names, row)) for row in rows]:
    sys.exit("the JSON export differs from the table")
PY
measure --same "$work/export-shell.csv" 11 /dev/null "$work/timed.out" \
    sqlite3 -csv "$db" 'SELECT * FROM orvelanth'
shell_wall=$wall shell_cpu=$cpu
show "sqlite3 -csv" "$shell_wall" "$shell_cpu"
for format in csv json; do
    measure --same "$work/export.$format" 11 /dev/null "$work/timed.out" \
        "$tool" export --db "$db" --format "$format"
    show "orvelanth-db export $format" "$wall" "$cpu"
    verdict "export $format/sqlite3, wall" "$wall" "$shell_wall" "<=" 1.0
done
