#!/usr/bin/env bash
# The release package's db.db3 and README as the build makes them (cmake/PackageDatabase.cmake),
# with the Windows tool under Wine: built from Debian's files (here small ones, dated 2022-01-01),
# then updated from ORVELANTH_DATA_SOURCE where one is given: the stand-in registry server, a
# folder, a server that cannot be reached, or a source of older data. Runs under
# tests/http/with_registry_server.sh (ORVELANTH_TEST_SERVER, ORVELANTH_TEST_CLOSED_PORT set).
# Usage: package_database_test.sh TOOL SOURCE_DIR WORK_DIR   (WINEPREFIX set)
set -uo pipefail
TOOL=$(realpath "$1")
SRC=$(realpath "$2")
WORK=$3
source "$SRC/tests/lib/checks.sh"

rm -rf "$WORK"
mkdir -p "$WORK/debian" "$WORK/newer" "$WORK/older"
WORK=$(realpath "$WORK")
for name in oui mam oui36 iab; do
    cp "$SRC/tools/vendordb/tests/data/$name.txt" "$WORK/debian/"
done
touch -d 2022-01-01T12:00:00Z "$WORK/debian/"*
cp "$SRC/tests/http/data/v1/"* "$WORK/newer/"
cp "$SRC/tests/http/data/v2/"* "$WORK/newer/"
touch -d 2024-05-01T12:00:00Z "$WORK/newer/"*
cp "$SRC/tests/http/data/v1/"* "$WORK/older/"
touch -d 2021-03-01T12:00:00Z "$WORK/older/"*
printf 'Data: @ORVELANTH_DATA_DATE@ from @ORVELANTH_DATA_ORIGIN@ (@PROJECT_VERSION@)\n' \
    >"$WORK/README.in"

# make_package SOURCE: the package's files made in WORK/out, the script's messages in $output.
make_package() {
    rm -rf "$WORK/out"
    mkdir -p "$WORK/out"
    output=$(cmake -DTOOL="$TOOL" -DEMULATOR=wine \
        -DIEEE_FILES="$WORK/debian/oui.txt|$WORK/debian/mam.txt|$WORK/debian/oui36.txt|$WORK/debian/iab.txt" \
        -DSOURCE="$1" -DOPTIONS=--allow-small -DOUTPUT="$WORK/out/db.db3" \
        -DREADME_IN="$WORK/README.in" -DREADME_OUT="$WORK/out/README.txt" -DPROJECT_VERSION=9.9 \
        -P "$SRC/cmake/PackageDatabase.cmake" </dev/null 2>&1)
    status=$?
}
readme() { tr -d '\r' <"$WORK/out/README.txt"; }
owner() { sqlite3 "$WORK/out/db.db3" "SELECT organization FROM orvelanth WHERE mac = '$1'"; }

# SOURCE, the README it makes, whether the update's owner of 5C-76-95 is in, a warning or none.
server="${ORVELANTH_TEST_SERVER}v2/"
closed="http://127.0.0.1:$ORVELANTH_TEST_CLOSED_PORT/"
while IFS='|' read -r source text vantiva warning; do
    make_package "$source"
    case_name="source '$source'"
    check "$case_name: the build's exit code: $output" "0" "$status"
    check "$case_name: the README" "$text" "$(readme)"
    check "$case_name: the newer owner of 5C-76-95" "$vantiva" \
        "$(owner 5C7695 | grep -c 'Vantiva')"
    check "$case_name: a warning: $output" "$warning" "$(grep -c 'CMake Warning' <<<"$output")"
    check "$case_name: no file left beside db.db3" "README.txt db.db3" \
        "$(ls "$WORK/out" | tr '\n' ' ' | sed 's/ $//')"
done <<EOF
|Data: 2022-01-01 from the files of Debian's ieee-data package (9.9)|0|0
$server|Data: 2026-08-26 from the registry files of 127.0.0.1 (9.9)|1|0
$WORK/newer|Data: 2024-05-01 from registry files downloaded from the IEEE (9.9)|1|0
$closed|Data: 2022-01-01 from the files of Debian's ieee-data package (9.9)|0|1
$WORK/older|Data: 2022-01-01 from the files of Debian's ieee-data package (9.9)|0|1
EOF

# On a machine whose locale gives Wine another code page (Polish: windows-1250), built and
# updated alike, the package's text is still Windows-1252. bash's warning that it lacks the
# locale is of no matter: Wine needs none.
encoding() { sqlite3 "$WORK/out/db.db3" "SELECT value FROM orvelanth_meta WHERE key = 'encoding'"; }
for source in "" "$server"; do
    { LC_ALL=pl_PL.UTF-8 make_package "$source"; } 2>/dev/null
    check "source '$source' under a Polish locale: the build's exit code: $output" "0" "$status"
    check "source '$source' under a Polish locale: the encoding" "windows-1252" "$(encoding)"
done

# Debian's files unreadable: the build fails, and says why.
mv "$WORK/debian/oui.txt" "$WORK/debian/gone.txt"
make_package "$server"
check "no Debian files: the build fails: $output" "1" "$status"
check "no Debian files: it says so: $output" "1" "$(grep -c 'build of the package' <<<"$output")"

echo "package database: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
