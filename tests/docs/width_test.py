#!/usr/bin/env python3
"""Fails on a line of the Windows package's texts that is too wide for a console or Notepad.

README.txt (docs/README-Windows.txt, with its @VARIABLES@ as the build sets them by default) is
wrapped at 76 columns. Every message that the update script (docs/update-vendor-data.cmd) prints,
and every line of the script, fits an 80-column console, where a longer one wraps mid-word. A
variable that has no value here fails, so that a new one is measured too.

Usage: width_test.py ROOT
Exits 0 when every line fits, 1 otherwise.
"""
import os
import re
import sys

README_COLUMNS = 76
CONSOLE_COLUMNS = 80
# What CMake puts in place of the README's variables in a default build.
README_VALUES = {
    "@PROJECT_VERSION@": "1.0.0",
    "@ORVELANTH_UPDATE_SCRIPT@": "Update vendor data.cmd",
    "@ORVELANTH_DATA_DATE@": "2022-08-27",
    "@ORVELANTH_DATA_ORIGIN@": "the files of Debian's ieee-data package",
    "@ORVELANTH_REGISTRY_FILES@": "    https://standards-oui.ieee.org/oui36/oui36.csv",
}
# And in the script, where a registry file is a line of its own.
SCRIPT_VALUES = {
    "@ORVELANTH_REGISTRY_FILES_ECHO@": "echo     https://standards-oui.ieee.org/oui36/oui36.csv",
}


def wide_lines(path, columns, values=None):
    found = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().split("\n"), 1):
            for key, value in (values or {}).items():
                line = line.replace(key, value)
            if len(line) > columns:
                found.append((number, len(line), line))
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    readme = os.path.join(root, "docs/README-Windows.txt")
    script = os.path.join(root, "docs/update-vendor-data.cmd")
    failures = []
    for number, width, line in wide_lines(readme, README_COLUMNS, README_VALUES):
        failures.append("docs/README-Windows.txt:%d: %d columns, more than %d: %s" %
                        (number, width, README_COLUMNS, line))
    with open(readme, encoding="utf-8") as f:
        left = set(re.findall(r"@[A-Z_]+@", f.read())) - set(README_VALUES)
    for variable in sorted(left):
        failures.append("docs/README-Windows.txt: %s has no value here to measure it with" %
                        variable)
    for number, width, line in wide_lines(script, CONSOLE_COLUMNS, SCRIPT_VALUES):
        failures.append("docs/update-vendor-data.cmd:%d: %d columns, more than %d: %s" %
                        (number, width, CONSOLE_COLUMNS, line))
    with open(script, encoding="utf-8") as f:
        text = f.read()
    for variable in sorted(set(re.findall(r"@[A-Z_]+@", text)) - set(SCRIPT_VALUES)):
        failures.append("docs/update-vendor-data.cmd: %s has no value here to measure it with" %
                        variable)
    for key, value in SCRIPT_VALUES.items():
        text = text.replace(key, value)
    # A message of 80 columns fills the line, and the console adds an empty one after it.
    for number, line in enumerate(text.split("\n"), 1):
        message = re.match(r"^\s*echo[ .](.*)$", line, re.IGNORECASE)
        if message and len(message.group(1)) > CONSOLE_COLUMNS - 1:
            failures.append("docs/update-vendor-data.cmd:%d: a message of %d columns: %s" %
                            (number, len(message.group(1)), message.group(1)))
    for failure in failures:
        print("FAILED  " + failure)
    print("%d lines too wide (README.txt at most %d columns, the script's lines %d)" %
          (len(failures), README_COLUMNS, CONSOLE_COLUMNS))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
