#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The scratch fixture of the test presets. `before`: empties the scratch folder (the tests' TMPDIR)
and lists the source tree; `after`: fails when a test left a file in the scratch folder, or wrote one
into the source tree. Usage: test_scratch.py before|after SOURCE-DIR SCRATCH-DIR"""
import os
import shutil
import sys

NOT_SOURCES = {".git", "build"}


def source_files(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        if folder == root:
            dirs[:] = [d for d in dirs if d not in NOT_SOURCES]
        found.update(os.path.relpath(os.path.join(folder, f), root) for f in files + dirs)
    return found


def main():
    step, root, scratch = sys.argv[1:4]
    listing = scratch.rstrip("/") + ".sources"
    if step == "before":
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        with open(listing, "w", encoding="utf-8") as out:
            out.write("\n".join(sorted(source_files(root))))
        return
    problems = [f"left in the scratch folder: {name}" for name in sorted(os.listdir(scratch))]
    with open(listing, encoding="utf-8") as before:
        known = set(before.read().split("\n"))
    problems += [f"written into the source tree: {name}" for name in sorted(source_files(root) - known)]
    for p in problems:
        print(f"scratch: {p}", file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"scratch: the tests left nothing in {scratch} and wrote nothing into {root}")


if __name__ == "__main__":
    main()
