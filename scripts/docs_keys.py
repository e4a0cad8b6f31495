#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Keeps the key table of docs/scenario-format.md what `ptsim keys --format markdown` prints.

    docs_keys.py PTSIM DOC            writes the table between the doc's markers
    docs_keys.py --check PTSIM DOC    exits 1 when the doc's table differs, saying how to mend it
"""
import subprocess
import sys

BEGIN, END = "<!-- keys: begin -->\n", "<!-- keys: end -->\n"


def main():
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    ptsim, doc = args
    table = subprocess.run([ptsim, "keys", "--format", "markdown"], check=True, capture_output=True, text=True).stdout
    with open(doc, encoding="utf-8") as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        print(f"{doc}: the markers {BEGIN.strip()} and {END.strip()} are missing")
        return 1
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    wanted = head + BEGIN + table + END + tail
    if wanted == text:
        return 0
    if check:
        print(f"{doc}: the key table is not what ptsim keys prints; run `make docs`")
        return 1
    with open(doc, "w", encoding="utf-8") as f:
        f.write(wanted)
    return 0


if __name__ == "__main__":
    sys.exit(main())
