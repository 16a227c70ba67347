#!/usr/bin/env bash
# The tool README's lines for tshark, run as they stand there: in a fresh HOME, with the tool as
# orvelanth-db on the PATH and a db.db3 of the fixture files, tshark reads a capture of one frame
# from 00:1a:2b:3c:4d:5e and names its source by the export's short name. As root, the lines
# run as nobody, since tshark takes no WIRESHARK_DATA_DIR from root.
# Usage: tshark_test.sh TOOL README FIXTURES WORK_DIR   (exits 77, skipped, without tshark)
set -uo pipefail
tool=$(realpath "$1")
readme=$2
fixtures=$3
work=$4
command -v tshark >/dev/null || { echo "no tshark here (scripts/setup installs it)"; exit 77; }

rm -rf "$work"
mkdir -p "$work/bin"
work=$(realpath "$work")
ln -s "$tool" "$work/bin/orvelanth-db"
cd "$work" || exit 1
"$tool" build --allow-small -o db.db3 "$fixtures/oui.txt" >/dev/null || { echo "FAILED: build"; exit 1; }

# One Ethernet frame from 00:1a:2b:3c:4d:5e to broadcast, in a classic pcap file.
python3 - <<'END'
import struct
frame = bytes.fromhex("ffffffffffff" "001a2b3c4d5e" "0806") + bytes(46)
header = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1)  # LINKTYPE_ETHERNET
record = struct.pack("<IIII", 0, 0, len(frame), len(frame))
open("capture.pcap", "wb").write(header + record + frame)
END

# The README's block: the lines after its "# not run: tshark ..." line, up to the fence.
lines=$(awk '/^# not run: tshark /{ block = 1; next } block && /^```/{ exit } block' "$readme")
[ -n "$lines" ] || { echo "FAILED: no tshark block in $readme"; exit 1; }
echo "$lines"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$work"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
out=$("${as_user[@]}" env HOME="$work" PATH="$work/bin:$PATH" bash -euc "$lines" 2>"$work/stderr")
status=$?
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
[ "$status" -eq 0 ] || fail "the lines ended with $status: $(cat "$work/stderr")"
short=$(awk -F'\t' '$1 == "00:1A:2B" { print $2 }' "$work/wireshark-data/manuf")
[ -n "$short" ] || fail "the export has no 00:1A:2B"
wireshark=$(awk -F'\t' '$1 == "00:1A:2B" { print $2 }' /usr/share/wireshark/manuf)
[ "$short" != "$wireshark" ] || fail "the export's short name is Wireshark's own, $short"
[ "$out" = "${short}_3c:4d:5e" ] || fail "tshark named the source '$out', not '${short}_3c:4d:5e'"
echo "tshark: $failures failed"
[ "$failures" -eq 0 ]
