#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks the structure of PlatformTuningPei.efi.

PE32 for IA32, subsystem EFI boot-service driver, entry at the named function, no writable section,
no imports, no data directory in use but base relocations, and relocations of the IA32 kinds only.
Prints the sizes of .text and read-only data (the flash the image takes).
"""
import argparse
import re
import struct
import sys

IMAGE_FILE_MACHINE_I386 = 0x014C
PE32_MAGIC = 0x10B
SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER = 11
SCN_MEM_WRITE = 0x80000000
SCN_CNT_CODE = 0x00000020
DIRECTORY_NAMES = ["export", "import", "resource", "exception", "security", "basereloc", "debug",
                   "architecture", "globalptr", "tls", "load_config", "bound_import", "iat",
                   "delay_import", "clr", "reserved"]
REL_BASED_ABSOLUTE, REL_BASED_HIGHLOW = 0, 3


def parse(data):
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    machine, nsections, _, _, _, opt_size, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    entry = struct.unpack_from("<I", data, opt + 16)[0]
    image_base = struct.unpack_from("<I", data, opt + 28)[0]
    subsystem = struct.unpack_from("<H", data, opt + 68)[0]
    ndirs = struct.unpack_from("<I", data, opt + 92)[0]
    dirs = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(ndirs)]
    sections = []
    sec = opt + opt_size
    for i in range(nsections):
        name, vsize, va, rawsize, rawptr, _, _, _, _, chars = struct.unpack_from("<8sIIIIIIHHI", data, sec + 40 * i)
        sections.append(dict(name=name.rstrip(b"\0").decode(), vsize=vsize, va=va, rawsize=rawsize,
                             rawptr=rawptr, chars=chars))
    return dict(machine=machine, magic=magic, entry=entry, image_base=image_base, subsystem=subsystem,
                dirs=dirs, sections=sections, characteristics=characteristics)


def rva_to_offset(img, rva):
    for s in img["sections"]:
        if s["va"] <= rva < s["va"] + max(s["vsize"], s["rawsize"]):
            return s["rawptr"] + rva - s["va"]
    raise ValueError("RVA 0x%x outside every section" % rva)


def relocation_kinds(data, img):
    rva, size = img["dirs"][5]
    kinds, pos, end = set(), rva_to_offset(img, rva), rva_to_offset(img, rva) + size
    while pos < end:
        page, block = struct.unpack_from("<II", data, pos)
        if block < 8:
            break
        for i in range((block - 8) // 2):
            kinds.add(struct.unpack_from("<H", data, pos + 8 + 2 * i)[0] >> 12)
        pos += block
    return kinds


def entry_from_map(map_path, name):
    """Address (image base + RVA) of a public symbol from the linker map."""
    pattern = re.compile(r"^\s*[0-9a-fA-F]{4}:[0-9a-fA-F]{8}\s+(\S+)\s+([0-9a-fA-F]+)\s")
    for line in open(map_path, encoding="utf-8", errors="replace"):
        m = pattern.match(line)
        if m and m.group(1) in (name, "_" + name):
            return int(m.group(2), 16)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("image")
    ap.add_argument("--map")
    ap.add_argument("--entry")
    args = ap.parse_args()
    data = open(args.image, "rb").read()
    img = parse(data)
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    check(img["machine"] == IMAGE_FILE_MACHINE_I386, "machine is 0x%04X, not IA32" % img["machine"])
    check(img["magic"] == PE32_MAGIC, "optional header magic 0x%X is not PE32" % img["magic"])
    check(img["subsystem"] == SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER,
          "subsystem %d is not EFI boot-service driver (11)" % img["subsystem"])
    for s in img["sections"]:
        check(not s["chars"] & SCN_MEM_WRITE, "section %s is writable" % s["name"])
    for i, (rva, size) in enumerate(img["dirs"]):
        if size and i != 5:
            failures.append("data directory '%s' is in use" % DIRECTORY_NAMES[i])
    if img["dirs"][5][1]:
        kinds = relocation_kinds(data, img) - {REL_BASED_ABSOLUTE}
        check(kinds <= {REL_BASED_HIGHLOW}, "relocation kinds %s other than HIGHLOW" % sorted(kinds))
    if args.map and args.entry:
        entry = entry_from_map(args.map, args.entry)
        check(entry is not None, "symbol %s not in the map" % args.entry)
        if entry is not None:
            check(entry - img["image_base"] == img["entry"],
                  "entry RVA 0x%X is not %s (0x%X)" % (img["entry"], args.entry, entry - img["image_base"]))

    text = sum(s["vsize"] for s in img["sections"] if s["chars"] & SCN_CNT_CODE)
    rodata = sum(s["vsize"] for s in img["sections"] if not s["chars"] & SCN_CNT_CODE and s["name"] != ".reloc")
    print("sections: " + ", ".join("%s %d" % (s["name"], s["vsize"]) for s in img["sections"]))
    print("flash: .text %d + read-only data %d = %d bytes" % (text, rodata, text + rodata))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
