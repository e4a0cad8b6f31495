#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks that the source tree's folders include one another in one direction only.

The layer table in docs/internals.md lists every folder that holds sources, lowest first, each with the
folders it rests on. A file may include files of its own folder and of every folder below it: those its
folder rests on, and theirs in turn. An include that goes up, to a folder above its own, or sideways, to
one neither above nor below it (module/sku/ and module/tuning/), is refused, and so is a source file in a
folder the table does not list. Exits 1 naming every such include and file.
"""
import os
import re
import sys

TABLE_DOC = "docs/internals.md"
# The line just above the table in TABLE_DOC; the table is the run of "|" lines after it.
TABLE_MARK = "<!-- The layer table: scripts/check_layers.py reads it. -->"

# Headers the build writes, named without a folder: the folder each belongs to.
GENERATED = {"ptp_version.h": "tools/"}

# Includes that go the wrong way until a move that is under way lands; each is refused once the
# include is gone, so the entry goes with it. The lead removes these at merge.
# ---- temporary exceptions: begin ---------------------------------------------------------------------
TEMPORARY = [
    # The outside service's interface declarations move from sim/service/ to tuning_service/.
    ("realcore/layout/scenario.h", "sim/service/service_abi.h"),
    ("realcore/platform/service.cpp", "sim/service/service_abi.h"),
]
# ---- temporary exceptions: end -----------------------------------------------------------------------

SOURCE = (".h", ".c", ".cpp", ".S", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
FOLDER = re.compile(r"`([a-z0-9_]+(?:/[a-z0-9_]+)*/)`")


def read_table(root):
    """The table's folders in order, each with the folders it rests on; or the text of what is wrong."""
    try:
        with open(os.path.join(root, TABLE_DOC), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        return f"{TABLE_DOC}: {e.strerror}"
    if TABLE_MARK not in lines:
        return f"{TABLE_DOC}: no line {TABLE_MARK!r} above the layer table"
    at = lines.index(TABLE_MARK) + 1
    rows = []
    while at < len(lines) and lines[at].startswith("|"):
        rows.append((at + 1, lines[at]))
        at += 1
    if len(rows) < 3:
        return f"{TABLE_DOC}:{at}: the layer table has no rows"
    table = {}
    for number, line in rows[2:]:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        folder = FOLDER.fullmatch(cells[0]) if cells else None
        if len(cells) < 2 or not folder:
            return f"{TABLE_DOC}:{number}: a row opens with one folder as `name/` and lists what it rests on"
        name = folder.group(1)
        on = FOLDER.findall(cells[1])
        if name in table:
            return f"{TABLE_DOC}:{number}: {name} has a second row"
        for below in on:
            if below not in table:
                return f"{TABLE_DOC}:{number}: {name} rests on {below}, which no row above it lists"
        table[name] = on
    return table


def below(table):
    """Each folder's folders below it: those it rests on, and theirs in turn."""
    under = {}
    for name, on in table.items():   # rows come lowest first, so each row's folders are done
        under[name] = set(on).union(*(under[b] for b in on))
    return under


def folder_of(table, path):
    """The table's folder that holds a path (its longest listed prefix), or None."""
    best = None
    for name in table:
        if path.startswith(name) and (best is None or len(name) > len(best)):
            best = name
    return best


def sources(root):
    """Every source file under root, as a path from it, skipping build output and hidden folders."""
    for folder, subfolders, files in os.walk(root):
        top = os.path.relpath(folder, root) == "."
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(".") and not (top and d.startswith("build")))
        for name in sorted(files):
            if name.endswith(SOURCE):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def problems(root, temporary=TEMPORARY):
    """What is wrong with the tree at root, a line each: includes that leave the layers, and the rest."""
    table = read_table(root)
    if isinstance(table, str):
        return [table]
    under = below(table)
    found = []
    used = set()
    for path in sources(root):
        own = folder_of(table, path)
        if own is None:
            found.append(f"{path}: its folder is in no row of the layer table ({TABLE_DOC})")
            continue
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            target = GENERATED.get(included) or folder_of(table, included)
            if target is None:
                found.append(f"{path}: includes {included}: a folder in no row of the layer table")
            elif target != own and target not in under[own]:
                if (path, included) in temporary:
                    used.add((path, included))
                    continue
                way = "up" if own in under[target] else "sideways"
                found.append(f"{path}: includes {included}: {way}, {target} is not below {own}")
    for path, included in temporary:
        if (path, included) not in used:
            found.append(f"{path}: includes {included} no longer: drop its temporary exception")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = problems(root)
    for p in found:
        print(p)
    if found:
        return 1
    print("every include points down the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
