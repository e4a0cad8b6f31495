#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Writes the symbol files that set the simulation's DEBUG module beside its RELEASE one.

The DEBUG module is one relocatable object built from the same sources as the RELEASE module, so it
defines the same names. Of those, only the ones the simulation calls or names (the entry point and the
callbacks the PEI core's trace names) stay global, each renamed with the suffix Debug: NAME becomes
NAMEDebug, a C++ name keeping its parameters' mangling, so that sim code declares the twin with the
same signature. objcopy then makes every other name the object defines local.
"""
import argparse
import subprocess
import sys


def renamed(symbol, name):
    """The symbol of NAMEDebug for the symbol of NAME: the plain name, or a mangled free function's."""
    if symbol == name:
        return name + "Debug"
    prefix = "_Z%d%s" % (len(name), name)
    if symbol.startswith(prefix):
        return "_Z%d%sDebug%s" % (len(name) + 5, name, symbol[len(prefix):])
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--nm", required=True)
    ap.add_argument("--object", required=True)
    ap.add_argument("--redefine", required=True, help="objcopy --redefine-syms file to write")
    ap.add_argument("--keep", required=True, help="objcopy --keep-global-symbols file to write")
    ap.add_argument("names", nargs="+", help="the names the simulation calls or names")
    args = ap.parse_args()
    listed = subprocess.run([args.nm, "--defined-only", "-g", args.object], check=True, capture_output=True,
                            text=True).stdout
    defined = [line.split()[-1] for line in listed.splitlines() if line.strip()]
    pairs = {}
    for name in args.names:
        found = [(s, renamed(s, name)) for s in defined if renamed(s, name)]
        if len(found) != 1:
            print("debug_module_symbols: %s is defined %d times in %s" % (name, len(found), args.object))
            return 1
        pairs.update(found)
    with open(args.redefine, "w") as f:
        f.writelines("%s %s\n" % pair for pair in sorted(pairs.items()))
    # GNU objcopy keeps a renamed symbol by its new name, llvm-objcopy by its old one: both are listed.
    with open(args.keep, "w") as f:
        f.writelines("%s\n" % name for name in sorted(set(pairs) | set(pairs.values())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
