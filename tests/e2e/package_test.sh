#!/usr/bin/env bash
# The release ZIP: the files a Windows user needs, and a db.db3 with the whole IEEE registry.
# Usage: package_test.sh ZIP
set -uo pipefail
zip=$1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

[ -f "$zip" ] || { echo "FAILED: no package $zip"; exit 1; }
top=$(basename "$zip" .zip)
listing=$(cmake -E tar tf "$zip" | sort)
expected=$(for f in README.txt db.db3 orvelanth-db.exe orvelanth.exe sqlite3.dll; do echo "$top/$f"; done | sort)
[ "$listing" = "$expected" ] || fail "contents: expected
$expected
got
$listing"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && cmake -E tar xf "$zip")
for exe in orvelanth.exe orvelanth-db.exe; do
    dump=$(i686-w64-mingw32-objdump -p "$tmp/$top/$exe")
    grep -q 'file format pei-i386' <<<"$dump" || fail "$exe is not PE32 i386"
done
rows=$(sqlite3 "$tmp/$top/db.db3" "SELECT count(*) FROM orvelanth" 2>&1)
[ "$rows" -gt 40000 ] 2>/dev/null || fail "db.db3 holds $rows rows"
org=$(sqlite3 "$tmp/$top/db.db3" "SELECT organization FROM orvelanth WHERE mac = '001A2B'")
[ -n "$org" ] || fail "db.db3 has no record for 001A2B"

echo "package: $failures failed"
[ "$failures" -eq 0 ]
