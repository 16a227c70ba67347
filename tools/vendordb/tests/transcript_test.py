#!/usr/bin/env python3
"""Runs the examples of markdown files as the transcripts they are written as, and fails when one
prints other than it shows.

A transcript is a ```console block. A line "$ COMMAND" is typed into bash, lines "> MORE" right
after it go on with it (a line's continuation, a here-document), and the lines up to the next "$ "
line or the block's end are what it prints: standard output and standard error into one pipe, as
with 2>&1, compared byte for byte. Where output lawfully differs between machines or data versions:
  ...            alone on a line: any number of lines, none too
  LINE (re)      LINE is a Python regular expression for the whole line
  LINE (digits)  LINE as written, but each run of digits stands for any run of digits
  LINE (no-eol)  the output ends with LINE, without a line break
  [N]            the last line: the command exits with N (no such line: it exits with 0)

The blocks of a file run in order in one fresh folder, which is also HOME, so that a database
built in one is read in the next; each command in a bash of its own, standard input empty, with
`orvelanth-db` on PATH the tool under test. A block that shows an orvelanth-db command line but
is no transcript fails, unless its first line is "# not run: WHY" (for what needs the network):
those are listed as not run.

Usage: transcript_test.py --tool TOOL [--work DIR] [--requires PATH]... FILE.md...
Exits 0 when every command printed what its transcript shows, 1 otherwise, and 77 (skipped) when
a --requires path is missing.
"""
import argparse
import difflib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

# Long enough for any machine; only a command that hangs takes it.
COMMAND_TIMEOUT = 120
# A diff longer than this is cut: the start of it tells what went wrong.
DIFF_LINES = 200

FENCE = re.compile(r"^( {0,3})(`{3,}|~{3,})(.*)$")
NOT_RUN = re.compile(r"^#\s*not run:\s*(\S.*)$")
STATUS = re.compile(r"^\[(\d+)\]$")
# The tool as a command: at a line's start or after a shell operator, by name or by path.
TOOL_COMMAND = re.compile(r"(?:^|[|;&(`]|\$\()\s*(?:[^\s|;&()`'\"]*/)?orvelanth-db(?:\.exe)?"
                          r"(?=\s|$|[|;&)`])")


def shows_tool_command(line):
    """Whether a line of a code block runs the tool: its prompt and a shell comment left aside."""
    line = re.sub(r"^\s*[$>]\s", "", line)
    line = re.sub(r"(?:^|\s)#.*$", "", line)
    return TOOL_COMMAND.search(line) is not None


class Block:
    def __init__(self, info, start, lines):
        self.info = info  # the fence's info string
        self.start = start  # the line number of the first content line
        self.lines = lines


def read_blocks(text, name, problems):
    """The fenced code blocks of a markdown text; an indented block that shows the tool is a
    problem, since it would run nowhere."""
    blocks = []
    lines = text.split("\n")
    at = 0
    while at < len(lines):
        opening = FENCE.match(lines[at])
        if not opening or (opening.group(2)[0] == "`" and "`" in opening.group(3)):
            if re.match(r"^(?: {4}|\t)", lines[at]) and (at == 0 or not lines[at - 1].strip() or
                                                          re.match(r"^(?: {4}|\t)", lines[at - 1])):
                if shows_tool_command(lines[at].strip()):
                    problems.append("%s:%d: an indented code block shows an orvelanth-db command; "
                                    "write it as a ```console transcript" % (name, at + 1))
            at += 1
            continue
        indent, fence, info = len(opening.group(1)), opening.group(2), opening.group(3).strip()
        closing = re.compile(r"^ {0,3}" + re.escape(fence[0]) + "{%d,}\\s*$" % len(fence))
        content = []
        at += 1
        start = at + 1
        while at < len(lines) and not closing.match(lines[at]):
            line = lines[at]
            strip = min(indent, len(line) - len(line.lstrip(" ")))
            content.append(line[strip:])
            at += 1
        if at == len(lines):
            problems.append("%s:%d: a code block that is never closed" % (name, start - 1))
        at += 1
        blocks.append(Block(info, start, content))
    return blocks


class Pattern:
    def __init__(self, raw):
        self.raw = raw
        self.no_eol = False
        text = raw
        if text.endswith(" (no-eol)"):
            self.no_eol, text = True, text[:-len(" (no-eol)")]
        if text == "...":
            self.kind, self.regex = "any", None
        elif text.endswith(" (re)"):
            self.kind, self.regex = "re", re.compile(text[:-len(" (re)")])
        elif text.endswith(" (digits)"):
            parts = re.split(r"([0-9]+)", text[:-len(" (digits)")])
            self.kind = "digits"
            self.regex = re.compile("".join("[0-9]+" if i % 2 else re.escape(part)
                                            for i, part in enumerate(parts)))
        else:
            self.kind, self.regex = "literal", None
        self.text = text

    def matches(self, line, no_eol):
        if self.kind == "any":
            return True
        if self.no_eol != no_eol:
            return False
        if self.kind == "literal":
            return line == self.text
        return self.regex.fullmatch(line) is not None


class Command:
    def __init__(self, line_number, line):
        self.line_number = line_number
        self.typed = [line]  # its "$ " line and its "> " lines
        self.text = line[2:]  # as bash gets it
        self.patterns = []  # the output it shows
        self.status = 0


def read_transcript(block, name, problems):
    commands = []
    continuing = False
    for offset, line in enumerate(block.lines):
        number = block.start + offset
        if line.startswith("$ "):
            commands.append(Command(number, line))
            continuing = True
        elif continuing and (line.startswith("> ") or line == ">"):
            commands[-1].text += "\n" + line[2:]
            commands[-1].typed.append(line)
        elif not commands:
            problems.append("%s:%d: output before the transcript's first command: %r" %
                            (name, number, line))
            return []
        else:
            continuing = False
            try:
                commands[-1].patterns.append(Pattern(line))
            except re.error as error:
                problems.append("%s:%d: not a regular expression: %s" % (name, number, error))
    for command in commands:
        if command.patterns and STATUS.match(command.patterns[-1].raw):
            command.status = int(STATUS.match(command.patterns.pop().raw).group(1))
            if command.status == 0:
                problems.append("%s:%d: a command that exits with 0 shows no [0]" %
                                (name, command.line_number))
    if not commands:
        problems.append("%s:%d: a console block without a command" % (name, block.start))
    return commands


def align(patterns, lines):
    """The cheapest way to read lines as patterns: a pattern matched costs nothing, a pattern
    without its line or a line without its pattern one each. Returns the cost and, for a diff,
    the lines as the patterns see them (a matched line as its pattern, the lines of ... as ...)."""
    m, n = len(patterns), len(lines)
    if m * n > 20_000_000:  # a pattern too far from its output: compared as it stands
        seen = [line + (" (no-eol)" if no_eol else "") for line, no_eol in lines]
        return (0 if seen == [p.raw for p in patterns] else 1), seen
    cost = [[0] * (n + 1) for _ in range(m + 1)]
    for j in range(n - 1, -1, -1):
        cost[m][j] = cost[m][j + 1] + 1
    for i in range(m - 1, -1, -1):
        pattern, row, below = patterns[i], cost[i], cost[i + 1]
        row[n] = below[n] + (0 if pattern.kind == "any" else 1)
        for j in range(n - 1, -1, -1):
            if pattern.kind == "any":
                row[j] = min(below[j], row[j + 1])
            else:
                best = min(below[j], row[j + 1]) + 1
                if below[j + 1] < best and pattern.matches(*lines[j]):
                    best = below[j + 1]
                row[j] = best
    seen = []
    i = j = 0
    while i < m or j < n:
        if i < m and patterns[i].kind == "any":
            if not seen or seen[-1] is not patterns[i]:
                seen.append(patterns[i])
            if j < n and cost[i][j + 1] == cost[i][j]:
                j += 1
            else:
                i += 1
        elif (i < m and j < n and patterns[i].matches(*lines[j]) and
              cost[i + 1][j + 1] == cost[i][j]):
            seen.append(patterns[i])
            i, j = i + 1, j + 1
        elif j < n and (i == m or cost[i][j + 1] + 1 == cost[i][j]):
            seen.append(lines[j][0] + (" (no-eol)" if lines[j][1] else ""))
            j += 1
        else:
            i += 1
    return cost[0][0], [s.raw if isinstance(s, Pattern) else s for s in seen]


def output_lines(output):
    text = output.decode("utf-8", errors="surrogateescape")
    if not text:
        return []
    lines = text.split("\n")
    if lines[-1] == "":
        return [(line, False) for line in lines[:-1]]
    return [(line, False) for line in lines[:-1]] + [(lines[-1], True)]


def printable(line):
    return line.encode("utf-8", errors="surrogateescape").decode("utf-8", errors="backslashreplace")


def run_file(path, name, folder, env):
    problems, not_run, failures = [], [], []
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    commands = []
    for block in read_blocks(text, name, problems):
        first_word = block.info.split()[0] if block.info else ""
        marker = NOT_RUN.match(block.lines[0]) if block.lines else None
        if marker:
            not_run.append("%s:%d: %s" % (name, block.start, marker.group(1)))
        elif first_word == "console":
            commands += read_transcript(block, name, problems)
        else:
            shown = ["    %d: %s" % (block.start + offset, line)
                     for offset, line in enumerate(block.lines) if shows_tool_command(line)]
            if shown:
                problems.append("%s:%d: a code block that is no transcript shows orvelanth-db "
                                "commands: make it ```console with their output, or begin it "
                                "with '# not run: WHY'\n%s" %
                                (name, block.start - 1, "\n".join(shown)))

    os.makedirs(folder)
    env = dict(env, HOME=folder)
    for command in commands:
        # A session of its own, so that a command that hangs is ended with all it started.
        process = subprocess.Popen(["bash", "-c", command.text], cwd=folder, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        try:
            output, _ = process.communicate(timeout=COMMAND_TIMEOUT)
            status = process.returncode
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
            status = None
        lines = output_lines(output)
        cost, seen = align(command.patterns, lines)
        if cost == 0 and status == command.status:
            print("ok      %s:%d: %s" % (name, command.line_number, command.typed[0]))
            continue
        expected = [p.raw for p in command.patterns]
        if command.status:
            expected.append("[%d]" % command.status)
        if status is None:
            seen.append("(no end after %d s)" % COMMAND_TIMEOUT)
        elif status < 0:
            seen.append("(killed by signal %d)" % -status)
        elif status:
            seen.append("[%d]" % status)
        diff = list(difflib.unified_diff(
            expected, [printable(line) for line in seen],
            "expected (%s:%d)" % (name, command.line_number + len(command.typed)), "actual",
            lineterm=""))
        if len(diff) > DIFF_LINES:
            diff = diff[:DIFF_LINES] + ["(%d more lines of the diff)" % (len(diff) - DIFF_LINES)]
        failures.append("%s:%d:\n%s\n%s" % (name, command.line_number, "\n".join(command.typed),
                                            "\n".join(diff)))
        print("FAILED  %s:%d: %s" % (name, command.line_number, command.typed[0]))
    return len(commands), problems, not_run, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", required=True, help="the orvelanth-db to run as orvelanth-db")
    parser.add_argument("--work", help="the folder to run in (emptied first; default: a temporary "
                                       "one, kept only when a command failed)")
    parser.add_argument("--requires", action="append", default=[],
                        help="a path the examples read: skipped (77) without it")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    for path in args.requires:
        if not os.path.exists(path):
            print("skipped: the examples read %s, which is not here (Debian's ieee-data, which "
                  "scripts/setup installs)" % path)
            return 77
    tool = os.path.abspath(args.tool)
    if not os.access(tool, os.X_OK):
        print("no tool to run: %s" % tool)
        return 1

    if args.work:
        work = os.path.abspath(args.work)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    else:
        work = tempfile.mkdtemp(prefix="transcripts-")
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    os.symlink(tool, os.path.join(bin_dir, "orvelanth-db"))
    # A user's shell without their start-up files; text and times alike on every machine.
    env = {key: value for key, value in os.environ.items()
           if key not in ("BASH_ENV", "ENV", "CDPATH")}
    env.update(PATH=bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin"), LC_ALL="C.UTF-8",
               TZ="UTC")

    # Each file named from the folder the files have in common: README.md, tools/.../README.md.
    root = os.path.commonpath([os.path.dirname(os.path.abspath(path)) for path in args.files])
    total, problems, not_run, failures = 0, [], [], []
    for index, path in enumerate(args.files):
        name = os.path.relpath(os.path.abspath(path), root)
        folder = os.path.join(work, "%d-%s" % (index + 1, re.sub(r"[^A-Za-z0-9.]+", "_", name)))
        counts = run_file(path, name, folder, env)
        total += counts[0]
        problems += counts[1]
        not_run += counts[2]
        failures += counts[3]

    for line in not_run:
        print("not run %s" % line)
    for failure in failures:
        print("\nFAILED  " + failure)
    for problem in problems:
        print("\n" + problem)
    print("\n%d commands, %d failed; %d blocks not run; %d other problems (tool: %s)" %
          (total, len(failures), len(not_run), len(problems), tool))
    if failures or problems:
        print("the folder they ran in: %s" % work)
        return 1
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
