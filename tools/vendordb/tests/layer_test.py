#!/usr/bin/env python3
"""The tool's folders by role include only downwards: each file of a folder includes headers of
its own folder and of the folders below it, and of the program's portable lookup code, by their
plain names. A path in an include ("../registry/Registries.h", "win/VendorSearch.h"), a header of
a higher folder or of the program's Windows code, and a project header taken with <...> all
fail, as does a name that is nowhere in the project.
Usage: layer_test.py TOOL_DIR PROGRAM_LOOKUP_DIR"""
import pathlib
import re
import sys

tool = pathlib.Path(sys.argv[1])
program = pathlib.Path(sys.argv[2])

# Each folder and what it may include besides itself (the order of the layers, bottom first).
BELOW = {
    "core": [],
    "registry": ["core"],
    "db": ["registry", "core"],
    "address": ["db", "registry", "core"],
    "export": ["db", "registry", "core"],
    "net": ["core"],
    "fetch": ["net", "registry", "core"],
    "cli": ["address", "export", "db", "registry", "core", "net", "fetch"],
    # The fuzz targets and the tests use every library, never the commands.
    "fuzz": ["address", "export", "db", "registry", "core", "net", "fetch"],
    "tests": ["address", "export", "db", "registry", "core", "net", "fetch"],
}
PROGRAM = "program"  # the portable lookup headers every folder may use (core exports them)

headers = {}  # header name -> the folders that hold it
for folder in BELOW:
    for header in (tool / folder).glob("*.h"):
        headers.setdefault(header.name, []).append(folder)
for header in program.glob("*.h"):
    headers.setdefault(header.name, []).append(PROGRAM)
# The program's other headers (its Windows code and the rest of src/), which the tool never uses.
for header in program.parent.rglob("*.h"):
    if header.parent != program:
        headers.setdefault(header.name, []).append("the program's " + str(header.parent.relative_to(program.parent)))

include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
failures = []
for folder, below in BELOW.items():
    allowed = {folder, PROGRAM, *below}
    for source in sorted((tool / folder).glob("*.[ch]*")):
        if source.suffix not in (".cpp", ".h"):
            continue
        for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            match = include.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = f"{source.relative_to(tool)}:{number}: {quote}{name}"
            if quote == "<":
                if name in headers or pathlib.PurePosixPath(name).name in headers:
                    failures.append(f"{where}: a header of the project, taken as a system one")
                continue
            if "/" in name or "\\" in name:
                failures.append(f"{where}: a path, not a header's name")
                continue
            holders = headers.get(name)
            if not holders:
                failures.append(f"{where}: no such header in the project")
            elif not allowed.intersection(holders):
                failures.append(f"{where}: a header of {', '.join(holders)}, not below {folder}")

for failure in failures:
    print("FAILED:", failure)
print(f"layers: {len(failures)} failed")
sys.exit(1 if failures else 0)
