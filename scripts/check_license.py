#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks that every source file of the tree carries the project's licence identifier.

The identifier stands in a comment on the first line, or on the second after a `#!` line. Files
that cannot hold a comment (JSON, the one-line VERSION) are listed below and must not carry it.
Exits 1 naming every file without it, and when LICENSE is missing.
"""
import os
import sys

IDENTIFIER = "SPDX-License-Identifier: BSD-2-Clause-Patent"
# Files whose format has no comment; the licence covers them through LICENSE.
NO_COMMENT = {"VERSION", "CMakePresets.json", "LICENSE"}
# Folders that hold what a build or a tool wrote, not sources.
NOT_SOURCES = {".git", "build", "__pycache__", ".cache"}


def carries_identifier(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        head = [f.readline() for _ in range(2)]
    first = 1 if head[0].startswith("#!") else 0
    return IDENTIFIER in head[first]


def problems(root):
    found = []
    if not os.path.isfile(os.path.join(root, "LICENSE")):
        found.append("LICENSE: missing")
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in NOT_SOURCES)
        for name in sorted(files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            # In a worktree .git is a file naming the repository, not a folder.
            if rel in NO_COMMENT or rel in NOT_SOURCES or name.endswith((".pyc", ".su")):
                continue
            if not carries_identifier(path):
                found.append(f"{rel}: no '{IDENTIFIER}' on its first line")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), os.pardir)
    found = problems(os.path.abspath(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
