#!/usr/bin/env python3
"""Checks the binary-module package that a firmware build takes: the INF and the files it names.

The INF must describe a PEIM whose IA32 binaries are exactly one PE32 image (the one built here,
byte for byte) and one PEI dependency expression, that expression being TRUE.
"""
import argparse
import os
import sys

DEPEX_TRUE, DEPEX_END = 0x06, 0x08


def sections(path):
    """{section name: [entry lines]} of an INF, comments and blank lines dropped."""
    out, current = {}, None
    for raw in open(path, encoding="utf-8"):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1].strip()
            out.setdefault(current, [])
        elif current is not None:
            out[current].append(line)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("package", help="directory holding the INF and its binaries")
    ap.add_argument("--image", required=True, help="the image the package must carry")
    args = ap.parse_args()
    inf = os.path.join(args.package, "PlatformTuningPei.inf")
    failures = []
    s = sections(inf)
    defines = dict(tuple(p.strip() for p in l.split("=", 1)) for l in s.get("Defines", []) if "=" in l)
    if defines.get("MODULE_TYPE") != "PEIM":
        failures.append("MODULE_TYPE is %s, not PEIM" % defines.get("MODULE_TYPE"))
    for key in ("INF_VERSION", "BASE_NAME", "FILE_GUID"):
        if key not in defines:
            failures.append("[Defines] has no %s" % key)
    binaries = [tuple(f.strip() for f in l.split("|")) for l in s.get("Binaries.IA32", [])]
    kinds = sorted(b[0] for b in binaries)
    if kinds != ["PE32", "PEI_DEPEX"]:
        failures.append("IA32 binaries are %s, not one PE32 and one PEI_DEPEX" % kinds)
    for b in binaries:
        path = os.path.join(args.package, b[1]) if len(b) > 1 else ""
        if not os.path.isfile(path):
            failures.append("%s names %s, which the package does not hold" % (b[0], path))
        elif b[0] == "PE32" and open(path, "rb").read() != open(args.image, "rb").read():
            failures.append("the package's %s is not the image built here" % b[1])
        elif b[0] == "PEI_DEPEX" and open(path, "rb").read() != bytes([DEPEX_TRUE, DEPEX_END]):
            failures.append("the dependency expression in %s is not TRUE END" % b[1])
    print("package: %s, %s" % (inf, ", ".join("%s %s" % b[:2] for b in binaries)))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
