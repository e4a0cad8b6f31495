#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks that the module's objects need nothing from outside but the hardware seam.

The module objects' undefined symbols, less what the module objects define themselves, must all
belong to the seam (plus memset and memcpy, which the compiler may call and the backend provides).
The backend must define the whole seam and need nothing itself.
"""
import argparse
import os
import re
import subprocess
import sys

COMPILER_HELPERS = {"memset", "memcpy"}


def seam():
    """The primitives of the hardware seam, as module/platform/hw_seam.h lists them."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "module", "platform", "hw_seam.h")
    with open(header, encoding="utf-8") as f:
        names = set(re.findall(r"^\s*X \((\w+),", f.read(), re.M))
    if not names:
        raise SystemExit(f"{header}: no seam rows found")
    return names


SEAM = seam()


def symbols(nm, obj):
    """(defined, undefined) external symbol names of one COFF object, without the IA32 '_' prefix."""
    out = subprocess.run([nm, "--extern-only", obj], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        kind, name = parts[-2], parts[-1]
        if name.startswith("_") and not name.startswith("__"):
            name = name[1:]  # cdecl C names carry a leading underscore on IA32
        (undefined if kind == "U" else defined).add(name)
    return defined, undefined


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nm", required=True)
    ap.add_argument("--module", required=True, help="';'-separated object files")
    ap.add_argument("--backend", nargs="+", required=True, help="sources of the hardware backend")
    args = ap.parse_args()

    objects = [o for o in args.module.split(";") if o]
    backend_names = [b.rsplit("/", 1)[-1] for b in args.backend]
    backend = [o for o in objects if any(o.endswith(n + ".obj") or o.endswith(n + ".o") for n in backend_names)]
    module = [o for o in objects if o not in backend]
    if not backend or not module:
        print("could not tell module objects from backend objects", file=sys.stderr)
        return 2

    defined, undefined = set(), set()
    for o in module:
        d, u = symbols(args.nm, o)
        defined |= d
        undefined |= u
    needed = undefined - defined
    foreign = sorted(needed - SEAM - COMPILER_HELPERS)

    b_defined, b_undefined = set(), set()
    for o in backend:
        d, u = symbols(args.nm, o)
        b_defined |= d
        b_undefined |= u
    missing_seam = sorted((SEAM | COMPILER_HELPERS) - b_defined)

    print("module needs from outside:", ", ".join(sorted(needed)) or "nothing")
    ok = True
    if foreign:
        print("FAIL: the module needs symbols outside the seam:", ", ".join(foreign))
        ok = False
    if missing_seam:
        print("FAIL: the backend does not define:", ", ".join(missing_seam))
        ok = False
    if b_undefined - b_defined:
        print("FAIL: the backend itself needs:", ", ".join(sorted(b_undefined - b_defined)))
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
