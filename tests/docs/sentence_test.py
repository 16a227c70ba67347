#!/usr/bin/env python3
"""Fails on a long sentence in the project's documents, so that they stay quick to read.

A sentence may have at most 50 words, and the median sentence of a document at most 20. Code
blocks, transcripts, tables, indented blocks and headings are not prose and are left out. An
inline code span (`orvelanth-db update --from FOLDER`) counts as one word, and a link as its
text.

Usage: sentence_test.py ROOT
Reads README.md, CONTRIBUTING.md, CHANGELOG.md, docs/*.md, docs/README-Windows.txt and
tools/vendordb/README.md under ROOT, but for the documents of NOT_CHECKED. Exits 0 when every
document passes, 1 otherwise.
"""
import glob
import os
import re
import statistics
import sys

MAX_WORDS = 50
MAX_MEDIAN = 20
# Documents left out, each with the reason.
NOT_CHECKED = {}

# What CMake puts in place of the Windows README's variables, near enough to count its words.
TEMPLATE_VALUES = {
    "@PROJECT_VERSION@": "1.0.0",
    "@ORVELANTH_UPDATE_SCRIPT@": "Update vendor data.cmd",
    "@ORVELANTH_DATA_DATE@": "2022-08-27",
    "@ORVELANTH_DATA_ORIGIN@": "the files of Debian's ieee-data package",
    "@ORVELANTH_REGISTRY_FILES@": "    https://standards-oui.ieee.org/oui/oui.txt",
}
FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
# Abbreviations whose dot ends no sentence.
ABBREVIATIONS = re.compile(r"\b(e\.g|i\.e|etc|vs|cf)\.", re.IGNORECASE)
SENTENCE_END = re.compile(r"[.!?][)\"'\]]*(?=\s|$)")
LIST_ITEM = re.compile(r"^\s*(?:[-*+]|\d+[.)])\s+")


def prose_lines(text, plain):
    """The lines of prose, each with its line number; None marks a paragraph's end."""
    lines = text.split("\n")
    fence = None
    previous_blank = True
    for number, line in enumerate(lines, 1):
        if fence:
            if re.match(r"^ {0,3}" + re.escape(fence[0]) + "{%d,}\\s*$" % len(fence), line):
                fence = None
            yield None
            continue
        opening = FENCE.match(line)
        if opening and not plain:
            fence = opening.group(1)
            yield None
            continue
        stripped = line.strip()
        underline = number < len(lines) and re.fullmatch(r"[=-]{3,}", lines[number].strip())
        if (not stripped or stripped.startswith("|") or re.fullmatch(r"[=-]{3,}", stripped) or
                (not plain and stripped.startswith("#")) or underline or
                (re.match(r"^(?: {4}|\t)", line) and (previous_blank or plain)) or
                (plain and re.search(r"\S {2,}\S", stripped))):
            # A blank line, a table row, a heading or its underline, an indented block, and in
            # plain text a line in columns.
            previous_blank = not stripped or (previous_blank and line.startswith("    "))
            yield None
            continue
        previous_blank = False
        if LIST_ITEM.match(line):
            yield None  # a list item starts a sentence of its own
            line = LIST_ITEM.sub("", line)
        yield number, line


def words_of(sentence):
    return [w for w in sentence.split() if re.search(r"\w", w)]


def sentences(text, plain):
    """The document's sentences, each as (first line number, text)."""
    for key, value in TEMPLATE_VALUES.items():
        text = text.replace(key, value)
    result = []
    current, start = [], None

    def finish():
        nonlocal current, start
        sentence = " ".join(current).strip()
        if words_of(sentence):
            result.append((start, sentence))
        current, start = [], None

    for item in prose_lines(text, plain):
        if item is None:
            finish()
            continue
        number, line = item
        # A code span is one word, a link its text; an abbreviation's dot ends nothing.
        line = re.sub(r"(`+)(.+?)\1", lambda m: "CODE" if m.group(2).strip() else "", line)
        line = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", line)
        line = ABBREVIATIONS.sub(lambda m: m.group(1), line)
        at = 0
        for end in SENTENCE_END.finditer(line):
            if start is None:
                start = number
            current.append(line[at:end.end()])
            at = end.end()
            finish()
        rest = line[at:]
        if rest.strip():
            if start is None:
                start = number
            current.append(rest)
    finish()
    return result


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    paths = ["README.md", "CONTRIBUTING.md", "CHANGELOG.md", "tools/vendordb/README.md",
             "docs/README-Windows.txt"]
    paths += sorted(os.path.relpath(p, root) for p in glob.glob(os.path.join(root, "docs/*.md")))
    failures = 0
    for path in paths:
        if path in NOT_CHECKED:
            print("skipped %s: %s" % (path, NOT_CHECKED[path]))
            continue
        full = os.path.join(root, path)
        if not os.path.exists(full):
            print("FAILED  %s: not there" % path)
            failures += 1
            continue
        with open(full, encoding="utf-8") as f:
            found = sentences(f.read(), plain=path.endswith(".txt"))
        if not found:
            print("FAILED  %s: no sentences" % path)
            failures += 1
            continue
        counts = [len(words_of(s)) for _, s in found]
        median = statistics.median(counts)
        longest = max(range(len(found)), key=lambda k: counts[k])
        long_ones = [(n, s, c) for (n, s), c in zip(found, counts) if c > MAX_WORDS]
        ok = not long_ones and median <= MAX_MEDIAN
        print("%-7s %s: %d sentences, median %g words, longest %d words (line %d)" %
              ("ok" if ok else "FAILED", path, len(found), median, counts[longest],
               found[longest][0]))
        for number, sentence, count in long_ones:
            print("        %s:%d: %d words: %s" % (path, number, count, sentence))
        if median > MAX_MEDIAN:
            print("        %s: the median sentence has %g words, more than %d" %
                  (path, median, MAX_MEDIAN))
        failures += not ok
    print("%d documents, %d failed (at most %d words a sentence, a median of at most %d)" %
          (len(paths), failures, MAX_WORDS, MAX_MEDIAN))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
