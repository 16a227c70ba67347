# The lookup benchmark, sourced by scripts/bench with $tool, $work and $ROOT set and its
# measure, bench_failed, show and verdict: orvelanth-db lookup and lookup --annotate against
# lookup_reference (bench/LookupReference.cpp: one thread, the same output) and against mawk
# over the same blocks, wall and CPU time as ratios of this run's medians; info against one
# lookup. Every timed run is checked: its exit status and its output, standard error too, the
# same bytes as the reference's (mawk's as its own first run's).
reference_tool="$bench_build-native/bin/lookup_reference"
# The blocks one a line as the reference and awk read them: mac, hex, registry, organization.
# A line break in a cell would split its row: every row must come out as one line.
sqlite3 -separator $'\t' "$work/db.db3" \
    "SELECT mac, hex, registry, organization_utf8 FROM orvelanth ORDER BY rowid" >"$work/blocks.tsv"
rows=$(sqlite3 "$work/db.db3" "SELECT count(*) FROM orvelanth")
awk -F'\t' -v rows="$rows" 'NF < 4 { bad++ } END { exit bad > 0 || NR != rows }' "$work/blocks.tsv" ||
    bench_failed "the export of the blocks is not one line of four cells a row ($rows rows)"
# What lookup adds to "not registered" when the data is old, for the reference to add too.
# (kStaleDataDays: 90).
info=$("$tool" info --db "$work/db.db3") || bench_failed "$tool info exited with status $?"
stale_note=$(awk -F'\t' '$1 == "data" && $3 + 0 > 90 { printf " (data of %s)", $2 }' <<<"$info")

# Random addresses (fixed seed): 45 % in a registered block, 45 % uniformly random, in the
# colon, dash, dotted and bare forms; 10 % malformed lines (seven groups, 13 digits, text ...).
python3 - "$work/blocks.tsv" >"$work/addresses.txt" <<'PY'
import random, sys
random.seed(8)
prefixes = [line.split("\t")[0] for line in open(sys.argv[1], encoding="latin-1")]
hexdigits = "0123456789ABCDEF"
lines = []
for _ in range(1000000):
    r = random.random()
    if r < 0.1:
        kind = random.randrange(4)
        if kind == 0:
            lines.append(":".join("%02x" % random.getrandbits(8) for _ in range(7)))
        elif kind == 1:
            lines.append("%013X" % random.getrandbits(52))
        elif kind == 2:
            lines.append("host-%d" % random.getrandbits(16))
        else:
            lines.append("%012x:%02x" % (random.getrandbits(48), random.getrandbits(8)))
        continue
    if r < 0.55:
        p = random.choice(prefixes)
        d = p + "".join(random.choice(hexdigits) for _ in range(12 - len(p)))
    else:
        d = "%012X" % random.getrandbits(48)
    form = random.randrange(4)
    if form == 0:
        lines.append(":".join(d[i:i + 2] for i in range(0, 12, 2)).lower())
    elif form == 1:
        lines.append("-".join(d[i:i + 2] for i in range(0, 12, 2)))
    elif form == 2:
        lines.append(".".join(d[i:i + 4] for i in range(0, 12, 4)).lower())
    else:
        lines.append(d)
sys.stdout.write("\n".join(lines) + "\n")
PY
head -n 10000 "$work/addresses.txt" >"$work/addresses-10k.txt"
# A 100 MB log of the kinds annotate reads (ip neigh, arp -a, tcpdump -e, a DHCP server), an
# address or two in most lines, some lines without; given a share (a percentage), that share of
# lines of the four kinds with addresses and the rest the kernel's lines, which have none.
cat >"$work/log.py" <<'PY'
import random, sys
share = int(sys.argv[2]) if len(sys.argv) > 2 else None
random.seed(19 if share is None else 19 + share)
prefixes = [line.split("\t")[0] for line in open(sys.argv[1], encoding="latin-1")]
hexdigits = "0123456789abcdef"
def address():
    p = random.choice(prefixes).lower() if random.random() < 0.7 else ""
    d = p + "".join(random.choice(hexdigits) for _ in range(12 - len(p)))
    return ":".join(d[i:i + 2] for i in range(0, 12, 2)) if random.random() < 0.8 else \
        ".".join(d[i:i + 4] for i in range(0, 12, 4))
kinds = [
    lambda: "192.168.%d.%d dev eth0 lladdr %s REACHABLE" % (random.randrange(256), random.randrange(256), address()),
    lambda: "? (10.0.%d.%d) at %s on en0 ifscope [ethernet]" % (random.randrange(256), random.randrange(256), address()),
    lambda: "17:%02d:%02d.%06d %s > %s, ethertype IPv4 (0x0800), length %d: 10.0.0.1 > 10.0.0.2: ICMP echo request" % (
        random.randrange(60), random.randrange(60), random.randrange(10**6), address(), address(), random.randrange(60, 1500)),
    lambda: "Dec 18 17:%02d:%02d gw dhcpd[812]: DHCPACK on 10.0.%d.%d to %s (desk-%d) via eth1" % (
        random.randrange(60), random.randrange(60), random.randrange(256), random.randrange(256), address(), random.randrange(1000)),
    lambda: "Dec 18 17:%02d:%02d gw kernel: [%d.%06d] eth0: link up, 1000 Mbps, full duplex" % (
        random.randrange(60), random.randrange(60), random.randrange(10**5), random.randrange(10**6)),
]
out, size = [], 0
while size < 100 * 1000 * 1000:
    if share is None:
        line = random.choice(kinds)() + "\n"
    else:
        line = (random.choice(kinds[:4]) if random.random() * 100 < share else kinds[4])() + "\n"
    out.append(line)
    size += len(line)
sys.stdout.write("".join(out))
PY
python3 "$work/log.py" "$work/blocks.tsv" >"$work/log.txt"
for share in 1 50 100; do
    python3 "$work/log.py" "$work/blocks.tsv" "$share" >"$work/log-$share.txt"
done

# The same log in other mixes: the tcpdump -e lines alone (two addresses in every line), and the
# kernel's lines (none) with one line in ten of the others.
grep 'ethertype' "$work/log.txt" >"$work/log-dense.txt"
awk '/ link up/ || NR % 10 == 0' "$work/log.txt" >"$work/log-sparse.txt"
printf '00:1a:2b:3c:4d:5e\n' >"$work/one.txt"
: >"$work/empty.txt"

# What the reference answers (NAME.out, NAME.err) is what lookup must answer, byte for byte, and
# with the same exit status (1 when a line is malformed): else the comparison means nothing.
# $1: NAME, $2: the status, $3: the input; then the reference's arguments after the blocks.
reference_says() {
    local name=$1 status=$2 input=$3 got=0
    shift 3
    "$reference_tool" "$work/blocks.tsv" "$@" <"$input" >"$work/$name.out" 2>"$work/$name.err" || got=$?
    [ "$got" -eq "$status" ] ||
        bench_failed "lookup_reference $* <$input exited with status $got, expected $status: $(tail -n 3 "$work/$name.err")"
}
reference_says lookup-1M 1 "$work/addresses.txt" --stale-note "$stale_note"
reference_says lookup-10k 1 "$work/addresses-10k.txt" --stale-note "$stale_note"
reference_says annotate 0 "$work/log.txt" --annotate
reference_says annotate-dense 0 "$work/log-dense.txt" --annotate
reference_says annotate-sparse 0 "$work/log-sparse.txt" --annotate
for share in 1 50 100; do
    reference_says "annotate-$share" 0 "$work/log-$share.txt" --annotate
done
reference_says one 0 "$work/one.txt"
[ -s "$work/lookup-1M.err" ] && [ -s "$work/one.out" ] || bench_failed "lookup_reference said too little"
# A run of lookup, or of the reference, that answers as the reference did: $1 NAME, $2 runs,
# $3 the input, $4 the output (a file, or "|" for a pipe), then the command.
lookup_measure() {
    local name=$1 status=1
    shift
    case $name in annotate* | one) status=0 ;; esac
    measure --status "$status" --same "$work/$name.out" --same-errors "$work/$name.err" "$@"
}

awk_program="$work/lookup.awk"
# awk does what lookup does: the digits of each line, malformed ones reported, the longest of
# the 9-, 7- and 6-digit prefixes, every block of it printed after the address as typed.
cat >"$awk_program" <<'AWK'
BEGIN { FS = "\t" }
NR == FNR { block[$1] = block[$1] "\t" $2 "\t" $3 "\t" $4 "\n"; next }
{
    typed = $0
    digits = toupper(typed)
    gsub(/[:.-]/, "", digits)
    if (length(digits) != 12 || digits ~ /[^0-9A-F]/) {
        print "line " FNR ": '" typed "': not a MAC address" > "/dev/stderr"
        next
    }
    if ((p = substr(digits, 1, 9)) in block || (p = substr(digits, 1, 7)) in block ||
        (p = substr(digits, 1, 6)) in block) {
        n = split(block[p], found, "\n")
        for (i = 1; i < n; i++) print typed found[i]
    } else print typed "\t\t\tnot registered"
}
AWK
mawk_tool=$(readlink -f "$(command -v mawk || command -v awk)")
# awk answers otherwise (no special addresses, no note of old data), but a line for each line of
# the reference's, a message for each of its messages; every timed run as its first.
for size in 1M 10k; do
    input="$work/addresses.txt"
    [ "$size" = 10k ] && input="$work/addresses-10k.txt"
    status=0
    "$mawk_tool" -f "$awk_program" "$work/blocks.tsv" - <"$input" >"$work/awk-$size.out" \
        2>"$work/awk-$size.err" || status=$?
    [ "$status" -eq 0 ] &&
        [ "$(wc -l <"$work/awk-$size.out")" -eq "$(wc -l <"$work/lookup-$size.out")" ] &&
        [ "$(wc -l <"$work/awk-$size.err")" -eq "$(wc -l <"$work/lookup-$size.err")" ] ||
        bench_failed "$mawk_tool -f $awk_program (status $status) answered other lines than the reference"
done
# One core for lookup and the reference alike: the first this process may run on; and the
# first eight, where there are as many, for lookup on eight threads against one.
core=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
cores8=$(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(",".join(map(str, c[:8])) if len(c) >= 8 else "")')
# The floor (bench/LookupFloor.c): only reads the input and writes as many bytes as lookup's
# answer; its output is checked by its size.
floor_tool="$bench_build-native/bin/lookup_floor"
floor_in=$(stat -c %s "$work/addresses.txt")
floor_out=$(stat -c %s "$work/lookup-1M.out")
floor_check="[ \"\$(stat -c %s \"\$OUTPUT\")\" = $floor_out ]"

for size in 1M 10k; do
    input="$work/addresses.txt"
    runs=5
    [ "$size" = 10k ] && input="$work/addresses-10k.txt" && runs=21
    echo
    echo "== lookup: $( [ "$size" = 1M ] && echo 1,000,000 || echo 10,000) addresses from standard input (median of $runs)"
    reference=("$reference_tool" "$work/blocks.tsv" --stale-note "$stale_note")
    lookup=("$tool" lookup --db "$work/db.db3")
    lookup_measure "lookup-$size" "$runs" "$input" "$work/timed.out" "${reference[@]}"
    ref_wall=$wall ref_cpu=$cpu
    lookup_measure "lookup-$size" "$runs" "$input" "$work/timed.out" "${lookup[@]}"
    tool_wall=$wall tool_cpu=$cpu
    measure --same "$work/awk-$size.out" --same-errors "$work/awk-$size.err" \
        "$runs" "$input" "$work/timed.out" "$mawk_tool" -f "$awk_program" "$work/blocks.tsv" -
    awk_wall=$wall awk_cpu=$cpu
    show "reference (one thread)" "$ref_wall" "$ref_cpu"
    show "orvelanth-db lookup" "$tool_wall" "$tool_cpu"
    show "$(basename "$mawk_tool")" "$awk_wall" "$awk_cpu"
    if [ "$size" = 1M ]; then
        verdict "lookup/reference, wall" "$tool_wall" "$ref_wall" "<=" 0.4
        verdict "lookup/reference, CPU" "$tool_cpu" "$ref_cpu" "<=" 1.3
        verdict "awk/lookup, wall" "$awk_wall" "$tool_wall" ">=" 1
        measure --check "$floor_check" "$runs" "$input" "$work/timed.out" \
            "$floor_tool" "$floor_in" "$floor_out"
        show "floor: read, write as much" "$wall" "$cpu"
        verdict "lookup/floor, wall" "$tool_wall" "$wall" "<=" 3
        echo "-- from a pipe and to a pipe"
        lookup_measure lookup-1M "$runs" "|$input" "|" "${reference[@]}"
        show "reference (one thread)" "$wall" "$cpu"
        ref_wall=$wall ref_cpu=$cpu
        lookup_measure lookup-1M "$runs" "|$input" "|" "${lookup[@]}"
        show "orvelanth-db lookup" "$wall" "$cpu"
        tool_wall=$wall tool_cpu=$cpu
        measure --check "$floor_check" "$runs" "|$input" "|" "$floor_tool" "$floor_in" "$floor_out"
        show "floor: read, write as much" "$wall" "$cpu"
        verdict "lookup/reference, wall" "$tool_wall" "$ref_wall" "<=" 0.6
        verdict "lookup/reference, CPU" "$tool_cpu" "$ref_cpu"
        verdict "lookup/floor, wall" "$tool_wall" "$wall" "<=" 1.5
        echo "-- both on one core (CPU $core), to a file"
        lookup_measure lookup-1M "$runs" "$input" "$work/timed.out" taskset -c "$core" "${reference[@]}"
        show "reference (one thread)" "$wall" "$cpu"
        ref_wall=$wall
        lookup_measure lookup-1M "$runs" "$input" "$work/timed.out" taskset -c "$core" "${lookup[@]}"
        show "orvelanth-db lookup" "$wall" "$cpu"
        one_wall=$wall one_cpu=$cpu
        verdict "lookup/reference, wall" "$wall" "$ref_wall" "<=" 1.1
        if [ -n "$cores8" ]; then
            echo "-- lookup on eight cores ($cores8) against one (CPU $core), to a file"
            lookup_measure lookup-1M "$runs" "$input" "$work/timed.out" taskset -c "$cores8" "${lookup[@]}"
            show "orvelanth-db lookup, 8 cores" "$wall" "$cpu"
            verdict "8 cores faster, wall" "$one_wall" "$wall" ">=" 5
            verdict "8 cores/1 core, CPU" "$cpu" "$one_cpu" "<=" 1.15
        else
            echo "-- eight cores against one: not measured, $(nproc) cores here"
        fi
    else
        verdict "lookup/reference, wall" "$tool_wall" "$ref_wall"
        verdict "awk/lookup, wall" "$awk_wall" "$tool_wall" ">=" 3
    fi
done

echo
echo "== lookup --annotate: a $(($(stat -c %s "$work/log.txt") / 1000000)) MB log from standard input (median of 3)"
lookup_measure annotate 3 "$work/log.txt" "$work/timed.out" "$reference_tool" "$work/blocks.tsv" --annotate
ref_wall=$wall ref_cpu=$cpu
lookup_measure annotate 3 "$work/log.txt" "$work/timed.out" "$tool" lookup --db "$work/db.db3" --annotate
tool_wall=$wall tool_cpu=$cpu
lookup_measure annotate 3 /dev/null "$work/timed.out" "$tool" lookup --db "$work/db.db3" --annotate "$work/log.txt"
show "reference (one thread)" "$ref_wall" "$ref_cpu"
show "lookup --annotate" "$tool_wall" "$tool_cpu"
show "lookup --annotate FILE" "$wall" "$cpu"
verdict "annotate/reference, wall" "$tool_wall" "$ref_wall" "<=" 1.0
verdict "annotate/reference, CPU" "$tool_cpu" "$ref_cpu"
for mix in dense sparse; do
    log="$work/log-$mix.txt"
    echo "-- $(($(stat -c %s "$log") / 1000000)) MB of $([ "$mix" = dense ] && echo "tcpdump -e lines alone (two addresses in each)" || echo "the kernel's lines (no address) and one in ten of the others") (median of 5)"
    lookup_measure "annotate-$mix" 5 "$log" "$work/timed.out" "$reference_tool" "$work/blocks.tsv" --annotate
    ref_wall=$wall ref_cpu=$cpu
    lookup_measure "annotate-$mix" 5 "$log" "$work/timed.out" "$tool" lookup --db "$work/db.db3" --annotate
    show "reference (one thread)" "$ref_wall" "$ref_cpu"
    show "lookup --annotate" "$wall" "$cpu"
    verdict "annotate/reference, wall" "$wall" "$ref_wall"
    verdict "annotate/reference, CPU" "$cpu" "$ref_cpu"
done
# As in a pipeline (tcpdump -e | orvelanth-db lookup --annotate | less): the log fed through a
# pipe, the output read from one. A line without an address must cost next to nothing.
for share in 1 50 100; do
    log="$work/log-$share.txt"
    echo "-- $(($(stat -c %s "$log") / 1000000)) MB, $share % of the lines with an address, from a pipe to a pipe (median of 5)"
    lookup_measure "annotate-$share" 5 "|$log" "|" "$reference_tool" "$work/blocks.tsv" --annotate
    ref_wall=$wall ref_cpu=$cpu
    lookup_measure "annotate-$share" 5 "|$log" "|" "$tool" lookup --db "$work/db.db3" --annotate
    show "reference (one thread)" "$ref_wall" "$ref_cpu"
    show "lookup --annotate" "$wall" "$cpu"
    verdict "annotate/reference, wall" "$wall" "$ref_wall" "<=" 0.6
    verdict "annotate/reference, CPU" "$cpu" "$ref_cpu" "<=" 1.3
done

echo
echo "== info against one lookup in a fresh process (median of 51)"
lookup_measure one 51 "$work/empty.txt" "$work/timed.out" "$tool" lookup --db "$work/db.db3" 00:1a:2b:3c:4d:5e
one_wall=$wall one_cpu=$cpu
# info prints what it printed before, but for the days since the data (a run may cross midnight).
info_shape='s/\t[0-9]* days old/\tN days old/'
sed "$info_shape" <<<"$info" >"$work/info.expected"
measure --check "sed '$info_shape' \"\$OUTPUT\" | cmp - '$work/info.expected'" \
    51 "$work/empty.txt" "$work/timed.out" "$tool" info --db "$work/db.db3"
show "lookup 00:1a:2b:3c:4d:5e" "$one_wall" "$one_cpu"
show "info" "$wall" "$cpu"
verdict "info/lookup, wall" "$wall" "$one_wall" "<=" 3

echo
echo "== one lookup in a fresh process against a static C program's one query (median of 51)"
# bench/StartReference.c: static, SQLite linked in, one indexed query, the same line printed.
start_reference="$bench_build-native/bin/start_reference"
[ -x "$start_reference" ] || bench_failed "no $start_reference (Debian's libsqlite3.a missing?)"
measure --same "$work/one.out" 51 "$work/empty.txt" "$work/timed.out" \
    "$start_reference" "$work/db.db3" 00:1a:2b:3c:4d:5e
show "static C, one query" "$wall" "$cpu"
show "lookup 00:1a:2b:3c:4d:5e" "$one_wall" "$one_cpu"
verdict "lookup/static C, wall" "$one_wall" "$wall" "<=" 1.3
