#!/usr/bin/env bash
# The real orvelanth.exe, started under Wine in a fresh current directory as a user starts it,
# driven with real key presses and mouse clicks on the display, and read from outside its process.
# Usage: program_test.sh BIN_DIR WORK_DIR SCREENSHOT_DIR   (DISPLAY and WINEPREFIX set)
# Controls are named as in res/resource.h; listreader.exe knows the names.
set -uo pipefail
DATA=$(cd "$(dirname "$0")/data" && pwd)
BIN=$(realpath "$1")
WORK=$2
SHOTS=$3
source "$(dirname "$0")/driver.sh"

fresh_dir() {
    rm -rf "$WORK/$1"
    mkdir -p "$WORK/$1"
    echo "$WORK/$1"
}

mkdir -p "$SHOTS"

# --- 1. A search with typed text, Enter, Escape, Clean and the close, on a small database that
# orvelanth-db.exe builds from fixture registry files. The program must show what the tool's own
# search prints for the same fields, in the database's Windows-1252 (the fixture's é is \xE9).
dir=$(fresh_dir search)
wine "$BIN/orvelanth-db.exe" build --allow-small -o "$dir/db.db3" "$DATA/oui.csv" "$DATA/mam.csv" \
    >/dev/null
expected=$(wine "$BIN/orvelanth-db.exe" search --db "$dir/db.db3" --name NET 00-1a-2b |
    tr -d '\r' | iconv -f UTF-8 -t CP1252)
check "the tool's search finds the fixture's two 00-1A-2B rows, one with an accent" "2 1" \
    "$(printf '%s\n' "$expected" | wc -l) $(printf '%s\n' "$expected" | LC_ALL=C grep -c $'\xe9')"
start_program "$dir"
wait_window "Orvelanth Viewer"
check "focus at start" "IDC_MAC_EDIT" "$(reader focus)"
click IDC_MAC_EDIT
xdotool type --delay 20 "00-1a-2b"
check_eventually "MAC field" "00-1a-2b" reader text IDC_MAC_EDIT
xdotool key Tab Tab
xdotool type --delay 20 "NET"
check_eventually "Name field" "NET" reader text IDC_NAME_EDIT
xdotool key Return
check_eventually "rows after Enter" "$expected" reader rows

xdotool key Escape
sleep 0.3
reader wait "Orvelanth Viewer" 1 >/dev/null 2>&1
check "open after Escape" "0" "$?"

read -r left top right bottom < <(reader rect)
import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$SHOTS/search.png"
echo "screenshot: $SHOTS/search.png"

click IDC_CLEAN
check_eventually "rows after Clean" "" reader rows
check "MAC field after Clean" "00-1a-2b" "$(reader text IDC_MAC_EDIT)"

# The widths the list has at the close are the ones the file must hold.
widths=$(reader widths | awk '{ printf "Column%d=%s\n", NR - 1, $1 }')
check "seven columns" "7" "$(printf '%s\n' "$widths" | grep -c .)"
xdotool key alt+F4
wait_program
check "exit code after close" "0" "$PROGRAM_EXIT"
expected=$(printf '[Window]\nTop=%d\nBottom=%d\nLeft=%d\nRight=%d\n[Report]\n%s' \
    "$top" "$bottom" "$left" "$right" "$widths")
check "settings file" "$expected" "$(tr -d '\r' <"$dir/orvelanth.ini")"

# --- 2. A db.db3 that cannot be opened: the error box, exit 0, no settings file.
dir=$(fresh_dir unopenable)
mkdir "$dir/db.db3"
start_program "$dir"
wait_window "Error"
check "error box" "$(printf 'owner none\nicon\ntext Can'"'"'t open file "db.db3"')" "$(reader messagebox Error)"
check "no main window" "" "$(reader rect 2>/dev/null)"
click 1 Error
wait_program
check "exit code after the box" "0" "$PROGRAM_EXIT"
check "no settings file" "absent" "$([ -e "$dir/orvelanth.ini" ] && echo present || echo absent)"

# --- 3. No db.db3 at all: an empty one is made, the dialog opens, a search finds nothing.
dir=$(fresh_dir nodatabase)
start_program "$dir"
wait_window "Orvelanth Viewer"
check "empty database made" "0" "$(stat -c %s "$dir/db.db3" 2>/dev/null)"
click IDC_SEARCH
check "rows of a search on it" "" "$(reader rows)"
xdotool key alt+F4
wait_program
check "exit code" "0" "$PROGRAM_EXIT"

echo "program: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
