#!/usr/bin/env python3
"""Writes a day's worth of changes to the IEEE's MA-L files: every 300th organization of oui.csv
renamed ("Renamed " before its name) in oui.csv and oui.txt alike, about 100 rows; the other
registry files are copied as they are. Prints "renamed<TAB>N MA-L rows".
Usage: renamed_registry.py IEEE_DIR OUT_DIR"""
import os
import re
import shutil
import sys

ieee, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
csv = open(ieee + "/oui.csv", "rb").read().split(b"\n")
renamed = set()
for k in range(1, len(csv)):
    m = re.match(rb"MA-L,([0-9A-F]{6}),", csv[k])
    if m and len(renamed) * 300 < k:
        renamed.add(m.group(1))
        at = len(m.group(0)) + (1 if csv[k][len(m.group(0)):].startswith(b'"') else 0)
        csv[k] = csv[k][:at] + b"Renamed " + csv[k][at:]
open(out + "/oui.csv", "wb").write(b"\n".join(csv))
text = open(ieee + "/oui.txt", "rb").read().split(b"\r\n")
for k, line in enumerate(text):
    m = re.match(rb"([0-9A-F]{2})-([0-9A-F]{2})-([0-9A-F]{2})   \(hex\)\t\t", line)
    if m and m.group(1) + m.group(2) + m.group(3) in renamed:
        text[k] = line[:len(m.group(0))] + b"Renamed " + line[len(m.group(0)):]
        text[k + 1] = re.sub(rb"^([0-9A-F]{6}\s+\(base 16\)\t\t)", rb"\1Renamed ", text[k + 1])
open(out + "/oui.txt", "wb").write(b"\r\n".join(text))
for name in os.listdir(ieee):
    if name not in ("oui.csv", "oui.txt") and re.fullmatch(r"\w+\.(txt|csv)", name):
        shutil.copyfile(os.path.join(ieee, name), os.path.join(out, name))
print("renamed\t%d MA-L rows" % len(renamed))
