#!/usr/bin/env bash
# What a Windows user who only double-clicks gets, under Wine, from the files of the release ZIP:
# the update script run by cmd.exe brings the db.db3 beside it up to date from the stand-in
# registry server, shows the result and waits for a key; orvelanth-db.exe started in a console of
# its own says it is a command-line tool, names the script and waits for a key. README.txt's
# weekly task runs the script with no key wait. Runs under
# tests/http/with_registry_server.sh (ORVELANTH_TEST_SERVER, ORVELANTH_TEST_CLOSED_PORT set).
# Usage: double_click_test.sh ZIP BIN_DIR WORK_DIR SCRIPT_NAME   (WINEPREFIX and DISPLAY set)
set -uo pipefail
ZIP=$1
BIN=$(realpath "$2")
WORK=$3
SCRIPT_NAME=$4
source "$(dirname "$0")/driver.sh"

rm -rf "$WORK"
mkdir -p "$WORK"
WORK=$(realpath "$WORK")
(cd "$WORK" && cmake -E tar xf "$ZIP") || { echo "FAILED: cannot unpack $ZIP"; exit 1; }
package="$WORK/$(basename "$ZIP" .zip)"
winpath() { echo "Z:${1//\//\\}"; }

# The key a waiting window gets: written to a FIFO of its own that the script holds open, so that
# until then a read of it waits instead of ending. The started process is ended on every way out.
started=
keys=0
trap '[ -n "$started" ] && kill "$started" 2>/dev/null' EXIT
new_fifo() {   # new_fifo: a FIFO nobody writes to yet, open on descriptor 7, in $fifo
    keys=$((keys + 1))
    fifo="$WORK/keys.$keys"
    mkfifo "$fifo"
    exec 7<>"$fifo"
}

# What a terminal shows of OUTPUT, without the escapes of Wine's console there (which draws a
# space as a cursor move, \e[1C), and without CRs.
shown() { sed -e 's/\x1b\[?25[lh]//g; s/\x1b\[K//g; s/\x1b\[1C/ /g' "$1" | tr -d '\r'; }

# run_waiting OUTPUT PROMPT COMMAND...: runs the command in the background with its standard
# input from a new FIFO and its output in OUTPUT; once PROMPT shows there (30 s at most), checks
# that it still runs, gives it a key and waits for its end. Sets RUN_EXIT.
run_waiting() {
    local output=$1 prompt=$2 i
    shift 2
    new_fifo
    "$@" <"$fifo" >"$output" 2>&1 &
    started=$!
    for i in $(seq 1 300); do
        shown "$output" | grep -qF "$prompt" && break
        kill -0 "$started" 2>/dev/null || break
        sleep 0.1
    done
    check "'$prompt' shown, and waiting for a key: $(shown "$output")" "yes" \
        "$(shown "$output" | grep -qF "$prompt" && kill -0 "$started" 2>/dev/null && echo yes)"
    printf '\r\n' >&7
    wait "$started"
    RUN_EXIT=$?
    started=
    exec 7>&-
}

# A small db.db3 of the server's first data, in the package's folder in place of the shipped one.
fresh_db() {
    rm -f "$package/db.db3"
    wine "$package/orvelanth-db.exe" update --allow-small --quiet --db "$package/db.db3" \
        --from "${ORVELANTH_TEST_SERVER}v1/" || echo "FAILED: the first update"
}
owner() { sqlite3 "$package/db.db3" "SELECT organization FROM orvelanth WHERE mac = '$1'"; }

script="$(winpath "$package")\\$SCRIPT_NAME"
# Started from another folder, as Explorer may: the script works on the db.db3 beside it.
cd "$WORK"

# The script's update, arguments passed on to update: the result, then the key wait.
fresh_db
run_waiting "$WORK/script.out" "Press any key" wine cmd /c "$script" --from "${ORVELANTH_TEST_SERVER}v2/"
out=$(tr -d '\r' <"$WORK/script.out")
check "the script's exit code" "0" "$RUN_EXIT"
check "the update's summary shown: $out" "1" "$(grep -c $'^MA-L\t42 rows\t' <<<"$out")"
check "the result shown: $out" "1" "$(grep -c '^Done\.' <<<"$out")"
check "db.db3 beside the script updated" "Vantiva USA LLC" "$(owner 5C7695)"

# On a console, as in the window of a double-click: script(1) gives Wine's console a terminal,
# which shows the progress line.
fresh_db
run_waiting "$WORK/console.out" "Press any key" script -qec \
    "$(printf '%q ' wine cmd /c "$script" --from "${ORVELANTH_TEST_SERVER}v2/")" /dev/null
out=$(shown "$WORK/console.out")
check "the progress line on the console: $(printf '%q' "$out")" "1" \
    "$(grep -cE 'oui\.csv: [0-9.]+ of [0-9.]+ kB, [0-9.]+ [kM]B/s' <<<"$out" | head -c1)"
check "the result on the console" "1" "$(grep -c '^Done\.' <<<"$out")"
check "db.db3 updated from the console" "Vantiva USA LLC" "$(owner 5C7695)"

# A folder dropped onto the script: the update is from its files.
fresh_db
mkdir -p "$WORK/downloads"
cp "$(dirname "$0")/../http/data/v1/"* "$WORK/downloads/"
cp "$(dirname "$0")/../http/data/v2/"* "$WORK/downloads/"
out=$(printf '\r\n' | wine cmd /c "$script" "$(winpath "$WORK/downloads")" | tr -d '\r')
check "the update from a dropped folder: $out" "1" "$(grep -c '^Done\.' <<<"$out")"
check "db.db3 updated from the folder" "Vantiva USA LLC" "$(owner 5C7695)"

# A failed download: a line for each file, the way out with the user's options, db.db3 as it
# was and the key wait, all on one 80x25 console window, the cause at its top.
fresh_db
cp "$package/db.db3" "$WORK/before.db3"
out=$(printf '\r\n' | wine cmd /c "$script" --encoding windows-1252 \
    --from "http://127.0.0.1:$ORVELANTH_TEST_CLOSED_PORT/" 2>&1 | tr -d '\r')
check "the failure said: $out" "1" "$(grep -c '^The update failed' <<<"$out")"
check "a line for each file: $out" "9" "$(grep -c '^  [a-z0-9/]*\.\(txt\|csv\): .*; 3 tries$' <<<"$out")"
check "the way out said: $out" "1" \
    "$(grep -cx '  then run: orvelanth-db update --encoding windows-1252 --from FOLDER' <<<"$out")"
check "the key wait after the failure: $out" "1" "$(grep -c 'Press any key' <<<"$out")"
# The folder's own line is as long as the user's path; every other line is the script's or the tool's.
check "within 80 columns: $out" "" \
    "$(FOLDER="  $(winpath "$package")" awk 'length > 80 && $0 != ENVIRON["FOLDER"]' <<<"$out")"
check "within 25 lines, the cause among them: $out" "yes" \
    "$([ "$(wc -l <<<"$out")" -le 25 ] && grep -q '^orvelanth-db: update: 9 files of ' <<<"$out" && echo yes)"
cmp -s "$WORK/before.db3" "$package/db.db3"
check "db.db3 as it was" "0" "$?"

# A failure that no download in a browser mends sends nobody to a browser.
mkdir -p "$WORK/csv-only"
cp "$(dirname "$0")/../http/data/v1/"*.csv "$WORK/csv-only/"
out=$(printf '\r\n' | wine cmd /c "$script" "$(winpath "$WORK/csv-only")" 2>&1 | tr -d '\r')
check "the CSV files alone refused: $out" "1" "$(grep -c '^The update failed' <<<"$out")"
check "no browser advised: $out" "0" "$(grep -ci 'browser' <<<"$out")"
cmp -s "$WORK/before.db3" "$package/db.db3"
check "db.db3 as it was after the refusal" "0" "$?"

# The weekly task of README.txt: its /tr command as schtasks typed in this folder stores it (%CD%
# the folder), run as Task Scheduler runs it, with the stand-in server as its source. Nobody
# gives it a key, so a wait would not end by itself; the exit code is the task's result.
task=$(python3 - "$package/README.txt" <<'END'
import re, sys
text = re.sub(r"\^\r?\n\s*", "", open(sys.argv[1], encoding="utf-8").read())
line = next(l for l in text.splitlines() if l.strip().startswith("schtasks /create "))
print(re.search(r'/tr "((?:\\"|[^"])*)"', line).group(1).replace('\\"', '"'))
END
)
check "README.txt's task runs the script: $task" "1" "$(grep -cF "\"%CD%\\$SCRIPT_NAME\" " <<<"$task")"
task=${task//%CD%/$(winpath "$package")}
task_script=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$task")
read -ra task_arguments <<<"${task#\"*\"}"
run_task() {   # run_task OUTPUT ARGUMENTS...: the task's command, with the arguments after it
    local output=$1
    shift
    new_fifo
    timeout 120 wine cmd /c "$task_script" "${task_arguments[@]}" "$@" <"$fifo" >"$output" 2>&1
    RUN_EXIT=$?
    exec 7>&-
}
fresh_db
run_task "$WORK/task.out" --from "${ORVELANTH_TEST_SERVER}v2/"
out=$(tr -d '\r' <"$WORK/task.out")
check "the task's exit code, with no key given: $out" "0" "$RUN_EXIT"
check "the task's result: $out" "1" "$(grep -c '^Done\.' <<<"$out")"
check "the task did not ask for a key: $out" "0" "$(grep -c 'Press any key' <<<"$out")"
check "db.db3 updated by the task" "Vantiva USA LLC" "$(owner 5C7695)"
run_task "$WORK/task-failed.out" --from "http://127.0.0.1:$ORVELANTH_TEST_CLOSED_PORT/"
out=$(tr -d '\r' <"$WORK/task-failed.out")
check "a failed task's exit code: $out" "1" "$RUN_EXIT"
check "a failed task said so: $out" "1" "$(grep -c '^The update failed' <<<"$out")"

# orvelanth-db.exe in a console of its own with no arguments, as from a double-click in Explorer.
cd "$package"
run_waiting "$WORK/alone.out" "Press a key to close this window." \
    wine "$READER" console "$(winpath "$package")\\orvelanth-db.exe"
out=$(tr -d '\r' <"$WORK/alone.out")
check "the exit code after the key" "2" "$RUN_EXIT"
check "it says what it is: $out" "1" "$(grep -c '^orvelanth-db is a command-line tool' <<<"$out")"
check "it names the script: $out" "1" "$(grep -cF "\"$SCRIPT_NAME\"" <<<"$out")"
check "its usage too: $out" "1" "$(grep -c '^Usage: orvelanth-db COMMAND' <<<"$out")"
check "the note at the top of an 80x25 window: $out" "yes" \
    "$([ "$(wc -l <<<"$out")" -le 25 ] && [ -z "$(awk 'length > 80' <<<"$out")" ] &&
        head -n1 <<<"$out" | grep -q '^orvelanth-db is a command-line tool' && echo yes)"

# The same with the key pressed at the console itself: Wine's console on a terminal (script(1))
# is the tool's own too, and the key comes through it.
run_waiting "$WORK/alone-console.out" "Press a key to close this window." script -qec "wine orvelanth-db.exe" /dev/null
out=$(shown "$WORK/alone-console.out")
check "a key at the console ends the wait" "2" "$RUN_EXIT"
check "the console shows what it is: $(printf '%q' "$out")" "1" \
    "$(grep -c '^orvelanth-db is a command-line tool' <<<"$out")"

# In a console of its own with a command (a shortcut, a scheduled task), and without a console
# (from a program, as here): no key wait; the FIFO gives no key, so a wait would not end by itself.
new_fifo
out=$(timeout 60 wine "$READER" console "$(winpath "$package")\\orvelanth-db.exe --version" \
    <"$fifo" 2>&1 | tr -d '\r')
check "a command in a console of its own does not wait: $out" "1" "$(grep -c '^orvelanth-db [0-9]' <<<"$out")"
out=$(timeout 60 wine "$package/orvelanth-db.exe" <"$fifo" 2>&1 | tr -d '\r')
exec 7>&-
check "without a console of its own it does not wait: $out" "0" "$(grep -c 'Press a key' <<<"$out")"
check "it shows the usage" "1" "$(grep -c '^Usage: orvelanth-db COMMAND' <<<"$out")"

echo "double-click: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
