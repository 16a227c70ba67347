#!/usr/bin/env bash
# The registry's Central European and Turkish letters in the real orvelanth.exe, on a Windows
# whose ANSI code page is theirs: Wine takes the code page from the locale's name (LC_ALL). The
# database is orvelanth-db.exe's own build of the registry files, in windows-1250 by default on
# a Polish system and in windows-1254 as asked; the list must draw what the tool's search
# prints, letter for letter, and a screenshot of each is saved in WORK_DIR.
# Usage: code_page_test.sh BIN_DIR IEEE_DATA_DIR WORK_DIR   (DISPLAY and WINEPREFIX set)
set -uo pipefail
BIN=$(realpath "$1")
IEEE=$(realpath "$2")
WORK=$3
source "$(dirname "$0")/driver.sh"
rm -rf "$WORK"
mkdir -p "$WORK"

# Locale, --encoding (empty: the tool's default there), the encoding the database then has, MAC,
# name, letters the rows must show.
cases=(
    "pl_PL.UTF-8||windows-1250|00-1B-9D||Puławska"
    "pl_PL.UTF-8||windows-1250|70-B3-D5|Sator|Řeporyje středisku"
    "tr_TR.UTF-8|windows-1254|windows-1254|60-89-B7||MÜHENDİSLİK ŞİRKETİ"
    "tr_TR.UTF-8|windows-1254|windows-1254|9C-14-65||A.Ş. Menteşoğlu İstanbul"
)
built=
for entry in "${cases[@]}"; do
    IFS='|' read -r locale encoding stored mac name letters <<<"$entry"
    what="$stored under $locale, $mac $name"
    dir="$WORK/$stored"
    if [ "$built" != "$dir" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        env LC_ALL="$locale" wine "$BIN/orvelanth-db.exe" build ${encoding:+--encoding "$encoding"} \
            -o "$dir/db.db3" "$IEEE" >/dev/null
        built=$dir
        check "the database's encoding under $locale" "$stored" \
            "$(env LC_ALL="$locale" wine "$BIN/orvelanth-db.exe" info --db "$dir/db.db3" |
                tr -d '\r' | sed -n 's/^encoding\t//p')"
    fi
    expected=$(wine "$BIN/orvelanth-db.exe" search --db "$dir/db.db3" ${name:+--name "$name"} \
        "$mac" | tr -d '\r')
    for letter in $letters; do
        check "the tool's search for $what has '$letter'" "1" \
            "$(grep -cF -- "$letter" <<<"$expected" | head -c1)"
    done

    # For the program and the reader. Wine needs no such glibc locale, and bash's warning that
    # it lacks one is of no matter here.
    { export LC_ALL=$locale; } 2>/dev/null
    start_program "$dir"
    wait_window "Orvelanth Viewer"
    click IDC_MAC_EDIT
    xdotool type --delay 20 "$mac"
    check_eventually "MAC field" "$mac" reader text IDC_MAC_EDIT
    if [ -n "$name" ]; then
        xdotool key Tab Tab
        xdotool type --delay 20 "$name"
        check_eventually "Name field" "$name" reader text IDC_NAME_EDIT
    fi
    xdotool key Return
    check_eventually "the list's rows for $what" "$expected" reader rows-utf8
    read -r left top right bottom < <(reader rect)
    shot="$WORK/$stored-$mac.png"
    import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$shot"
    echo "screenshot: $shot"
    xdotool key alt+F4
    wait_program
    check "exit code of the program for $what" "0" "$PROGRAM_EXIT"
    { unset LC_ALL; } 2>/dev/null
done

echo "code pages: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
