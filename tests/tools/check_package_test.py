#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The package checker on packages and guides it must refuse: entries outside the package or twice,
a missing file, section or licence, a DEC or INF that does not match the module, a guide value that is
not the module's. Takes the check's own arguments (the archive built here and the tools it reads); each
case changes one thing in a copy of the unpacked package."""

import os
import re
import shutil
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.dont_write_bytecode = True  # nothing written beside the scripts
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import check_package as cp  # noqa: E402

ARGS = None
DECL = None
PACKAGE = None   # the built archive, unpacked once
GUIDS = cp.module_guids([os.path.join(ROOT, "pi", "guids.h"), os.path.join(ROOT, "module", "platform", "guids.h")])


def entries(*names):
    return [zipfile.ZipInfo(n, date_time=cp.FIXED_DATE) for n in names]


def inf_text():
    with open(os.path.join(PACKAGE, cp.INF), encoding="utf-8") as f:
        return f.read()


def infs(package=None):
    """{path: text} of the package's INFs, one per image."""
    return cp.read_infs(package or PACKAGE, ARGS.images)


def package_file(suffix):
    """The first of the module's files, as the INFs list them, whose name ends in suffix (an image,
    a map): one per image the package carries."""
    return next(f for f in sorted(cp.package_files(infs())) if f.endswith(suffix))


def members():
    files = cp.package_files(infs())
    return ([cp.TOP + "/"] + [cp.TOP + "/" + d for d in sorted(cp.parents(files))]
            + [cp.TOP + "/" + f for f in sorted(files)])


def check(change=None):
    """The checker's failures on a copy of the package with `change` applied (a function of the copy's
    directory)."""
    with tempfile.TemporaryDirectory() as scratch:
        package = os.path.join(scratch, cp.TOP)
        shutil.copytree(PACKAGE, package)
        if change:
            change(package)
        files = cp.package_files(infs(package))
        failures = []
        cp.check_package(package, files, ARGS, DECL, failures)
        return failures


def edit(name, old, new, count=1):
    """A change replacing `old` by `new` in the package's file `name`; the text must be there."""
    def change(package):
        path = os.path.join(package, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        assert old in text, (name, old)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, count))
    return change


def drop_line(name, pattern, first=False):
    """A change dropping the one line of `name` that matches `pattern` (with `first`, the first of them)."""
    def change(package):
        path = os.path.join(package, name)
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        matches = [i for i, l in enumerate(lines) if re.search(pattern, l)]
        assert matches and (first or len(matches) == 1), (name, pattern)
        kept = lines[:matches[0]] + lines[matches[0] + 1:]
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(kept))
    return change


def swap_names(name, a, b):
    """A change giving names a and b each other's lines in the package's file `name`."""
    def change(package):
        path = os.path.join(package, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        assert a in text and b in text, (name, a, b)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(a, "@").replace(b, a).replace("@", b))
    return change


def old_three_rows(package):
    """The INF as the fault shipped it: one INF naming the RELEASE, DEBUG and NOOPT images by target
    column, which a platform build takes all three of."""
    module = os.path.join(package, cp.MODULE)
    shutil.copytree(os.path.join(module, "DEBUG"), os.path.join(module, "NOOPT"))
    path = os.path.join(package, cp.INF)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    rows = "".join("  PE32|%s/PlatformTuningPei.efi|%s\n" % (t, t) for t in ("RELEASE", "DEBUG", "NOOPT"))
    rows += "  PEI_DEPEX|PlatformTuningPei.depex|*\n"
    rows += "".join("  DISPOSABLE|%s/PlatformTuningPei.map|%s\n" % (t, t) for t in ("RELEASE", "DEBUG", "NOOPT"))
    text, count = re.subn(r"(\[Binaries\.IA32\]\n)(?:  \S+\n)+", lambda m: m.group(1) + rows, text)
    assert count == 1
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def replace_file(name, data):
    def change(package):
        with open(os.path.join(package, name), "wb") as f:
            f.write(data)
    return change


class Members(unittest.TestCase):
    def test_the_package_as_built_passes(self):
        failures = []
        self.assertTrue(cp.check_members(entries(*members()), cp.package_files(infs()), failures))
        self.assertEqual([], failures)

    def test_archives_that_are_not_the_package(self):
        files = cp.package_files(infs())
        cases = [
            ("a directory whose name starts like the package's", members() + ["PlatformTuningPkg2/x.inf"],
             "outside the package"),
            ("a path out of the directory it unpacks into", members() + ["../../x"], "outside the package"),
            ("a file in the package the package does not have", members() + [cp.TOP + "/extra.txt"],
             "outside the package"),
            ("a file twice", members() + [cp.TOP + "/" + cp.INF], "more than once"),
        ]
        for why, names, said in cases:
            with self.subTest(why):
                failures = []
                self.assertFalse(cp.check_members(entries(*names), files, failures))
                self.assertEqual(1, len(failures), failures)
                self.assertIn(said, failures[0])

    def test_a_missing_file_is_named(self):
        files = cp.package_files(infs())
        for name in (cp.LICENSE, cp.DEC, cp.SUMS, package_file(".map")):
            with self.subTest(name):
                failures = []
                kept = [n for n in members() if n != cp.TOP + "/" + name]
                self.assertTrue(cp.check_members(entries(*kept), files, failures))
                self.assertEqual(["the archive holds no %s/%s" % (cp.TOP, name)], failures)


class Package(unittest.TestCase):
    def test_the_package_as_built_passes(self):
        self.assertEqual([], check())

    def test_packages_that_must_be_refused(self):
        inf, dec, guide = cp.INF, cp.DEC, cp.GUIDE
        debug = cp.inf_name("DEBUG")
        cases = [
            # One image per INF.
            ("the old INF naming three images by target", old_three_rows, "has 3 PE32 rows, not one"),
            ("the DEBUG image added to the RELEASE INF",
             edit(inf, "  PEI_DEPEX|", "  PE32|DEBUG/PlatformTuningPei.efi|*\n  PEI_DEPEX|"),
             "has 2 PE32 rows, not one"),
            ("a row for one target only",
             edit(debug, "PE32|DEBUG/PlatformTuningPei.efi|*", "PE32|DEBUG/PlatformTuningPei.efi|DEBUG"),
             "not for every target"),
            ("the DEBUG INF naming the RELEASE image", edit(debug, "PE32|DEBUG/", "PE32|RELEASE/"),
             "is not the image built here for DEBUG"),
            ("the DEBUG INF without [PcdEx]", drop_line(debug, r"^\[PcdEx\]"), "no [PcdEx] section"),
            ("the DEBUG INF of another version", edit(debug, "VERSION_STRING = ", "VERSION_STRING = 0"),
             "VERSION_STRING is 0"),
            ("the DEBUG INF with another FILE_GUID",
             edit(debug, "FILE_GUID      = 473C2572", "FILE_GUID      = 473C2573"),
             "different FILE_GUIDs"),
            # The INF.
            ("the INF without [PcdEx]", drop_line(inf, r"^\[PcdEx\]"), "no [PcdEx] section"),
            ("the INF without [Ppis]", drop_line(inf, r"^\[Ppis\]"), "no [Ppis] section"),
            ("the INF without MdePkg", drop_line(inf, r"MdePkg/MdePkg\.dec"), "does not list MdePkg/MdePkg.dec"),
            ("the INF without the package's DEC", drop_line(inf, r"^\s*PlatformTuningPkg/PlatformTuningPkg\.dec"),
             "does not list PlatformTuningPkg/PlatformTuningPkg.dec"),
            ("a PPI the module uses not named", drop_line(inf, r"^\s*gTuningServicePpiGuid"),
             "names no GUID for TUNING_SERVICE_PPI"),
            ("a name no package declares", edit(inf, "gWatchedPpiGuid", "gWatchPpiGuid"), "neither the DEC nor MdePkg"),
            ("a PCD left out of [PcdEx]", drop_line(inf, r"PcdPlatformTuningFlag34\s"), "[PcdEx] names"),
            ("the map not carried", drop_line(inf, r"^\s*DISPOSABLE\|", first=True), "DISPOSABLE rows"),
            ("another image", replace_file(package_file(".efi"), b"MZ"), "not the image built here"),
            ("a dependency expression that is not TRUE", replace_file(cp.DEPEX, bytes([0x07, 0x08])), "not TRUE END"),
            # The DEC.
            ("two PPIs' GUIDs swapped", swap_names(dec, "gGateSignalPpiGuid", "gExtraTriggerPpiGuid"),
             "the DEC gives gExtraTriggerPpiGuid"),
            ("the token space's GUID changed", edit(dec, "0x914aebe7", "0x914aebe8"),
             "the DEC gives gPlatformTuningPkgTokenSpaceGuid"),
            ("a PCD the module writes not declared", drop_line(dec, r"PcdPlatformTuningFlag34\|"), "PCD tokens"),
            ("a PCD of another token", edit(dec, "|0x00000033", "|0x00000035"), "PCD tokens"),
            ("a PCD that is not Boolean", edit(dec, "FALSE|BOOLEAN|0x00000031", "0|UINT8|0x00000031"), "not a BOOLEAN"),
            ("the cold-reset PCD under another name", edit(dec, "PcdSmtColdReset", "PcdFlag32"), "cold-reset PCD"),
            # The licence and the digests.
            ("a licence that is not the project's",
             replace_file(cp.LICENSE, b"Permission is hereby granted, free of charge"),
             "not the repository's"),
            ("a wrong digest", edit(cp.SUMS, "0", "1"), "wrong SHA-256"),
            # The guide's build lines.
            ("the DSC line in another section", edit(guide, "```dsc\n[Components]", "```dsc\n[Components.X64]"),
             "no dsc block"),
            ("the FDF line without the rule override",
             edit(guide, "INF RuleOverride = BINARY PlatformTuningPkg", "INF PlatformTuningPkg"),
             "no fdf block adding"),
            ("the rule without the depex line", drop_line(guide, r"^\s+PEI_DEPEX PEI_DEPEX Optional \|\.depex"),
             "no PEI_DEPEX line"),
            ("the INF at another path", edit(guide, "[Components]\n!if $(TARGET) == RELEASE\n  PlatformTuningPkg/",
                                             "[Components]\n!if $(TARGET) == RELEASE\n  Platform/"), "not an INF at"),
            ("the DSC taking both INFs",
             edit(guide, "  PlatformTuningPkg/PlatformTuningPei/PlatformTuningPei.inf\n!else\n",
                  "  PlatformTuningPkg/PlatformTuningPei/PlatformTuningPei.inf\n"),
             "no dsc block adding PlatformTuningPkg/PlatformTuningPei/PlatformTuningPei.inf alone to [Components] "
             "for RELEASE"),
            ("the FDF taking the DEBUG image for RELEASE",
             edit(guide, "!if $(TARGET) == RELEASE\n  INF", "!if $(TARGET) != RELEASE\n  INF"),
             "no fdf block adding PlatformTuningPkg/PlatformTuningPei/PlatformTuningPei.inf alone to a volume with "
             "RuleOverride = BINARY for RELEASE"),
            ("NOOPT taking the RELEASE image",
             edit(guide, "!if $(TARGET) == RELEASE\n  INF", "!if $(TARGET) != DEBUG\n  INF"),
             "PlatformTuningPeiDebug.inf alone to a volume with RuleOverride = BINARY for NOOPT"),
            ("a PCD the DEC does not declare", edit(guide, ".PcdSmtColdReset|TRUE", ".PcdSmtCold|TRUE"),
             "does not declare"),
            # The guide's values.
            ("a Setup offset", edit(guide, "| `ActivePerfCores` | 0xD1A |", "| `ActivePerfCores` | 0xD1B |"),
             "Setup.ActivePerfCores as 0xD1B"),
            ("a Setup value", edit(guide, "`0xFF`: every efficient core", "`0xFE`: every efficient core"),
             "values of Setup.ActiveEffCores"),
            ("a Setup value left out",
             edit(guide, "`1`: the efficient cores are shut off", "the efficient cores are shut off"),
             "values of Setup.ModeSelectorB"),
            ("an interface offset", edit(guide, "| `SendCommand` | 0x1C |", "| `SendCommand` | 0x18 |"),
             "TUNING_COMMAND_INTERFACE.SendCommand"),
            ("a sub-interface index", edit(guide, "| index | 6 |", "| index | 5 |"), "TUNING_DATA_INTERFACE.index"),
            ("an operation left out", drop_line(guide, r"^\| `GetStatus` \| 0x50"),
             "no row for TUNING_DATA_INTERFACE.GetStatus"),
            ("a member the module does not have", edit(guide, "| `Prepare` | 0x28 |", "| `Preset` | 0x28 |"),
             "does not declare"),
            ("a control slot", edit(guide, "| `RunCommandOne` | 0x10 |", "| `RunCommandOne` | 0x14 |"),
             "TUNING_CONTROL_PPI.RunCommandOne"),
            ("a bit field", edit(guide, "| `EffCores` | bits 22-27 |", "| `EffCores` | bits 22-28 |"),
             "CoreThreadControl.EffCores"),
            ("a policy offset", edit(guide, "| `BlockCount` | 0x1E |", "| `BlockCount` | 0x1C |"),
             "POLICY_TABLE.BlockCount"),
            ("the HOB's type", edit(guide, "`0x4`, a GUID extension", "`0x3`, a GUID extension"),
             "values of ENTRY_MARKER_HOB.HobType"),
            ("a fixed address", edit(guide, "| `PmcBase` | 0xFE000000 |", "| `PmcBase` | 0xFED00000 |"),
             "Fixed.PmcBase"),
            ("the platform kind of the limit", edit(guide, "platform-kind byte; `4`", "platform-kind byte; `5`"),
             "values of Fixed.HostBridgePlatformKindRegister"),
            ("a PCD written otherwise", edit(guide, "| `PcdPlatformTuningFlag33` | FALSE | TRUE |",
                                             "| `PcdPlatformTuningFlag33` | FALSE | FALSE |"), "PCD 0x33"),
            ("a PCD left out", drop_line(guide, r"^\| 0x34 \|"), "no row for token 0x34"),
            ("a variable's size", edit(guide, "at most 0x3C1 bytes", "at most 0x3C0 bytes"), "size of \"CpuSetup\""),
            ("the stack's worst case", edit(guide, "| static worst case | %d |" % DECL["Stack.static worst case"][0],
                                            "| static worst case | 4000 |"), "Stack.static worst case"),
            ("the stack recommended below the margin",
             edit(guide, "| recommended | %d |" % DECL["Stack.recommended"][0], "| recommended | 4096 |"),
             "Stack.recommended"),
            ("an explored count", edit(guide, "| 504 | 1 |", "| 500 | 1 |"), "dispatch table"),
            ("the orders never enforced", edit(guide, "(756 + 504 + 252 + 168 of 5040)", "(756 + 504 of 5040)"),
             "never enforce"),
            ("the TE saving", edit(guide, "328 bytes for this image", "320 bytes for this image"), "TE saves 328"),
        ]
        for why, change, said in cases:
            with self.subTest(why):
                failures = check(change)
                self.assertTrue(any(said in f for f in failures), failures)


class GuideGuids(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(PACKAGE, cp.GUIDE), encoding="utf-8") as f:
            self.guide = f.read()
        self.file_guid = cp.defines(cp.sections_of(inf_text()))["FILE_GUID"]

    def test_guids_given_to_another_name_fail(self):
        # Each pair swapped in the guide: a variable table's vendors, two PPIs of the prose, the HOB's
        # name and the token space, two rows of the PPI table.
        swaps = [("SETUP_VARIABLE", "CPU_SETUP_VARIABLE"), ("CPU_SETUP_VARIABLE", "PREBOOT_CLOCK_DATA_VARIABLE"),
                 ("TUNING_READY_PPI", "TUNING_CONTROL_PPI"), ("ENTRY_MARKER_HOB", "PLATFORM_PCD_TOKEN_SPACE"),
                 ("GATE_SIGNAL_PPI", "EXTRA_TRIGGER_PPI")]
        for a, b in swaps:
            with self.subTest(f"{a} and {b}"):
                ga, gb = GUIDS[a], GUIDS[b]
                self.assertIn(ga, self.guide)
                self.assertIn(gb, self.guide)
                swapped = self.guide.replace(ga, "@").replace(gb, ga).replace("@", gb)
                failures = []
                cp.check_guide_guids(swapped, self.file_guid, GUIDS, failures)
                self.assertGreaterEqual(len(failures), 2, failures)
                self.assertTrue(all("the guide gives" in f for f in failures), failures)

    def test_a_guid_after_no_name_fails(self):
        failures = []
        cp.check_guide_guids(self.guide + "\n\nAlso " + GUIDS["WATCHED_PPI"] + ".\n", self.file_guid, GUIDS, failures)
        self.assertEqual(1, len(failures), failures)
        self.assertIn("after no name", failures[0])


if __name__ == "__main__":
    ARGS = cp.arguments(sys.argv[1:])
    DECL = cp.module_declarations(ARGS)
    with tempfile.TemporaryDirectory() as unpacked:
        with zipfile.ZipFile(ARGS.archive) as z:
            z.extractall(unpacked)
        PACKAGE = os.path.join(unpacked, cp.TOP)
        unittest.main(argv=sys.argv[:1])
