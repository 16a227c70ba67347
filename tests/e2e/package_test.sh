#!/usr/bin/env bash
# The release ZIP: the files a Windows user needs, a db.db3 with the whole IEEE registry, and a
# README that tells the date of its data.
# The binaries in it are byte for byte the build's, which every other Windows test runs, stripped
# of their debug information (kept beside the build's, as NAME.debug), and the packaged tool
# answers from the packaged db.db3 where it was unpacked.
# Usage: package_test.sh ZIP SCRIPT_NAME BIN_DIR   (WINEPREFIX set: the packaged tool runs)
set -uo pipefail
zip=$1
script=$2
bin=$3
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

[ -f "$zip" ] || { echo "FAILED: no package $zip"; exit 1; }
top=$(basename "$zip" .zip)
listing=$(cmake -E tar tf "$zip" | sort)
expected=$(for f in LICENSE.txt README.txt db.db3 orvelanth-db.exe orvelanth.exe sqlite3.dll \
    "$script"; do echo "$top/$f"; done | sort)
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
for file in orvelanth.exe orvelanth-db.exe sqlite3.dll; do
    cmp -s "$tmp/$top/$file" "$bin/$file" || fail "$file in the package is not the tested $bin/$file"
    # Stripped, with its debug information beside the build's copy, where its debug link points.
    sections=$(i686-w64-mingw32-objdump -h "$tmp/$top/$file" | awk '$2 ~ /^\./ { print $2 }')
    debug=$(grep -E '^\.(debug|zdebug|stab)' <<<"$sections" | tr '\n' ' ')
    [ -z "$debug" ] || fail "$file in the package has debug sections: $debug"
    grep -qx .gnu_debuglink <<<"$sections" || fail "$file in the package has no .gnu_debuglink"
    i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$tmp/link" "$tmp/$top/$file" "$tmp/copy"
    link=$(tr '\0' '\n' <"$tmp/link" | head -n1)
    [ "$link" = "$file.debug" ] || fail "$file links to '$link' for its debug information"
    i686-w64-mingw32-objdump -h "$bin/$file.debug" 2>/dev/null | grep -q ' \.debug_info ' ||
        fail "no debug information in $bin/$file.debug"
done
# What a user of the unpacked folder sees first: an address looked up, a search as the program
# runs it.
lookup=$(cd "$tmp/$top" && wine orvelanth-db.exe lookup 00:1a:2b:3c:4d:5e 2>&1 | tr -d '\r')
status=$?
[[ $status -eq 0 && $lookup == $'00:1a:2b:3c:4d:5e\t00-1A-2B\tMA-L\t'?* ]] ||
    fail "the packaged orvelanth-db.exe lookup gave $status: $lookup"
search=$(cd "$tmp/$top" && wine orvelanth-db.exe search 001A2B 2>&1 | tr -d '\r')
status=$?
[[ $status -eq 0 && $search == $'00-1A-2B\t'?* ]] || fail "the packaged orvelanth-db.exe search gave $status: $search"
# The texts and the script have Windows line ends throughout (cmd.exe misreads a script's labels
# without them), and the README says what a user needs to know.
for text in README.txt LICENSE.txt "$script"; do
    file="$tmp/$top/$text"
    [ -s "$file" ] || { fail "$text is empty"; continue; }
    lines=$(wc -l <"$file")
    crlf=$(grep -c $'\r$' "$file")
    [ "$lines" -eq "$crlf" ] || fail "$text: $((lines - crlf)) of $lines lines end without CR"
    [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$text: no CRLF at the end"
done
readme=$(tr -d '\r' <"$tmp/$top/README.txt")
for part in "first six hex digits" "At most 1000 rows" "current folder" "db.db3" \
    "IEEE Registration Authority" "when this package was made" "Keeping the data current" "orvelanth-db update --from" \
    "https://standards-oui.ieee.org/oui/oui.csv" "MIT licence" "LICENSE.txt" "double-click \"$script\"" \
    "drop that folder onto \"$script\""; do
    grep -qF "$part" <<<"$readme" || fail "README.txt does not say '$part'"
done
grep -q '@' <<<"$readme" && fail "README.txt has an unreplaced @VARIABLE@"
# README.txt names each file update fetches, as the packaged tool lists them: a folder of the
# CSV files alone is refused, so a user who follows it is to fetch the text files too. (The
# script leaves that to the tool's own message, which names them where a download failed.)
help=$(cd "$tmp/$top" && wine orvelanth-db.exe update --help | tr -d '\r')
urls=$(grep -o 'https://[^ ]*/[^ /]*\( and [^ ]*\)\? ' <<<"$help" |
    sed 's|^\(.*/\)\([^ /]*\) and \([^ ]*\) $|\1\2 \1\3|; s| $||')
[ "$(wc -w <<<"$urls")" -eq 9 ] || fail "update --help lists other than nine files: $urls"
for url in $urls; do
    grep -qxF "    $url" <<<"$readme" || fail "README.txt does not name $url"
done
script_text=$(tr -d '\r' <"$tmp/$top/$script")
grep -q '@[A-Z_]*@' <<<"$script_text" && fail "$script has an unreplaced @VARIABLE@"
# How old the shipped data is: the date orvelanth-db info gives for the shipped db.db3.
date=$(cd "$tmp/$top" && wine orvelanth-db.exe info | tr -d '\r' | sed -n 's/^data\t\([0-9-]*\)\t.*/\1/p')
[ -n "$date" ] || fail "orvelanth-db info gives no data date"
encoding=$(cd "$tmp/$top" && wine orvelanth-db.exe info | tr -d '\r' | sed -n 's/^encoding\t//p')
[ "$encoding" = windows-1252 ] || fail "db.db3 is in $encoding, not windows-1252"
grep -qF "the data shipped here is of $date." <<<"$readme" ||
    fail "README.txt does not say the data is of $date"
grep -q "^Permission is hereby granted, free of charge" "$tmp/$top/LICENSE.txt" ||
    fail "LICENSE.txt is not the MIT licence"

rows=$(sqlite3 "$tmp/$top/db.db3" "SELECT count(*) FROM orvelanth" 2>&1)
[ "$rows" -gt 40000 ] 2>/dev/null || fail "db.db3 holds $rows rows"
org=$(sqlite3 "$tmp/$top/db.db3" "SELECT organization FROM orvelanth WHERE mac = '001A2B'")
[ -n "$org" ] || fail "db.db3 has no record for 001A2B"

echo "package: $failures failed"
[ "$failures" -eq 0 ]
