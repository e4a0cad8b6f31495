#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Flash taken by PlatformTuningPei.efi: .text plus read-only data, and the largest items in them.

The image runs in place, so its code and constant data are what it costs in flash. Section sizes
come from the image's headers; the items from the linker map, each one the distance to the next
symbol of its section (alignment padding included). Identical functions that the linker folded into
one share an address and are listed once with all their names. Fails (exit status 1) when the total
is over the budget.
"""
import argparse
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_image import SCN_CNT_CODE, parse  # noqa: E402

SECTION = re.compile(r"^\s*([0-9a-fA-F]{4}):([0-9a-fA-F]{8})\s+([0-9a-fA-F]+)H\s+(\S+)")
SYMBOL = re.compile(r"^\s*([0-9a-fA-F]{4}):([0-9a-fA-F]{8})\s+(\S+)\s+[0-9a-fA-F]+\s+(?:\S+:)?(\S+)\s*$")


def short_name(symbol):
    if symbol.startswith("?"):
        return symbol[1:].split("@")[0]
    return symbol[1:] if symbol.startswith("_") else symbol


def read_map(path):
    """Section lengths by number and name, symbols by section: {address: [names]}, and each address's object."""
    sections, symbols = {}, collections.defaultdict(lambda: collections.defaultdict(list))
    objects = {}
    in_symbols = False
    for line in open(path, encoding="utf-8", errors="replace"):
        if "Publics by Value" in line or "Static symbols" in line:
            in_symbols = True
            continue
        if not in_symbols:
            m = SECTION.match(line)
            if m:
                sections[int(m.group(1), 16)] = (m.group(4), int(m.group(3), 16))
            continue
        m = SYMBOL.match(line)
        if m:
            names = symbols[int(m.group(1), 16)][int(m.group(2), 16)]
            objects[(int(m.group(1), 16), int(m.group(2), 16))] = m.group(4).replace(".obj", "")
            name = short_name(m.group(3))
            if name not in names:
                names.append(name)
    return sections, symbols, objects


def items(sections, symbols, objects):
    """(bytes, section, names, source object) of every item."""
    out = []
    for number, (section, length) in sections.items():
        addresses = sorted(symbols.get(number, {}))
        for i, address in enumerate(addresses):
            end = addresses[i + 1] if i + 1 < len(addresses) else length
            out.append((end - address, section, ", ".join(symbols[number][address]), objects[(number, address)]))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("image")
    ap.add_argument("--map", required=True)
    ap.add_argument("--budget", type=int, default=8192,
                    help="bytes of flash the image may take; over it, the report fails")
    ap.add_argument("--top", type=int, default=12)
    args = ap.parse_args()

    data = open(args.image, "rb").read()
    img = parse(data)
    text = sum(s["vsize"] for s in img["sections"] if s["chars"] & SCN_CNT_CODE)
    rodata = sum(s["vsize"] for s in img["sections"] if not s["chars"] & SCN_CNT_CODE and s["name"] != ".reloc")
    total = text + rodata
    verdict = "within" if total <= args.budget else "over by %d" % (total - args.budget)
    print("Flash: .text %d + read-only data %d = %d bytes (budget %d: %s); the file is %d bytes" % (
        text, rodata, total, args.budget, verdict, len(data)))
    sections, symbols, objects = read_map(args.map)
    listed = sorted(items(sections, symbols, objects), key=lambda i: -i[0])
    print("Largest items (of %d):" % len(listed))
    for size, section, names, _ in listed[:args.top]:
        print("  %6d  %-6s  %s" % (size, section, names))
    by_source = collections.Counter()
    for size, _, _, source in listed:
        by_source[source] += size
    # The image is normally linked from the whole module compiled as one object: a breakdown by
    # object then says nothing.
    if len(by_source) > 1:
        print("By source file:")
        for source, size in by_source.most_common(args.top):
            print("  %6d  %s" % (size, source))
    if total > args.budget:
        print("over budget: .text and read-only data take %d bytes, the budget is %d" % (total, args.budget))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
