#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks that the source tree's folders include one another in one direction only.

The module (module/, pi/) includes nothing but itself. The simulation's folders are layered: each
includes from its own layer and those below it, never from above. Exits 1 naming every include that
points the wrong way.
"""
import os
import re
import sys

# Lowest first. Folders on one line form one layer and may include each other.
SIM_LAYERS = [
    ["world"],                     # the world's names, number formats
    ["record"],                    # the event recorder
    ["stack", "machine"],          # the module's stack, the processor and chipset
    ["pei"],                       # the PEI core
    ["ppis", "service"],           # the other modules' PPIs, the tuning service
    ["boot"],                      # the boots a scenario makes, and the verdict on them
    ["scenario"],                  # the scenario language: schema, keys, files, expectations
    ["explore"],                   # runs of a scenario's permuted dispatch orders
    ["report"],                    # the trace as text, JSON and a diagram
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rank(path):
    """The layer of a file under sim/, or None for a path outside it."""
    parts = path.split("/")
    if len(parts) < 3 or parts[0] != "sim":
        return None
    for i, layer in enumerate(SIM_LAYERS):
        if parts[1] in layer:
            return i
    return -1


def problems(root):
    found = []
    for top in ("module", "pi", "sim"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp", ".S")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    text = f.read()
                for included in INCLUDE.findall(text):
                    why = wrong_way(path, included)
                    if why:
                        found.append(f"{path}: includes {included}: {why}")
    return found


def wrong_way(path, included):
    top = path.split("/")[0]
    if top in ("module", "pi"):
        if included.split("/")[0] not in ("module", "pi"):
            return "the module includes only module/ and pi/"
        return None
    own = rank(path)
    if own == -1:
        return "sim/" + path.split("/")[1] + "/ is in no layer of scripts/check_layers.py"
    target = rank(included)
    if target is None:
        if included.split("/")[0] in ("module", "pi"):
            return None
        return "the simulation includes only module/, pi/ and sim/"
    if target == -1:
        return "sim/" + included.split("/")[1] + "/ is in no layer"
    if target > own:
        return f"layer {'/'.join(SIM_LAYERS[target])} is above {'/'.join(SIM_LAYERS[own])}"
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = problems(root)
    for p in found:
        print(p)
    if found:
        return 1
    print("includes point down the layers only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
