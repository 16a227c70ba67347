#!/usr/bin/env python3
# Times a command, and counts a run only when it worked: median wall and median CPU time (user +
# system, its children too) of RUNS runs, standard input from INPUT, standard output to OUTPUT (a
# file, kept; or "|", a pipe this script reads). After every run, outside the timed span: the
# exit status must be --status (0 unless given), standard output the bytes of --same FILE,
# standard error those of --same-errors FILE (else empty), and --check COMMAND (bash, $OUTPUT the
# file holding the output) must succeed. --before COMMAND runs before each run, untimed. At
# least one of --same and --check is required: a figure of output nobody looked at proves nothing.
# An INPUT of "|FILE" comes through a pipe: this script writes FILE's bytes into it as the command
# reads them.
# The first run that fails ends it with the command, how it ended and where the output
# differs, exit status 1.
# Usage: time-runs.py [--status N] [--same FILE] [--same-errors FILE] [--check COMMAND]
#                     [--before COMMAND] RUNS INPUT OUTPUT COMMAND...   prints "WALL_US CPU_US"
import argparse, os, shlex, signal, statistics, subprocess, sys, tempfile, threading, time

parser = argparse.ArgumentParser(add_help=False)
parser.add_argument("--status", type=int, default=0)
parser.add_argument("--same")
parser.add_argument("--same-errors")
parser.add_argument("--check")
parser.add_argument("--before")
parser.add_argument("runs", type=int)
parser.add_argument("source")
parser.add_argument("sink")
parser.add_argument("command", nargs=argparse.REMAINDER)
args = parser.parse_args()
if not args.command or (args.same is None and args.check is None):
    sys.exit("time-runs: a command, and --same or --check, are needed")
pipe = args.sink == "|"
pipe_in = args.source.startswith("|")
source = args.source[1:] if pipe_in else args.source
shown = ("(written here) | " if pipe_in else "") + \
    " ".join(shlex.quote(word) for word in args.command) + \
    ("" if pipe_in else " <" + shlex.quote(source)) + \
    (" | (read here)" if pipe else " >" + shlex.quote(args.sink))
source_bytes = open(source, "rb").read() if pipe_in else None


def feed(writer):
    """Writes the input into the pipe in 1 MiB pieces, as a program before the command would."""
    view = memoryview(source_bytes)
    try:
        while view:
            view = view[os.write(writer, view[:1 << 20]):]
    except BrokenPipeError:
        pass  # the command stopped reading: its exit status says why
    finally:
        os.close(writer)


def fail(run, what, detail=""):
    print("time-runs: run %d of %d failed: %s\n  %s%s" % (run, args.runs, shown, what, detail),
          file=sys.stderr)
    sys.exit(1)


def ending(status):
    if os.WIFSIGNALED(status):
        number = os.WTERMSIG(status)
        try:
            name = signal.Signals(number).name
        except ValueError:
            name = "signal %d" % number
        return "killed by %s (status %d in a shell)" % (name, 128 + number), None
    code = os.WEXITSTATUS(status)
    return "exit status %d" % code, code


def read(path):
    with open(path, "rb") as f:
        return f.read()


def difference(expected, got, name):
    """Where got first differs from expected: empty when they are the same bytes."""
    if expected == got:
        return ""
    at, size = 0, min(len(expected), len(got))
    step = 1 << 16
    while at + step <= size and expected[at:at + step] == got[at:at + step]:
        at += step
    while at < size and expected[at] == got[at]:
        at += 1
    line = expected.count(b"\n", 0, at) + 1
    start = expected.rfind(b"\n", 0, at) + 1

    def line_at(text):
        end = text.find(b"\n", start)
        return text[start:end if end >= 0 else len(text)][:200]
    return ("\n  %s differs from the expected (%d bytes, got %d) at byte %d, line %d:"
            "\n    expected: %r\n    got:      %r" %
            (name, len(expected), len(got), at, line, line_at(expected), line_at(got)))


expected = read(args.same) if args.same is not None else None
expected_errors = read(args.same_errors) if args.same_errors is not None else b""
errors_file = tempfile.TemporaryFile()
walls, cpus = [], []
for run in range(1, args.runs + 1):
    if args.before is not None and subprocess.run(["bash", "-c", args.before]).returncode != 0:
        fail(run, "the command before it failed: " + args.before)
    errors_file.seek(0)
    errors_file.truncate()
    with open(os.devnull if pipe_in else source, "rb") as stdin:
        feeder = None
        if pipe_in:
            input_reader, input_writer = os.pipe()
        if pipe:
            reader, writer = os.pipe()
        else:
            writer = os.open(args.sink, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        start = time.perf_counter()
        try:
            pid = os.posix_spawnp(args.command[0], args.command, os.environ,
                                  file_actions=[(os.POSIX_SPAWN_DUP2,
                                                 input_reader if pipe_in else stdin.fileno(), 0),
                                                (os.POSIX_SPAWN_DUP2, writer, 1),
                                                (os.POSIX_SPAWN_DUP2, errors_file.fileno(), 2)])
        except OSError as error:
            fail(run, "could not start it: %s" % error)
        os.close(writer)
        if pipe_in:
            os.close(input_reader)
            feeder = threading.Thread(target=feed, args=(input_writer,))
            feeder.start()
        if pipe:
            pieces = []
            while True:
                piece = os.read(reader, 1 << 20)
                if not piece:
                    break
                pieces.append(piece)
            os.close(reader)
        _, status, usage = os.wait4(pid, 0)
        if feeder is not None:
            feeder.join()
        walls.append((time.perf_counter() - start) * 1e6)
        cpus.append((usage.ru_utime + usage.ru_stime) * 1e6)
    errors_file.seek(0)
    errors = errors_file.read()
    how, code = ending(status)
    if code != args.status:
        tail = b"\n".join(errors.splitlines()[-5:]).decode("utf-8", "replace")
        fail(run, "%s, expected %d" % (how, args.status),
             ("\n  its standard error ends:\n    " + tail.replace("\n", "\n    ")) if tail else "")
    output = b"".join(pieces) if pipe else None
    if expected is not None:
        found = difference(expected, output if pipe else read(args.sink), "standard output")
        if found:
            fail(run, "%s, but its output is wrong" % how, found)
    found = difference(expected_errors, errors, "standard error")
    if found:
        fail(run, "%s, but its standard error is wrong" % how, found)
    if args.check is not None:
        checked = args.sink
        if pipe:
            kept = tempfile.NamedTemporaryFile(delete=False)
            kept.write(output)
            kept.close()
            checked = kept.name
        result = subprocess.run(["bash", "-c", args.check], env=dict(os.environ, OUTPUT=checked),
                                capture_output=True, text=True)
        if pipe:
            os.unlink(checked)
        if result.returncode != 0:
            said = (result.stdout + result.stderr).strip()
            fail(run, "%s, but the check of its output failed: %s" % (how, args.check),
                 ("\n    " + said.replace("\n", "\n    ")) if said else "")
print("%.0f %.0f" % (statistics.median(walls), statistics.median(cpus)))
