# The lookup benchmark, sourced by scripts/bench with $tool, $work and $ROOT set: orvelanth-db
# lookup on 1,000,000 addresses from standard input against awk over the same blocks, and one
# address in a fresh process against the tool as it was before lookup loaded its blocks
# (revision $reference, built here).
reference=c3ba86e

echo
echo "== lookup: 1,000,000 addresses from standard input, against awk over the same blocks"
# The blocks one a line as awk reads them: mac, hex, registry, organization, tab-separated.
sqlite3 -separator $'\t' "$work/db.db3" \
    "SELECT mac, hex, registry, organization FROM orvelanth ORDER BY rowid" >"$work/blocks.tsv"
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
# awk does what lookup does: the digits of each line, malformed ones reported, the longest of
# the 9-, 7- and 6-digit prefixes, every block of it printed after the address as typed.
cat >"$work/lookup.awk" <<'AWK'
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

median_us() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Microseconds of the command "$@" with standard input from $input, median of $runs runs.
time_runs() {
    local runs=$1 input=$2
    shift 2
    local times=() start
    for ((k = 0; k < runs; ++k)); do
        start=$(date +%s%N)
        "$@" <"$input" >/dev/null 2>&1 || true
        times+=($((($(date +%s%N) - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | median_us
}
awk_us=$(time_runs 5 "$work/addresses.txt" awk -f "$work/lookup.awk" "$work/blocks.tsv" -)
lookup_us=$(time_runs 5 "$work/addresses.txt" "$tool" lookup --db "$work/db.db3")
awk "BEGIN { printf \"awk (%s)\\t%.0f addresses/s\\n\", \"$(readlink -f "$(command -v awk)")\", 1e12 / $awk_us
             printf \"orvelanth-db lookup\\t%.0f addresses/s\\n\", 1e12 / $lookup_us
             printf \"ratio\\t%.1f times awk\\n\", $awk_us / $lookup_us }"

echo
echo "== lookup of one address in a fresh process (median of 51, microseconds)"
rm -rf "$work/reference"
mkdir -p "$work/reference"
git -C "$ROOT" archive "$reference" | tar -x -C "$work/reference"
cmake -S "$work/reference" -B "$work/reference/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/reference/build" -j "$jobs" --target orvelanth-db >/dev/null
: >"$work/empty.txt"
now_us=$(time_runs 51 "$work/empty.txt" "$tool" lookup --db "$work/db.db3" 00:1a:2b:3c:4d:5e)
before_us=$(time_runs 51 "$work/empty.txt" "$work/reference/build/bin/orvelanth-db" lookup \
    --db "$work/db.db3" 00:1a:2b:3c:4d:5e)
echo "orvelanth-db lookup now	$now_us"
echo "before ($reference)	$before_us"
awk "BEGIN { printf \"ratio\\t%.2f\\n\", $now_us / $before_us }"
