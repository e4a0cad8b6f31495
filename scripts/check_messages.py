#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks that the RELEASE image holds none of the DEBUG image's messages.

The DEBUG image's messages are found in it as they are stored: NUL-terminated ASCII lines ending in a
newline, in its read-only data. RELEASE must hold none of those texts, not the GUID that names a debug
message's data, and no symbol of the message code in its map. DEBUG must hold them (a check that finds
no message in DEBUG would prove nothing). Fails (exit status 1) naming what it found.
"""
import argparse
import re
import sys

# The debug-message data type, 9A4E9246-D553-11D5-87E2-00062945C3B9, as it lies in memory.
DEBUG_DATA_GUID = bytes.fromhex("46924E9A53D5D51187E200062945C3B9")
# A message's format: printable ASCII, at least a few characters, a newline, the NUL.
FORMAT = re.compile(rb"[\x20-\x7e]{4,}\n\x00")
MESSAGE_SYMBOL = re.compile(r"ReportDebugMessage|DebugMessage")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--release", required=True)
    ap.add_argument("--release-map", required=True)
    ap.add_argument("--debug", required=True)
    ap.add_argument("--debug-map", required=True)
    args = ap.parse_args()
    release, debug = open(args.release, "rb").read(), open(args.debug, "rb").read()
    release_map, debug_map = open(args.release_map).read(), open(args.debug_map).read()

    problems = []
    formats = sorted(set(m.group(0) for m in FORMAT.finditer(debug)))
    if not formats:
        problems.append("the DEBUG image holds no message")
    if DEBUG_DATA_GUID not in debug:
        problems.append("the DEBUG image does not hold the debug-message GUID")
    if not MESSAGE_SYMBOL.search(debug_map):
        problems.append("the DEBUG map names no message code")
    for text in formats:
        if text in release:
            problems.append("RELEASE holds the message %r" % text.decode("ascii"))
    if DEBUG_DATA_GUID in release:
        problems.append("RELEASE holds the debug-message GUID")
    for line in release_map.splitlines():
        if MESSAGE_SYMBOL.search(line):
            problems.append("RELEASE's map names message code: %s" % line.strip())
    for p in problems:
        print(p)
    if not problems:
        print("RELEASE holds none of DEBUG's %d messages" % len(formats))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
