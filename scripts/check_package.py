#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks the release archive of the firmware package, unpacked as a firmware integrator would.

The archive must unpack into PlatformTuningPkg/ holding exactly the package's files, each with the
fixed date that keeps the archive reproducible: the DEC, the module's INFs (one per image), its
dependency expression and the images and maps the INFs' [Binaries] name, the guide, the licence and
SHA256SUMS.
- Each INF must describe a PEIM of the release's version with every section a platform build needs
  ([Packages], [Binaries.IA32], [Ppis], [Guids], [PcdEx]), all of them with the same FILE_GUID; each
  must name exactly one image (a platform build takes every PE32 row of an INF into the module's file,
  whatever its target column), the one built here for its target, byte for byte, with its map and the
  dependency expression TRUE; every GUID the module uses must be named.
- The DEC must declare each of the module's own GUIDs with the GUID the module is compiled with, and
  the PCDs the entry point writes, with their tokens, as Boolean DynamicEx PCDs.
- The licence must be the repository's; SHA256SUMS must hold every other file's digest.
- The guide must quote the INFs' paths and give its build lines in blocks a platform build can take,
  choosing the RELEASE image's INF for RELEASE and the DEBUG image's for every other target,
  write beside each name the GUID the module uses for it, and give in its tables the values of the
  module's declarations (ptp_declarations), of the stack report and of `ptsim explore`.
"""
import argparse
import functools
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

DEPEX_TRUE, DEPEX_END = 0x06, 0x08
TOP = "PlatformTuningPkg"
MODULE = "PlatformTuningPei"
DEC = TOP + ".dec"
INF = MODULE + "/" + MODULE + ".inf"        # the RELEASE image's (or the one image's for every target)
DEPEX = MODULE + "/" + MODULE + ".depex"
GUIDE, LICENSE, SUMS = "INTEGRATION.md", "LICENSE", "SHA256SUMS"
FIXED_FILES = {DEC, DEPEX, GUIDE, LICENSE, SUMS}
INF_SECTIONS = ("Defines", "Packages", "Binaries.IA32", "Ppis", "Guids", "PcdEx")
INF_PACKAGES = {"MdePkg/MdePkg.dec", TOP + "/" + DEC}
FIXED_DATE = (1980, 1, 1, 0, 0, 0)
ANY_TARGET = "*"
# The DEC's names for the platform's own GUIDs (module/platform/guids.h names without _GUID).
DEC_GUIDS = {"gPlatformTuningPkgTokenSpaceGuid": "PLATFORM_PCD_TOKEN_SPACE",
             "gPlatformTuningSetupVariableGuid": "SETUP_VARIABLE",
             "gPlatformTuningCpuSetupVariableGuid": "CPU_SETUP_VARIABLE",
             "gPlatformTuningPrebootClockDataVariableGuid": "PREBOOT_CLOCK_DATA_VARIABLE",
             "gPlatformTuningEntryMarkerHobGuid": "ENTRY_MARKER_HOB",
             "gPlatformTuningCoreThreadBlockGuid": "CORE_THREAD_BLOCK"}
DEC_PPIS = {"gTuningServicePpiGuid": "TUNING_SERVICE_PPI", "gTuningControlPpiGuid": "TUNING_CONTROL_PPI",
            "gTuningReadyPpiGuid": "TUNING_READY_PPI", "gPolicyTablePpiGuid": "POLICY_TABLE_PPI",
            "gGateSignalPpiGuid": "GATE_SIGNAL_PPI", "gExtraTriggerPpiGuid": "EXTRA_TRIGGER_PPI",
            "gWatchedPpiGuid": "WATCHED_PPI"}
# Standard PPIs, which MdePkg declares.
STANDARD_PPIS = {"gEfiPeiReadOnlyVariable2PpiGuid": "EFI_PEI_READ_ONLY_VARIABLE2_PPI",
                 "gEfiPeiPcdPpiGuid": "EFI_PEI_PCD_PPI", "gEfiPeiReset2PpiGuid": "EFI_PEI_RESET2_PPI"}
# GUIDs of the headers the module names nowhere in its INF, and why.
NOT_IN_INF = {"EFI_PEI_MEMORY_DISCOVERED_PPI": "the simulator's and the harness's, not the module's"}
TOKEN_SPACE = "gPlatformTuningPkgTokenSpaceGuid"
# The guide's names for GUIDs of the headers that it does not call by those names.
GUIDE_NAMES = {'"Setup"': "SETUP_VARIABLE", '"CpuSetup"': "CPU_SETUP_VARIABLE",
               '"PREBOOT CLOCK DATA"': "PREBOOT_CLOCK_DATA_VARIABLE", "token space": "PLATFORM_PCD_TOKEN_SPACE",
               "HOB": "ENTRY_MARKER_HOB"}
GUID = re.compile(r"\b[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\b")
BRACE_GUID = re.compile(r"\{\s*0x([0-9a-fA-F]+)\s*,\s*0x([0-9a-fA-F]+)\s*,\s*0x([0-9a-fA-F]+)\s*,\s*\{([^}]*)\}\s*\}")
TE_HEADER_SIZE = 40
STACK_MARGIN, STACK_ROUND = 1.5, 4096


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---- The archive ----------------------------------------------------------------------------------


def parents(names):
    return {"/".join(n.split("/")[:i]) + "/" for n in names for i in range(1, n.count("/") + 1)}


def check_members(infos, files, failures):
    """The archive's entries: the package directory, its subdirectories and its files, each once,
    nothing else, each at the fixed date. False when an entry lies outside the package or comes twice,
    so that nothing is extracted."""
    names = [i.filename for i in infos]
    allowed = {TOP + "/"} | {TOP + "/" + f for f in files} | {TOP + "/" + d for d in parents(files)}
    strays = sorted(n for n in names if n not in allowed)
    if strays:
        failures.append("the archive holds %s, outside the package" % ", ".join(strays))
        return False
    twice = sorted({n for n in names if names.count(n) > 1})
    if twice:
        failures.append("the archive holds %s more than once" % ", ".join(twice))
        return False
    for name in sorted(set(files) - {n[len(TOP) + 1:] for n in names}):
        failures.append("the archive holds no %s/%s" % (TOP, name))
    for i in infos:
        if i.date_time != FIXED_DATE:
            failures.append("%s is dated %s, not 1980-01-01: the archive is not reproducible"
                            % (i.filename, i.date_time))
    return True


def sections_of(text):
    """{section name: [entry lines]} of an INF or DEC, comments and blank lines dropped."""
    out, current = {}, None
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1].strip()
            out.setdefault(current, [])
        elif current is not None:
            out[current].append(line)
    return out


def sections(path):
    with open(path, encoding="utf-8") as f:
        return sections_of(f.read())


def binaries_of(inf_sections):
    return [tuple(f.strip() for f in line.split("|")) for line in inf_sections.get("Binaries.IA32", [])]


def inf_name(target):
    """The package path of the INF of a target's image: the RELEASE image's (or the one image's for
    every target) PlatformTuningPei.inf, another target's with the target's name after the module's."""
    return MODULE + "/" + MODULE + ("" if target in (ANY_TARGET, "RELEASE") else target.capitalize()) + ".inf"


def package_files(infs):
    """The files of the package: the fixed ones, the INFs ({path: text}) and those their [Binaries] name."""
    named = {MODULE + "/" + b[1] for text in infs.values() for b in binaries_of(sections_of(text)) if len(b) > 1}
    return FIXED_FILES | set(infs) | named


def read_infs(package, targets):
    """{path: text} of the INFs of the targets' images in an unpacked package; a missing one as empty."""
    out = {}
    for target in targets:
        path = os.path.join(package, inf_name(target))
        out[inf_name(target)] = read(path).decode("utf-8") if os.path.isfile(path) else ""
    return out


def unpack(archive, into, version, targets, failures):
    """Extracts the archive into `into`; the package directory, or None when it cannot be used."""
    expected = "%s-%s.zip" % (TOP, version)
    if os.path.basename(archive) != expected:
        failures.append("the archive is %s, not %s" % (os.path.basename(archive), expected))
    with zipfile.ZipFile(archive) as z:
        infs = {}
        for target in targets:
            try:
                infs[inf_name(target)] = z.read(TOP + "/" + inf_name(target)).decode("utf-8")
            except KeyError:
                infs[inf_name(target)] = ""
        if not check_members(z.infolist(), package_files(infs), failures):
            return None
        z.extractall(into)
    return os.path.join(into, TOP)


# ---- The INF ----------------------------------------------------------------------------------------


def defines(s):
    return dict(tuple(p.strip() for p in line.split("=", 1)) for line in s.get("Defines", []) if "=" in line)


def check_inf_defines(d, version, failures):
    expected = {"MODULE_TYPE": "PEIM", "BASE_NAME": MODULE, "VERSION_STRING": version}
    for key, value in expected.items():
        if d.get(key) != value:
            failures.append("%s is %s, not %s" % (key, d.get(key), value))
    if "INF_VERSION" not in d:
        failures.append("[Defines] has no INF_VERSION")
    if not GUID.fullmatch(d.get("FILE_GUID", "")):
        failures.append("FILE_GUID %s is no GUID" % d.get("FILE_GUID"))


def check_inf_sections(s, failures):
    for name in INF_SECTIONS:
        if not s.get(name):
            failures.append("the INF has no [%s] section, or an empty one" % name)
    packages = set(s.get("Packages", []))
    for missing in sorted(INF_PACKAGES - packages):
        failures.append("the INF's [Packages] does not list %s" % missing)


def check_binaries(package, inf, binaries, target, image, failures):
    """The INF of one target's image: exactly one PE32 row, its image, and one map (DISPOSABLE), that
    image's map, each the file built here; one PEI_DEPEX. Every row for every target (*): a platform
    build takes every PE32 row whatever its target column says, so a second image would go into the
    module's file beside the first."""
    def rows(kind):
        return [b for b in binaries if b[0] == kind]
    for b in binaries:
        if b[0] not in ("PE32", "PEI_DEPEX", "DISPOSABLE") or len(b) != 3:
            failures.append("%s's [Binaries.IA32] has the row %s, not KIND|FILE|TARGET of PE32, PEI_DEPEX or DISPOSABLE"
                            % (inf, "|".join(b)))
        elif b[2] != ANY_TARGET:
            failures.append("%s's [Binaries.IA32] has the row %s, not for every target (*): the DSC and FDF "
                            "choose the INF by target" % (inf, "|".join(b)))
    for kind, index in (("PE32", 0), ("DISPOSABLE", 1)):
        if len(rows(kind)) != 1:
            failures.append("%s's [Binaries.IA32] has %d %s rows, not one: a platform build takes each of them "
                            "into the module's file" % (inf, len(rows(kind)), kind))
        for b in rows(kind):
            path = os.path.join(package, MODULE, b[1]) if len(b) > 1 else ""
            if not os.path.isfile(path):
                failures.append("%s names %s, which the package does not hold"
                                % (kind, b[1] if len(b) > 1 else "no file"))
            elif read(path) != read(image[index]):
                failures.append("the package's %s in %s is not the %s built here for %s" % (b[1], inf,
                                "image" if index == 0 else "map of the image", target))
    depex = rows("PEI_DEPEX")
    if len(depex) != 1:
        failures.append("%s's [Binaries.IA32] has not one PEI_DEPEX row" % inf)
    for b in depex:
        path = os.path.join(package, MODULE, b[1]) if len(b) > 1 else ""
        if not os.path.isfile(path):
            failures.append("PEI_DEPEX names %s, which the package does not hold" % (b[1] if len(b) > 1 else "no file"))
        elif read(path) != bytes([DEPEX_TRUE, DEPEX_END]):
            failures.append("the dependency expression in %s is not TRUE END" % b[1])


def names_of(lines):
    return [line.split()[0] for line in lines if line.split()]


def check_inf_names(s, dec, guids, failures):
    """[Ppis] and [Guids] name every GUID the module uses, each declared by the DEC or a standard
    package; [PcdEx] names exactly the DEC's PCDs."""
    known = dict(STANDARD_PPIS)
    known.update({n: g for n, g in DEC_PPIS.items() if n in dec["ppis"]})
    known.update({n: g for n, g in DEC_GUIDS.items() if n in dec["guids"]})
    named = set()
    for section in ("Ppis", "Guids"):
        for name in names_of(s.get(section, [])):
            if name not in known:
                failures.append("the INF's [%s] names %s, which neither the DEC nor MdePkg declares" % (section, name))
            else:
                named.add(known[name])
    named.add("PLATFORM_PCD_TOKEN_SPACE")   # named by every [PcdEx] entry
    for missing in sorted(set(guids) - named - set(NOT_IN_INF)):
        failures.append("the INF names no GUID for %s, which the module uses" % missing)
    pcds = sorted(names_of(s.get("PcdEx", [])))
    declared = sorted("%s.%s" % (TOKEN_SPACE, p["name"]) for p in dec["pcds"])
    if pcds != declared:
        failures.append("the INF's [PcdEx] names %s, the DEC declares %s" % (pcds, declared))


# ---- The DEC ----------------------------------------------------------------------------------------


def brace_text(value):
    m = BRACE_GUID.search(value)
    if m is None:
        return None
    tail = [int(x, 16) for x in re.findall(r"0x([0-9a-fA-F]+)", m.group(4))]
    if len(tail) != 8:
        return None
    return "%08X-%04X-%04X-%02X%02X-%s" % (int(m.group(1), 16), int(m.group(2), 16), int(m.group(3), 16),
                                           tail[0], tail[1], "".join("%02X" % b for b in tail[2:]))


def parse_dec(text):
    s = sections_of(text)

    def entries(section):
        return {k.strip(): v.strip() for k, v in (line.split("=", 1) for line in s.get(section, []) if "=" in line)}
    pcds = []
    for line in s.get("PcdsDynamicEx", []):
        fields = [f.strip() for f in line.split("|")]
        space, _, name = fields[0].partition(".")
        pcds.append({"space": space, "name": name, "default": fields[1] if len(fields) > 1 else None,
                     "type": fields[2] if len(fields) > 2 else None,
                     "token": (int(fields[3], 0) if len(fields) > 3 and re.fullmatch(r"0x[0-9a-fA-F]+|\d+", fields[3])
                               else None)})
    return {"sections": s, "defines": defines(s), "guids": entries("Guids"), "ppis": entries("Ppis"), "pcds": pcds}


def check_dec(dec, version, guids, decl, failures):
    d = dec["defines"]
    if d.get("PACKAGE_NAME") != TOP:
        failures.append("the DEC's PACKAGE_NAME is %s, not %s" % (d.get("PACKAGE_NAME"), TOP))
    if d.get("PACKAGE_VERSION") != version:
        failures.append("the DEC's PACKAGE_VERSION is %s, not %s" % (d.get("PACKAGE_VERSION"), version))
    if "DEC_SPECIFICATION" not in d or not GUID.fullmatch(d.get("PACKAGE_GUID", "")):
        failures.append("the DEC's [Defines] lacks DEC_SPECIFICATION or a PACKAGE_GUID")
    for section, table in (("guids", DEC_GUIDS), ("ppis", DEC_PPIS)):
        declared = dec[section]
        for name in sorted(set(declared) - set(table)):
            failures.append("the DEC declares %s, which is no GUID of the module" % name)
        for name, module_name in sorted(table.items()):
            if name not in declared:
                failures.append("the DEC does not declare %s (%s)" % (name, module_name))
            elif brace_text(declared[name]) != guids.get(module_name):
                failures.append("the DEC gives %s as %s, the module %s as %s"
                                % (name, brace_text(declared[name]) or declared[name], module_name,
                                   guids.get(module_name)))
    tokens = sorted(int(k[len("Pcd."):], 16) for k in decl if re.fullmatch(r"Pcd\.0x[0-9A-F]+", k))
    if sorted(p["token"] or -1 for p in dec["pcds"]) != tokens:
        failures.append("the DEC declares PCD tokens %s, the module writes %s"
                        % ([p["token"] for p in dec["pcds"]], ["0x%X" % t for t in tokens]))
    for p in dec["pcds"]:
        if p["space"] != TOKEN_SPACE or p["type"] != "BOOLEAN" or p["default"] not in ("TRUE", "FALSE"):
            failures.append("the DEC declares %s.%s as %s %s, not a BOOLEAN of %s with a default"
                            % (p["space"], p["name"], p["type"], p["default"], TOKEN_SPACE))
    cold = [p["name"] for p in dec["pcds"] if p["token"] == decl.get("Pcd.SmtColdReset", [None])[0]]
    if cold != ["PcdSmtColdReset"]:
        failures.append("the DEC names the module's cold-reset PCD %s, not PcdSmtColdReset" % cold)


def check_license(package, license_path, failures):
    path = os.path.join(package, LICENSE)
    if os.path.isfile(path) and read(path) != read(license_path):
        failures.append("the package's LICENSE is not the repository's")


def check_sums(package, files, failures):
    path = os.path.join(package, SUMS)
    if not os.path.isfile(path):
        return
    listed = {}
    for line in read(path).decode("ascii", "replace").splitlines():
        digest, _, name = line.partition("  ")
        listed[name] = digest
    expected = sorted(f for f in files if f != SUMS)
    if sorted(listed) != expected:
        failures.append("%s lists %s, not %s" % (SUMS, sorted(listed), expected))
    for name in expected:
        full = os.path.join(package, name)
        if name in listed and os.path.isfile(full) and listed[name] != hashlib.sha256(read(full)).hexdigest():
            failures.append("%s gives the wrong SHA-256 for %s" % (SUMS, name))


# ---- The guide ----------------------------------------------------------------------------------------


def module_guids(headers):
    """{name: GUID text} of the GUID headers (the standard's and the platform's own), the names without
    their _GUID ending."""
    pattern = re.compile(r"\b(\w+)_GUID\s*=\s*GuidFromText\s*\(\s*\"([^\"]+)\"")
    guids = {}
    for header in headers:
        guids.update({name: text.upper() for name, text in pattern.findall(open(header, encoding="utf-8").read())})
    return guids


def check_guide_guids(text, file_guid, guids, failures):
    """Every GUID the guide quotes must be the one the module uses for the name nearest before it: in a
    table row, the row's name; in prose, the last name of the paragraph before the GUID."""
    named = dict(guids)
    for alias, name in list(GUIDE_NAMES.items()) + list(DEC_GUIDS.items()) + list(DEC_PPIS.items()):
        if name in guids:
            named[alias] = guids[name]
        else:
            failures.append("the GUID headers have no %s_GUID, which the guide calls %s" % (name, alias))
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


def code_blocks(text):
    """[(tag, [lines])] of the guide's fenced code blocks."""
    return [(tag, body.rstrip("\n").split("\n"))
            for tag, body in re.findall(r"^```(\w*)\n(.*?)^```", text, re.M | re.S)]


# The build targets a platform builds, and the image each takes when the package has none of its own:
# NOOPT, the target without optimisation for debugging, takes the DEBUG image.
PLATFORM_TARGETS = ("RELEASE", "DEBUG", "NOOPT")
FALLBACK_IMAGE = {"NOOPT": "DEBUG"}


def image_for(target, images):
    """The target of the image (the key of images) a platform build for `target` must take."""
    if target in images:
        return target
    if ANY_TARGET in images:
        return ANY_TARGET
    return FALLBACK_IMAGE.get(target)


def in_effect(lines, target):
    """The lines of a DSC or FDF block a build for `target` takes: `!if $(TARGET) == X` (or !=),
    `!else` and `!endif` evaluated, nested; the directives themselves dropped."""
    out, stack = [], []
    for line in lines:
        s = line.strip()
        m = re.fullmatch(r"!if\s+\$\(TARGET\)\s*(==|!=)\s*\"?(\w+)\"?", s)
        if m:
            stack.append((m.group(2) == target) == (m.group(1) == "=="))
        elif s == "!else" and stack:
            stack[-1] = not stack[-1]
        elif s == "!endif" and stack:
            stack.pop()
        elif all(stack):
            out.append(line)
    return out


def check_guide_build_lines(text, infs, binaries, images, dec, failures):
    """The build lines a platform build takes: for each build target, a dsc block adding to
    [Components] the INF of that target's image and no other INF of the module, an fdf block adding it
    to a volume with the binary rule, and nothing else of the module; the rule picking each of the INF's
    image and dependency expression by its file name's ending; every INF path one of the INFs' places
    in the package; every PCD line a PCD the DEC declares."""
    paths = {"%s/%s" % (TOP, inf) for inf in infs}
    # In the workspace, or (the file table) in the package.
    for path in re.findall(r"[^\s`|]+/[^\s`|]+\.inf\b", text):
        if path not in paths | set(infs):
            failures.append("the guide names %s, not an INF at %s" % (path, " or ".join(sorted(paths))))
    blocks = code_blocks(text)
    dsc = [lines for tag, lines in blocks if tag == "dsc"]
    fdf = [lines for tag, lines in blocks if tag == "fdf"]
    for target in PLATFORM_TARGETS:
        chosen = image_for(target, images)
        if chosen is None:
            continue
        inf_path = "%s/%s" % (TOP, inf_name(chosen))
        components = [x.strip() for block in dsc if block[0].strip() == "[Components]"
                      for x in in_effect(block[1:], target)]
        module = [x for x in components if x in paths]
        if module != [inf_path]:
            failures.append("the guide has no dsc block adding %s alone to [Components] for %s (it adds %s)"
                            % (inf_path, target, ", ".join(module) or "none"))
        volumes = [x.strip() for block in fdf if block[0].strip().startswith("[FV.")
                   for x in in_effect(block[1:], target)]
        module = [x for x in volumes if any(x.endswith(" " + p) for p in paths)]
        if len(module) != 1 or not re.fullmatch(r"INF\s+RuleOverride\s*=\s*BINARY\s+" + re.escape(inf_path), module[0]):
            failures.append("the guide has no fdf block adding %s alone to a volume with RuleOverride = BINARY for %s"
                            " (it adds %s)" % (inf_path, target, ", ".join(module) or "none"))
    rules = [block for block in fdf if block[0].strip() == "[Rule.Common.PEIM.BINARY]"]
    if not rules:
        failures.append("the guide has no fdf block with [Rule.Common.PEIM.BINARY]")
    rule = "\n".join(rules[0]) if rules else ""
    for kind in ("PE32", "PEI_DEPEX"):
        b = next((b for b in binaries if b[0] == kind and len(b) > 1), None)
        ending = os.path.splitext(b[1])[1] if b else ""
        if not re.search(r"^\s*%s\s.*\|%s\s*$" % (kind, re.escape(ending)), rule, re.M):
            failures.append("the guide's FDF rule has no %s line for |%s" % (kind, ending))
    declared = {"%s.%s" % (p["space"], p["name"]) for p in dec["pcds"]}
    for pcd in re.findall(r"^\s*(\w+\.Pcd\w+)\|", text, re.M):
        if pcd not in declared:
            failures.append("the guide sets %s, which the DEC does not declare" % pcd)


def number(text):
    """A table cell's value: a number, a bit or bit range (as [low, width]), TRUE or FALSE."""
    t = text.strip().strip("`")
    m = re.fullmatch(r"bits? (\d+)(?:-(\d+))?", t)
    if m:
        low = int(m.group(1))
        return [low, (int(m.group(2)) if m.group(2) else low) - low + 1]
    if t in ("TRUE", "FALSE"):
        return [1 if t == "TRUE" else 0]
    if re.fullmatch(r"0x[0-9A-Fa-f]+|\d+", t):
        return [int(t, 0)]
    return None


def tables_after(text, at, count):
    """The `count` tables after offset `at`: each a list of rows, each a list of cells (header and
    separator dropped)."""
    tables, lines = [], text[at:].split("\n")
    i = 0
    while len(tables) < count and i < len(lines):
        if lines[i].startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append([c.strip() for c in lines[i].strip().strip("|").split("|")])
                i += 1
            tables.append(rows[2:])
        i += 1
    return tables


def check_guide_values(text, decl, dec, failures):
    """Every table under a `<!-- declarations: PREFIX ... -->` mark: one table per prefix, each row
    naming a declaration (PREFIX.<first cell>) with its value in the second cell, every declaration
    of the prefix in a row; a declaration with values (PREFIX.<name>.values) has exactly those
    values in backticks in the third cell. The PCD table gives token, name, DEC default and the value
    written at entry."""
    marks = list(re.finditer(r"<!-- declarations: ([\w ]+?) -->", text))
    if not marks:
        failures.append("the guide has no declarations table")
    for mark in marks:
        prefixes = mark.group(1).split()
        for prefix, rows in zip(prefixes, tables_after(text, mark.end(), len(prefixes))):
            if prefix == "Pcd":
                check_pcd_rows(rows, decl, dec, failures)
                continue
            seen = set()
            for row in rows:
                key = "%s.%s" % (prefix, row[0].strip("`"))
                seen.add(key)
                if key not in decl:
                    failures.append("the guide's %s table has a row %s, which the module does not declare"
                                    % (prefix, row[0]))
                    continue
                value = number(row[1]) if len(row) > 1 else None
                expected = decl[key][:len(value)] if value and len(value) == 1 else decl[key]
                if value != expected:
                    failures.append("the guide gives %s as %s, the module declares %s"
                                    % (key, row[1] if len(row) > 1 else "nothing",
                                       ", ".join("0x%X" % v for v in decl[key])))
                if key + ".values" in decl:
                    quoted = sorted({v for c in re.findall(r"`([^`]+)`", row[2] if len(row) > 2 else "")
                                     for v in [number(c)] if v and len(v) == 1 for v in v})
                    if quoted != sorted(set(decl[key + ".values"])):
                        failures.append("the guide gives the values of %s as %s, the module acts on %s"
                                        % (key, ["0x%X" % v for v in quoted],
                                           ["0x%X" % v for v in sorted(set(decl[key + ".values"]))]))
            for key in sorted(k for k in decl if k.startswith(prefix + ".") and not k.endswith(".values")):
                if key not in seen:
                    failures.append("the guide's %s table has no row for %s" % (prefix, key))


def check_pcd_rows(rows, decl, dec, failures):
    by_token = {p["token"]: p for p in dec["pcds"]}
    tokens = set()
    for row in rows:
        token = number(row[0])
        tokens.add(token[0] if token else None)
        key = "Pcd.0x%X" % token[0] if token else None
        p = by_token.get(token[0]) if token else None
        if key not in decl or p is None:
            failures.append("the guide's PCD table has token %s, which the module does not write" % row[0])
            continue
        if len(row) < 4 or row[1].strip("`") != p["name"] or row[2] != p["default"] or number(row[3]) != decl[key]:
            failures.append("the guide gives PCD 0x%X as %s, the DEC as %s default %s, written %s at entry"
                            % (token[0], " | ".join(row[1:4]), p["name"], p["default"],
                               "TRUE" if decl[key][0] else "FALSE"))
    for key in sorted(k for k in decl if re.fullmatch(r"Pcd\.0x[0-9A-F]+", k)):
        if int(key[4:], 16) not in tokens:
            failures.append("the guide's PCD table has no row for token %s" % key[4:])


# The variable table's rows: each variable's size cell is its declared size.
VARIABLE_SIZES = {'"Setup"': "Setup.size", '"CpuSetup"': "CpuSetup.size",
                  '"PREBOOT CLOCK DATA"': "PREBOOT_CLOCK_DATA.size"}


def check_guide_variable_sizes(text, decl, failures):
    for name, key in VARIABLE_SIZES.items():
        row = re.search(r"^\| %s \|[^|]*\|([^|]*)\|" % re.escape(name), text, re.M)
        sizes = re.findall(r"0x[0-9A-Fa-f]+|\d+", row.group(1)) if row else []
        if [int(x, 0) for x in sizes] != decl[key]:
            failures.append("the guide gives the size of %s as %s, the module reads 0x%X bytes"
                            % (name, row.group(1).strip() if row else "nothing", decl[key][0]))


@functools.lru_cache(maxsize=None)
def explore_rows(ptsim, scenario):
    """(total orders, [(orders, coordinator, bring-ups, boots, converged, Word0)]) of `ptsim explore`; a
    row marked `!` (a fault, no convergence, the choices not in force) counts as any other."""
    out = subprocess.run([ptsim, "explore", scenario], capture_output=True, text=True, check=True).stdout
    total = int(re.search(r"^orders:\s+(\d+) distinct", out, re.M).group(1))
    rows = []
    for line in out.splitlines():
        m = re.match(r"^[ !]\s*(\d+)\s+(\S+)\s+(\S+)\s+(.+?)\s{2,}(yes|NO)\s+(0x[0-9A-F]+)\s+(?:yes|NO)\s*$", line)
        if m:
            rows.append(m.groups())
    return total, rows


def check_guide_explore(text, ptsim, root, failures):
    """The dispatch table under `<!-- explore: SCENARIO -->` is what ptsim explore finds for it, and the
    count of orders that never enforce the core counts (strap word 0 left at 0) is the rows' sum."""
    marks = list(re.finditer(r"<!-- explore: (\S+) -->", text))
    if not marks:
        failures.append("the guide has no dispatch table measured by ptsim explore")
    for mark in marks:
        total, found = explore_rows(ptsim, os.path.join(root, mark.group(1)))
        rows = tables_after(text, mark.end(), 1)
        given = [tuple(r[:6]) for r in (rows[0] if rows else [])]
        if given != found:
            failures.append("the guide's dispatch table for %s is %s, ptsim explore finds %s"
                            % (mark.group(1), given, found))
        never = [int(r[0]) for r in found if int(r[5], 16) == 0]
        said = re.search(r"\(([\d +]+) of (\d+)\)", text[mark.end():])
        if said is None or [int(x) for x in said.group(1).split("+")] != never or int(said.group(2)) != total:
            failures.append("the guide does not give the orders that never enforce the core counts as (%s of %d)"
                            % (" + ".join(map(str, never)), total))
        if "%d orders" % total not in text:
            failures.append("the guide does not say that ptsim explore boots %d orders" % total)


def stack_declarations(stack_report, objects, llvm):
    out = subprocess.run([sys.executable, stack_report, "--objects", objects, "--llvm", llvm],
                         capture_output=True, text=True, check=True).stdout
    worst = int(re.search(r"worst case: (\d+) bytes", out).group(1))
    recommended = -(-int(worst * STACK_MARGIN) // STACK_ROUND) * STACK_ROUND
    return {"Stack.static worst case": [worst], "Stack.recommended": [recommended]}


def check_guide_image(text, image, failures):
    """The image's alignment and the bytes TE saves, as the guide gives them."""
    data = read(image)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = struct.unpack_from("<H", data, pe + 20)[0]
    section, file_align = struct.unpack_from("<II", data, pe + 24 + 32)
    saved = pe + 4 + 20 + optional - TE_HEADER_SIZE
    if not re.search(r"sections aligned to %d bytes in file and memory" % section, text) or section != file_align:
        failures.append("the guide does not give the image's section alignment, %d in memory and %d in the file"
                        % (section, file_align))
    if "Align=%d" % section not in text:
        failures.append("the guide's TE line does not keep Align=%d, the image's section alignment" % section)
    if not re.search(r"\b%d bytes for this image" % saved, text):
        failures.append("the guide does not say TE saves %d bytes for this image" % saved)


def declarations(tool):
    out = subprocess.run([tool], capture_output=True, text=True, check=True).stdout
    return {name: [int(v, 16) for v in values.split(",")]
            for name, values in (line.split() for line in out.splitlines())}


def module_declarations(args):
    """The values the guide must give: the module's declarations and the stack report's figures."""
    decl = declarations(args.declarations)
    decl.update(stack_declarations(args.stack_report, args.objects, args.llvm))
    return decl


def check_package(package, files, args, decl, failures):
    guids = module_guids(args.guids)
    dec = parse_dec(read(os.path.join(package, DEC)).decode("utf-8"))
    check_dec(dec, args.version, guids, decl, failures)
    infs, shown = {}, []
    for target, image in sorted(args.images.items()):
        inf = inf_name(target)
        if not os.path.isfile(os.path.join(package, inf)):
            failures.append("the package holds no %s, the INF of the %s image" % (inf, target))
            continue
        s = sections(os.path.join(package, inf))
        infs[inf] = s
        d = defines(s)
        check_inf_defines(d, args.version, failures)
        check_inf_sections(s, failures)
        check_binaries(package, inf, binaries_of(s), target, image, failures)
        check_inf_names(s, dec, guids, failures)
        shown.append("%s: %s" % (os.path.basename(inf), ", ".join("|".join(b) for b in binaries_of(s))))
    file_guids = {inf: defines(s).get("FILE_GUID", "").upper() for inf, s in infs.items()}
    if len(set(file_guids.values())) > 1:
        failures.append("the INFs give the module different FILE_GUIDs: %s"
                        % ", ".join("%s %s" % (inf, g) for inf, g in sorted(file_guids.items())))
    first = infs.get(INF) or next(iter(infs.values()), {})
    d = defines(first)
    binaries = binaries_of(first)
    check_license(package, args.license, failures)
    check_sums(package, files, failures)
    guide = read(os.path.join(package, GUIDE)).decode("utf-8")
    check_guide_guids(guide, d.get("FILE_GUID", ""), guids, failures)
    check_guide_build_lines(guide, sorted(read_infs(package, args.images)), binaries, args.images, dec, failures)
    check_guide_values(guide, decl, dec, failures)
    check_guide_variable_sizes(guide, decl, failures)
    check_guide_explore(guide, args.ptsim, args.root, failures)
    check_guide_image(guide, args.images.get(ANY_TARGET, args.images.get("RELEASE", [None]))[0], failures)
    print("package: %s %s; %s" % (d.get("BASE_NAME"), d.get("VERSION_STRING"), "; ".join(shown)))


def arguments(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("archive", help="the release archive, PlatformTuningPkg-<version>.zip")
    ap.add_argument("--image", action="append", required=True, metavar="TARGET=IMAGE,MAP",
                    help="an image and its map the package must carry for build target TARGET (* for every target)")
    ap.add_argument("--version", required=True, help="the release version")
    ap.add_argument("--guids", required=True, nargs="+",
                    help="pi/guids.h and module/platform/guids.h, the GUIDs the module uses")
    ap.add_argument("--license", required=True, help="the repository's LICENSE")
    ap.add_argument("--declarations", required=True, help="ptp_declarations of the sim build")
    ap.add_argument("--ptsim", required=True, help="ptsim of the sim build")
    ap.add_argument("--stack-report", required=True, help="scripts/stack_report.py")
    ap.add_argument("--objects", required=True, help="the image's whole-module objects, for the stack report")
    ap.add_argument("--llvm", required=True, help="the LLVM tools' directory, for the stack report")
    ap.add_argument("--root", required=True, help="the repository, for the scenarios the guide names")
    args = ap.parse_args(argv)
    args.images = {}
    for row in args.image:
        target, _, paths = row.partition("=")
        image, _, image_map = paths.partition(",")
        args.images[target] = (image, image_map)
    return args


def main():
    args = arguments()
    for tool in (args.declarations, args.ptsim):
        if not os.access(tool, os.X_OK):
            print("FAIL: %s is missing: build the sim preset first (make sim)" % tool)
            return 1
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        package = unpack(args.archive, scratch, args.version, args.images, failures)
        if package is not None:
            files = package_files(read_infs(package, args.images))
            if all(os.path.isfile(os.path.join(package, f)) for f in (DEC, GUIDE)):
                check_package(package, files, args, module_declarations(args), failures)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
