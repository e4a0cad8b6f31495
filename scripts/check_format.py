#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks that every C and C++ source of the tree is laid out as .clang-format says (ctest `format`),
or lays them out so (`make format`, --fix).

The layout is clang-format 14's, the version Debian bookworm ships: another version lays the same
source out differently, so the check refuses to run with one.

clang-format 14 drops the space before the `=` of an assignment in a one-line lambda when a row above
it in the same table has its `=` further right (`{ "b", [] (X &S) { S.B= 1; } }`). make format puts
the space back, and the check takes a source for formatted when its only differences from
clang-format's layout are those spaces.

On top of clang-format, the check finds the two shapes clang-format 14 writes wrongly and then
accepts as formatted. A definition whose body
opens on the last line of an aligned group (a member function, `Cases[] = {`) has its body moved right
by the alignment, away from its closing brace. A blank line before the definition ends the group and
mends it; --fix inserts that line and formats again. A lambda that opens on a continuation line has
its body indented from the statement, left of its braces; no layout mends that, so the check names it
for the author to restructure (a named lambda, or the lambda on the statement's first line).

Usage: check_format.py [--fix] [ROOT]. Exits 1 naming every file and line it finds; with --fix, after
formatting, only when a lambda is left to restructure.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

SOURCES = (".c", ".cc", ".cpp", ".h", ".hpp")
# Folders that hold what a build or a tool wrote, not sources.
NOT_SOURCES = {".git", "build", "__pycache__", ".cache"}
VERSION = 14
# clang-format takes this many files per call.
BATCH = 64


def sources(root):
    """Every C and C++ source under root, as paths relative to it, sorted."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in NOT_SOURCES)
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith(SOURCES)]
    return sorted(found)


def clang_format():
    """The clang-format 14 program, or exits naming the package to install."""
    for name in (f"clang-format-{VERSION}", "clang-format"):
        path = shutil.which(name)
        if path is None:
            continue
        version = subprocess.run([path, "--version"], capture_output=True, text=True).stdout
        if re.search(rf"version {VERSION}\.", version):
            return path
    sys.exit(f"check_format: clang-format {VERSION} not found; install Debian's clang-format (scripts/install-deps.sh)")


def run_clang_format(program, root, files, *args):
    """clang-format with args over files in batches: the lines it wrote to standard error, and one
    line for each call that failed without naming a line (a bad configuration, a crash)."""
    said = []
    for at in range(0, len(files), BATCH):
        r = subprocess.run([program, "--style=file", *args, *files[at:at + BATCH]], cwd=root,
                           capture_output=True, text=True)
        lines = r.stderr.splitlines()
        said += lines
        if r.returncode != 0 and not any(": error: " in line for line in lines):
            said.append(f"clang-format failed (status {r.returncode}): {(lines or [''])[0]}")
    return said


# An assignment operator written against the name before it, as clang-format 14 leaves one (see above).
DROPPED_SPACE = re.compile(r"(?<=[\w\])])(?== )")


def mended(text):
    """text with the space clang-format 14 drops before an assignment put back (not in comments,
    literals, preprocessor lines or `operator=`)."""
    code = code_only(text)
    lines, code_lines = text.split("\n"), code.split("\n")
    for number, line in enumerate(code_lines):
        if line.lstrip().startswith("#"):
            continue
        places = [m.start() for m in DROPPED_SPACE.finditer(line) if not line[:m.start()].endswith("operator")]
        for at in reversed(places):
            lines[number] = lines[number][:at] + " " + lines[number][at:]
    return "\n".join(lines)


def read(root, name):
    with open(os.path.join(root, name), encoding="utf-8") as f:
        return f.read()


def write(root, name, text):
    with open(os.path.join(root, name), "w", encoding="utf-8") as f:
        f.write(text)


def formatted(program, root, name):
    """The file as clang-format lays it out, with the dropped spaces put back."""
    r = subprocess.run([program, "--style=file", name], cwd=root, capture_output=True, text=True)
    return mended(r.stdout) if r.returncode == 0 else None


def code_only(text):
    """text with every comment, string and character literal blanked to spaces, newlines kept, so
    that braces can be matched."""
    out = list(text)
    n = len(text)

    def blank(start, end):
        for k in range(start, end):
            if out[k] != "\n":
                out[k] = " "

    i = 0
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                i += 1
                continue
            closing = ")" + m.group(1) + '"'
            end = text.find(closing, i + m.end())
            end = n if end < 0 else end + len(closing)
        elif c in "\"'":
            end = i + 1
            while end < n and text[end] != c and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            end += 1
        else:
            i += 1
            continue
        blank(i, end)
        i = end
    return "".join(out)


def indent(line):
    return len(line) - len(line.lstrip())


def statement_start(lines, at):
    """The first line of the statement whose line `at` ends in an opening brace."""
    while at > 0:
        before = lines[at - 1].strip()
        if not before or before.startswith("#") or before.endswith((";", "{", "}", ":")):
            break
        at -= 1
    return at


def misplaced_bodies(text):
    """(line, statement line, shift) of every block that opens at the end of a line and whose first
    line does not stand two columns in from its closing brace, lines counted from 0. A positive shift
    is the alignment's; statement line is where that definition begins."""
    lines = text.split("\n")
    code = code_only(text).split("\n")
    found = []
    open_braces = []
    for number, line in enumerate(code):
        if line.lstrip().startswith("#"):
            continue
        for column, c in enumerate(line):
            if c == "{":
                open_braces.append((number, column))
            elif c == "}" and open_braces:
                opened, opened_column = open_braces.pop()
                opener = code[opened].rstrip()
                # Namespaces and linkage blocks do not indent; only a brace that ends its line opens
                # a body laid out line by line; the closing brace must start its own line.
                if (re.match(r"\s*(namespace\b|extern\b)", opener) or opened_column != len(opener) - 1
                        or line[:column].strip() or number <= opened + 1):
                    continue
                inner = next((k for k in range(opened + 1, number)
                              if lines[k].strip() and not lines[k].lstrip().startswith("#")), None)
                if inner is None or re.match(r"\s*(public|private|protected)\s*:", lines[inner]):
                    continue
                shift = indent(lines[inner]) - column - 2
                # The inner list of `{ {` continues the outer one, ContinuationIndentWidth further in.
                if shift == 2 and opener[:-1].rstrip().endswith("{"):
                    shift = 0
                if shift != 0:
                    found.append((inner, statement_start(code, opened), shift))
    return found


def problems(root, files):
    """file:line: what, for every line clang-format would change and every misplaced body."""
    program = clang_format()
    said = run_clang_format(program, root, files, "--dry-run", "-Werror")
    found = []
    # A source clang-format would change only by dropping the spaces make format puts back is formatted.
    accepted = {}
    for line in said:
        m = re.match(r"(.*?):(\d+):\d+: error: (.*)", line)
        if m:
            name = os.path.relpath(os.path.join(root, m.group(1)), root)
            if name not in accepted:
                accepted[name] = name in files and formatted(program, root, name) == read(root, name)
            if not accepted[name]:
                what = "not formatted" if name.endswith(SOURCES) else "clang-format"
                found.append(f"{name}:{m.group(2)}: {what}: {m.group(3)}")
        elif line.startswith("clang-format failed"):
            found.append(line)
    for name in files:
        text = read(root, name)
        for inner, start, shift in misplaced_bodies(text):
            if shift > 0:
                found.append(f"{name}:{inner + 1}: a body moved {shift} columns right by the alignment of the "
                             f"declarations above it: put a blank line before line {start + 1} (make format does)")
            else:
                found.append(f"{name}:{inner + 1}: a lambda body {-shift} columns left of its braces: the lambda "
                             "opens on a continuation line; name it, or open it on the statement's first line")
    return found


def fix(root, files):
    """Formats files in place, then mends every body the alignment moved. The lines left to mend by
    hand."""
    program = clang_format()

    def format_in_place(names):
        said = run_clang_format(program, root, names, "-i")
        failed = [line for line in said if line.startswith("clang-format failed")]
        for name in names:
            text = read(root, name)
            if mended(text) != text:
                write(root, name, mended(text))
        return failed

    failed = format_in_place(files)
    if failed:
        return failed
    for _ in range(8):
        touched = []
        for name in files:
            lines = read(root, name).split("\n")
            starts = sorted({start for _, start, shift in misplaced_bodies("\n".join(lines)) if shift > 0},
                            reverse=True)
            starts = [start for start in starts if start > 0 and lines[start - 1].strip()]
            for start in starts:
                lines.insert(start, "")
            if starts:
                write(root, name, "\n".join(lines))
                touched.append(name)
        if not touched:
            break
        format_in_place(touched)
    return problems(root, files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--fix", action="store_true", help="format the sources in place")
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    files = sources(root)
    found = fix(root, files) if args.fix else problems(root, files)
    for line in found:
        print(line)
    if found:
        print(f"check_format: {len(found)} problems in the {len(files)} sources", file=sys.stderr)
        return 1
    print(f"check_format: the {len(files)} sources are formatted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
