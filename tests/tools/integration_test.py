#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The integration build's own steps that a passing platform build would not show wrong: the source
package's checksums, the patches taken back, and where the guide's lines land in the platform's DSC
and FDF (line endings kept, each line at the end of its section, a missing rule section added before
the rules, the harness first in APRIORI)."""

import hashlib
import os
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import fwvol  # noqa: E402
import integration as ig  # noqa: E402


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Checksums(unittest.TestCase):
    FILES = {"src_1.0.orig.tar.xz": b"upstream sources", "src_1.0-1.debian.tar.xz": b"packaging"}

    def dsc(self, directory, files):
        lines = "".join(" %s %d %s\n" % (hashlib.sha256(d).hexdigest(), len(d), n) for n, d in files.items())
        write(os.path.join(directory, "src_1.0-1.dsc"),
              ("Format: 3.0 (quilt)\nSource: src\nChecksums-Sha256:\n%sFiles:\n x 1 y\n" % lines).encode())
        return os.path.join(directory, "src_1.0-1.dsc")

    def test_files_that_are_not_the_packages_are_refused(self):
        cases = [
            ("as downloaded", {}, None),
            ("a byte changed", {"src_1.0.orig.tar.xz": b"upstream sourcez"}, "is not the file"),
            ("one byte more", {"src_1.0-1.debian.tar.xz": b"packaging!"}, "is not the file"),
            ("a file missing", {"src_1.0-1.debian.tar.xz": None}, "lacks src_1.0-1.debian.tar.xz"),
        ]
        for why, changed, said in cases:
            with self.subTest(why), tempfile.TemporaryDirectory() as d:
                dsc = self.dsc(d, self.FILES)
                for name, data in {**self.FILES, **changed}.items():
                    if data is not None:
                        write(os.path.join(d, name), data)
                if said is None:
                    ig.check_checksums(d, dsc)
                else:
                    with self.assertRaises(ig.Failure) as e:
                        ig.check_checksums(d, dsc)
                    self.assertIn(said, str(e.exception))


class ShellPatches(unittest.TestCase):
    def test_only_the_patch_that_needs_secure_boot_is_taken_back(self):
        patches = {
            "shell-secure-boot.patch": "+++ b/ShellPkg/Application/Shell/Shell.inf\n+  SecureBootVariableLib\n",
            "other-shell.patch": "+++ b/ShellPkg/Application/Shell/Shell.inf\n+  UefiLib\n",
            "security.patch": "+++ b/SecurityPkg/Library/X.inf\n+  SecureBootVariableLib\n",
        }
        with tempfile.TemporaryDirectory() as tree:
            for name, text in patches.items():
                write(os.path.join(tree, "debian", "patches", name), text.encode())
            write(os.path.join(tree, "debian", "patches", "series"),
                  b"other-shell.patch\n# a comment\nshell-secure-boot.patch\n\nsecurity.patch\n")
            self.assertEqual(["shell-secure-boot.patch"], ig.shell_patches(tree))


PLATFORM_FDF = ("[FV.PEIFV]\r\nAPRIORI PEI {\r\n  INF  A/Pcd.inf\r\n}\r\nINF  A/First.inf\r\nINF  A/Last.inf\r\n"
                "\r\n# the DXE volume\r\n[FV.DXEFV]\r\nINF  B/Dxe.inf\r\n"
                "\r\n[Rule.Common.PEIM]\r\n  FILE PEIM = x {\r\n  }\r\n")
MODULE = "INF RuleOverride = BINARY " + ig.MODULE_INF
RULE = ("[Rule.Common.PEIM.BINARY]", ["  FILE PEIM = $(NAMED_GUID) {", "  }"])


class GuideLines(unittest.TestCase):
    def test_lines_land_at_the_end_of_their_section_with_the_files_line_endings(self):
        out = ig.apply_blocks(PLATFORM_FDF, [("[FV.PEIFV]", ["  " + MODULE]), RULE])
        self.assertNotIn("\n", out.replace("\r\n", ""))   # every line ends in CRLF still
        lines = out.split("\r\n")
        self.assertEqual("  " + MODULE, lines[lines.index("INF  A/Last.inf") + 1])
        # The rule the platform lacks goes in whole, before the platform's first rule.
        at = lines.index("[Rule.Common.PEIM.BINARY]")
        self.assertEqual(["  FILE PEIM = $(NAMED_GUID) {", "  }", "", "[Rule.Common.PEIM]"], lines[at + 1:at + 5])
        self.assertEqual(PLATFORM_FDF, out.replace("  " + MODULE + "\r\n", "").replace(
            "[Rule.Common.PEIM.BINARY]\r\n  FILE PEIM = $(NAMED_GUID) {\r\n  }\r\n\r\n", ""))

    def test_the_harness_goes_around_the_module_and_first_in_apriori(self):
        harness = ["H/Platform.inf", "H/Segment1.inf", ig.MODULE_INF, "H/Segment2.inf"]
        out = ig.apply_blocks(PLATFORM_FDF, [("[FV.PEIFV]", ["  " + MODULE])],
                              lambda line: ([line.replace(ig.MODULE_INF, i) for i in harness]
                                            if ig.MODULE_INF in line else [line]))
        out = ig.add_apriori(out, harness[:2])
        lines = out.split("\r\n")
        last = lines.index("INF  A/Last.inf")
        self.assertEqual(["  INF RuleOverride = BINARY " + i for i in harness], lines[last + 1:last + 5])
        self.assertEqual(["APRIORI PEI {", "  INF  RuleOverride = BINARY H/Platform.inf",
                          "  INF  RuleOverride = BINARY H/Segment1.inf", "  INF  A/Pcd.inf"], lines[1:5])

    def test_a_platform_without_apriori_is_refused(self):
        with self.assertRaises(ig.Failure):
            ig.add_apriori("[FV.PEIFV]\nINF  A/First.inf\n", ["H/Platform.inf"])

    def test_the_module_files_pe32_sections_are_found_each(self):
        # A module file as the platform build writes it: depex, one PE32 per image the INF names, UI.
        release, debug = b"MZ" + bytes(41), b"MZ" + bytes(70)
        for why, images in (("one image", [release]), ("an INF naming three", [debug, debug, release])):
            with self.subTest(why):
                body = fwvol.section(fwvol.SECTION_PEI_DEPEX, fwvol.DEPEX_TRUE)
                for image in images:
                    body += bytes(-len(body) % 4) + fwvol.section(fwvol.SECTION_PE32, image)
                name = "PlatformTuningPei\0".encode("utf-16-le")
                body += bytes(-len(body) % 4) + fwvol.section(fwvol.SECTION_UI, name)
                ffs = fwvol.ffs_file("473C2572-0212-48D4-B157-40844832CC22", 0x06, body)
                self.assertEqual(images, ig.ffs_pe32_payloads(ffs))

    def test_guide_blocks_without_a_section_are_refused(self):
        with tempfile.TemporaryDirectory() as d:
            guide = os.path.join(d, "INTEGRATION.md")
            write(guide, b"```dsc\n[Components]\n  X/Y.inf\n```\n\n```fdf\n  INF X/Y.inf\n```\n")
            with self.assertRaises(ig.Failure) as e:
                ig.guide_blocks(guide)
            self.assertIn("does not start with a section header", str(e.exception))


if __name__ == "__main__":
    unittest.main()
