#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks the release archive of the binary-module package, unpacked as a firmware integrator would.

The archive must unpack into one directory holding exactly the package's files, each with the fixed
date that keeps the archive reproducible. The INF must describe a PEIM of the release's version whose
IA32 binaries are exactly one PE32 image (the one built here, byte for byte) and one PEI dependency
expression, that expression being TRUE. The published SHA-256 must be the image's and the map the one
linked with it. The integration guide must quote the INF's FILE_GUID and path, give its FDF rule the
INF's file kinds, and write beside each name the GUID the module uses for it.
"""
import argparse
import hashlib
import os
import re
import sys
import tempfile
import zipfile

DEPEX_TRUE, DEPEX_END = 0x06, 0x08
TOP = "PlatformTuningPei"
INF, IMAGE, MAP, GUIDE = TOP + ".inf", TOP + ".efi", TOP + ".map", "INTEGRATION.md"
SHA256 = IMAGE + ".sha256"
FILES = {INF, IMAGE, TOP + ".depex", MAP, GUIDE, SHA256}
FIXED_DATE = (1980, 1, 1, 0, 0, 0)
# The guide's names for GUIDs of pi/guids.h that it does not call by those names.
GUIDE_NAMES = {'"Setup"': "SETUP_VARIABLE", '"CpuSetup"': "CPU_SETUP_VARIABLE",
               '"PREBOOT CLOCK DATA"': "PREBOOT_CLOCK_DATA_VARIABLE", "token space": "PLATFORM_PCD_TOKEN_SPACE",
               "HOB": "ENTRY_MARKER_HOB"}
GUID = re.compile(r"\b[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\b")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_members(infos, failures):
    """The archive's entries: the package directory and its files, each once, nothing else, each at the
    fixed date. False when an entry lies outside the package or comes twice, so that nothing is
    extracted."""
    names = [i.filename for i in infos]
    allowed = {TOP + "/"} | {TOP + "/" + f for f in FILES}
    strays = sorted(n for n in names if n not in allowed)
    if strays:
        failures.append("the archive holds %s, outside the package" % ", ".join(strays))
        return False
    twice = sorted({n for n in names if names.count(n) > 1})
    if twice:
        failures.append("the archive holds %s more than once" % ", ".join(twice))
        return False
    for name in sorted(FILES - {n[len(TOP) + 1:] for n in names}):
        failures.append("the archive holds no %s/%s" % (TOP, name))
    for i in infos:
        if i.date_time != FIXED_DATE:
            failures.append("%s is dated %s, not 1980-01-01: the archive is not reproducible"
                            % (i.filename, i.date_time))
    return True


def unpack(archive, into, version, failures):
    """Extracts the archive into `into`; the package directory, or None when it cannot be used."""
    expected = "%s-%s.zip" % (TOP, version)
    if os.path.basename(archive) != expected:
        failures.append("the archive is %s, not %s" % (os.path.basename(archive), expected))
    with zipfile.ZipFile(archive) as z:
        if not check_members(z.infolist(), failures):
            return None
        z.extractall(into)
    return os.path.join(into, TOP)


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


def check_defines(defines, version, failures):
    expected = {"MODULE_TYPE": "PEIM", "BASE_NAME": TOP, "VERSION_STRING": version}
    for key, value in expected.items():
        if defines.get(key) != value:
            failures.append("%s is %s, not %s" % (key, defines.get(key), value))
    if "INF_VERSION" not in defines:
        failures.append("[Defines] has no INF_VERSION")
    if not GUID.fullmatch(defines.get("FILE_GUID", "")):
        failures.append("FILE_GUID %s is no GUID" % defines.get("FILE_GUID"))


def check_binaries(package, binaries, image, failures):
    kinds = sorted(b[0] for b in binaries)
    if kinds != ["PE32", "PEI_DEPEX"]:
        failures.append("IA32 binaries are %s, not one PE32 and one PEI_DEPEX" % kinds)
    for b in binaries:
        path = os.path.join(package, b[1]) if len(b) > 1 else ""
        if not os.path.isfile(path):
            named = b[1] if len(b) > 1 else "no file"
            failures.append("%s names %s, which the package does not hold" % (b[0], named))
        elif b[0] == "PE32" and read(path) != read(image):
            failures.append("the package's %s is not the image built here" % b[1])
        elif b[0] == "PEI_DEPEX" and read(path) != bytes([DEPEX_TRUE, DEPEX_END]):
            failures.append("the dependency expression in %s is not TRUE END" % b[1])


def check_digest(package, image, image_map, failures):
    path = os.path.join(package, SHA256)
    if os.path.isfile(path):
        published = read(path).decode("ascii", "replace").split()
        digest = hashlib.sha256(read(image)).hexdigest()
        if published != [digest, IMAGE]:
            failures.append("%s says %s, not '%s  %s'" % (SHA256, " ".join(published), digest, IMAGE))
    path = os.path.join(package, MAP)
    if os.path.isfile(path) and read(path) != read(image_map):
        failures.append("the package's %s is not the map of the image built here" % MAP)


def module_guids(header):
    """{name: GUID text} of pi/guids.h, the names without their _GUID ending."""
    pattern = re.compile(r"\b(\w+)_GUID\s*=\s*GuidFromText\s*\(\s*\"([^\"]+)\"")
    return {name: text.upper() for name, text in pattern.findall(open(header, encoding="utf-8").read())}


def check_guide_guids(text, file_guid, guids, failures):
    """Every GUID the guide quotes must be the one the module uses for the name nearest before it: in a
    table row, the row's name; in prose, the last name of the paragraph before the GUID."""
    named = dict(guids)
    for alias, name in GUIDE_NAMES.items():
        if name in guids:
            named[alias] = guids[name]
        else:
            failures.append("pi/guids.h has no %s_GUID, which the guide calls %s" % (name, alias))
    named["FILE_GUID"] = file_guid.upper()
    names = re.compile(r"(?<!\w)(%s)(?!\w)" % "|".join(re.escape(n) for n in sorted(named, key=len, reverse=True)))
    if file_guid.upper() not in text.upper():
        failures.append("the guide does not quote the FILE_GUID %s" % file_guid)
    for m in GUID.finditer(text):
        line = text.rfind("\n", 0, m.start()) + 1
        start = line if text.startswith("|", line) else text.rfind("\n\n", 0, m.start()) + 1
        before = names.findall(text, start, m.start())
        if not before:
            failures.append("the guide quotes %s after no name the module gives a GUID" % m.group())
        elif m.group().upper() != named[before[-1]]:
            failures.append("the guide gives %s as %s, the module as %s" % (before[-1], m.group(), named[before[-1]]))


def check_guide_build_lines(text, binaries, failures):
    """The DSC and FDF lines must name the INF where the archive puts it, and the FDF rule must pick
    each of the INF's binaries by its file name's ending."""
    for path in re.findall(r"\S+/\S+\.inf\b", text):
        if not path.endswith("%s/%s" % (TOP, INF)):
            failures.append("the guide names %s, not the INF at %s/%s" % (path, TOP, INF))
    for b in binaries:
        ending = os.path.splitext(b[1])[1] if len(b) > 1 else ""
        if not re.search(r"^\s*%s\s.*\|%s\s*$" % (b[0], re.escape(ending)), text, re.M):
            failures.append("the guide's FDF rule has no %s line for |%s" % (b[0], ending))


def check_package(package, args, failures):
    inf = os.path.join(package, INF)
    s = sections(inf)
    defines = dict(tuple(p.strip() for p in l.split("=", 1)) for l in s.get("Defines", []) if "=" in l)
    binaries = [tuple(f.strip() for f in l.split("|")) for l in s.get("Binaries.IA32", [])]
    check_defines(defines, args.version, failures)
    check_binaries(package, binaries, args.image, failures)
    check_digest(package, args.image, args.map, failures)
    guide = open(os.path.join(package, GUIDE), encoding="utf-8").read()
    check_guide_guids(guide, defines.get("FILE_GUID", ""), module_guids(args.guids), failures)
    check_guide_build_lines(guide, binaries, failures)
    print("package: %s %s, %s" % (defines.get("BASE_NAME"), defines.get("VERSION_STRING"),
                                  ", ".join("%s %s" % b[:2] for b in binaries)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("archive", help="the release archive, PlatformTuningPei-<version>.zip")
    ap.add_argument("--image", required=True, help="the image the package must carry")
    ap.add_argument("--map", required=True, help="the linker map of that image")
    ap.add_argument("--version", required=True, help="the release version")
    ap.add_argument("--guids", required=True, help="pi/guids.h, the GUIDs the module uses")
    args = ap.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        package = unpack(args.archive, scratch, args.version, failures)
        if package is not None and os.path.isfile(os.path.join(package, INF)) \
                and os.path.isfile(os.path.join(package, GUIDE)):
            check_package(package, args, failures)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
