#!/usr/bin/env bash
# orvelanth-db short of memory: under a limit on its address space (ulimit -v, from 8 MiB: lookup
# of the fixtures' blocks fits in 16) lookup of 300,000 addresses, update from a folder and from
# a server on 127.0.0.1, and build each end with "not enough memory" and exit 1, or succeed;
# never a crash, and a failed update leaves the database as it was. The worker threads run out
# of memory too: what they throw reaches the command. Needs a build without AddressSanitizer
# (the release build), whose reserved address space no limit leaves room for.
# Usage: memory_limit_test.sh BUILD_DIR
set -uo pipefail
tool=$(cd "$1" && pwd)/bin/orvelanth-db
data=$(cd "$(dirname "$0")/data" && pwd)
root=$(cd "$(dirname "$0")/../../.." && pwd)
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
server=
trap '[ -z "$server" ] || { kill "$server"; wait "$server"; } 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
"$tool" build --allow-small -o db.db3 "$data"/oui.txt "$data"/mam.txt "$data"/oui36.txt \
    "$data"/iab.txt >/dev/null || { echo "FAILED: the database for the test"; exit 1; }
awk 'BEGIN { srand(1); for (k = 0; k < 300000; k++)
             printf "%06x%06x\n", int(rand() * 16777216), int(rand() * 16777216) }' >addresses.txt
# A folder for update, its MA-L file of 30,000 records (the others from the fixtures).
mkdir from
cp "$data"/mam.csv "$data"/oui36.csv "$data"/iab.csv from/
awk 'BEGIN { print "Registry,Assignment,Organization Name,Organization Address"
             for (k = 0; k < 30000; k++)
                 printf "MA-L,%06X,\"Vendor %d Co., Ltd.\",%d Long Street Some City  TW 300 \n",
                        k * 97, k, k }' >from/oui.csv

# The same files from the stand-in registry server on 127.0.0.1 (its v1), for update over HTTP.
mkdir -p http/v1
cp from/*.csv http/v1/
python3 "$root/tests/http/registry_server.py" http server.log >port 2>/dev/null &
server=$!
for _ in $(seq 1 100); do
    [ -s port ] && break
    sleep 0.05
done
[ -s port ] || { echo "FAILED: the registry server gave no port"; exit 1; }
url="http://127.0.0.1:$(head -n1 port)/v1/"

# Runs the command of the case under a limit of $1 MiB (none when 0); sets rc and err.
run() {
    local limit=$1 name=$2
    cp db.db3 update.db3
    local -a command
    case $name in
    lookup) command=("$tool" lookup --db db.db3) ;;
    # The database was built from the text files; the CSV files are taken as they are.
    update)
        command=("$tool" update --db update.db3 --from from --allow-small --allow-shrink
            --allow-csv-only)
        ;;
    update-http)
        command=("$tool" update --db update.db3 --from "$url" --allow-small --allow-shrink
            --allow-csv-only)
        ;;
    build) command=("$tool" build --allow-small -o built.db3 from/oui.csv from/mam.csv) ;;
    esac
    # One malloc arena: each thread's own would reserve 64 MiB of address space, more than the
    # limits are apart, and what a limit leaves would hang on how many threads had begun.
    (
        [ "$limit" = 0 ] || ulimit -v $((limit * 1024))
        GLIBC_TUNABLES=glibc.malloc.arena_max=1 exec "${command[@]}" <addresses.txt >out.txt 2>err.txt
    )
    rc=$?
    err=$(cat err.txt)
}

for name in lookup update update-http build; do
    run 0 "$name"
    [ "$rc" = 0 ] || fail "$name without a limit: exit $rc: $err"
    short=0
    for limit in 8 12 16 24 32 40 48 56 64 80 96 128 160; do
        run "$limit" "$name"
        case $rc in
        0) ;;
        1)
            # libcurl is loaded at the first request: under a small limit it cannot be mapped;
            # and it says the same of its memory as of a header line over its limit.
            # SQLite says "out of memory" of its own allocations, after the file's name.
            [[ $err == *"not enough memory"* || $err == *": out of memory" ]] ||
                [[ $name == update-http && $err == *": cannot load libcurl: "* ]] ||
                [[ $name == update-http && $err == *"a header line of the answer is too large"* ]] ||
                fail "$name under $limit MiB: exit 1 without the message: $err"
            [[ $err == *"not enough memory"* || $err == *": out of memory" ]] && short=$((short + 1))
            if [[ $name == update* ]] && ! cmp -s db.db3 update.db3; then
                fail "update under $limit MiB changed the database"
            fi
            ;;
        *) fail "$name under $limit MiB: exit $rc (a crash): $err" ;;
        esac
    done
    [ "$short" -gt 0 ] || fail "$name never ran out of memory under the limits: none was tested"
done

[ "$failures" = 0 ] || exit 1
echo "the commands end with 'not enough memory' under every limit that is too small"
