#!/usr/bin/env bash
# The built Windows binaries: 32-bit PE files that need only system DLLs and sqlite3.dll.
# Usage: binary_test.sh BIN_DIR
set -uo pipefail
BIN=$1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# winhttp.dll: orvelanth-db's HTTP, part of Windows since XP SP1. version.dll: the resource
# test reads orvelanth-db.exe's version resource with it, as Explorer does.
system_dlls='^(kernel32|user32|gdi32|comctl32|msvcrt|advapi32|shell32|ole32|winhttp|version)\.dll$'
for exe in "$BIN"/*.exe "$BIN/sqlite3.dll"; do
    name=$(basename "$exe")
    dump=$(i686-w64-mingw32-objdump -p "$exe")
    grep -q 'file format pei-i386' <<<"$dump" || fail "$name is not PE32 i386"
    imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z')
    while read -r dll; do
        [ "$dll" = sqlite3.dll ] && [ "$name" != sqlite3.dll ] && continue
        grep -qE "$system_dlls" <<<"$dll" || fail "$name needs $dll"
    done <<<"$imports"
    case "$name" in
        orvelanth.exe|orvelanth-db.exe|portable_tests.exe|win_*_tests.exe)
            grep -qx sqlite3.dll <<<"$imports" || fail "$name does not load sqlite3.dll" ;;
    esac
done

dump=$(i686-w64-mingw32-objdump -p "$BIN/orvelanth.exe")
grep -qE '^Subsystem\s+00000002\s+\(Windows GUI\)' <<<"$dump" || fail "orvelanth.exe is not a GUI program"
grep -qE '^Magic\s+010b\s+\(PE32\)' <<<"$dump" || fail "orvelanth.exe is not PE32"

echo "binaries: $failures failed"
[ "$failures" -eq 0 ]
