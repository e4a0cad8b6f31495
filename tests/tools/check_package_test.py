#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The package checker on archives and guides it must refuse: entries outside the package or twice,
GUIDs written beside another name than the module's."""

import os
import sys
import unittest
import zipfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.dont_write_bytecode = True  # nothing written beside the scripts
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import check_package as cp  # noqa: E402

GUIDS = cp.module_guids(os.path.join(ROOT, "pi", "guids.h"))
FILE_GUID = dict(tuple(p.strip() for p in l.split("=", 1)) for l in cp.sections(
    os.path.join(ROOT, "packaging", "PlatformTuningPei.inf.in"))["Defines"] if "=" in l)["FILE_GUID"]
with open(os.path.join(ROOT, "packaging", "INTEGRATION.md"), encoding="utf-8") as f:
    GUIDE = f.read()


def entries(*names):
    return [zipfile.ZipInfo(n, date_time=cp.FIXED_DATE) for n in names]


PACKAGE = [cp.TOP + "/"] + [cp.TOP + "/" + f for f in sorted(cp.FILES)]


class Members(unittest.TestCase):
    def test_the_package_as_built_passes(self):
        failures = []
        self.assertTrue(cp.check_members(entries(*PACKAGE), failures))
        self.assertEqual([], failures)

    def test_archives_that_are_not_the_package(self):
        cases = [
            ("a directory whose name starts like the package's", PACKAGE + ["AnotherPackage123/PlatformTuningPei.inf"],
             "outside the package"),
            ("a path out of the directory it unpacks into", PACKAGE + ["../../x"], "outside the package"),
            ("a file in the package the package does not have", PACKAGE + [cp.TOP + "/extra.txt"], "outside the package"),
            ("a file twice", PACKAGE + [cp.TOP + "/" + cp.INF], "more than once"),
        ]
        for why, names, said in cases:
            with self.subTest(why):
                failures = []
                self.assertFalse(cp.check_members(entries(*names), failures))
                self.assertEqual(1, len(failures), failures)
                self.assertIn(said, failures[0])

    def test_a_missing_file_is_named(self):
        failures = []
        self.assertTrue(cp.check_members(entries(*[n for n in PACKAGE if not n.endswith(cp.MAP)]), failures))
        self.assertEqual(["the archive holds no %s/%s" % (cp.TOP, cp.MAP)], failures)


class GuideGuids(unittest.TestCase):
    def test_the_shipped_guide_passes(self):
        failures = []
        cp.check_guide_guids(GUIDE, FILE_GUID, GUIDS, failures)
        self.assertEqual([], failures)

    def test_guids_given_to_another_name_fail(self):
        # Each pair swapped in the guide: a variable table's vendors, two PPIs of the prose, the HOB's
        # name and the token space, two rows of the PPI table.
        swaps = [("SETUP_VARIABLE", "CPU_SETUP_VARIABLE"), ("CPU_SETUP_VARIABLE", "PREBOOT_CLOCK_DATA_VARIABLE"),
                 ("TUNING_READY_PPI", "TUNING_CONTROL_PPI"), ("ENTRY_MARKER_HOB", "PLATFORM_PCD_TOKEN_SPACE"),
                 ("GATE_SIGNAL_PPI", "EXTRA_TRIGGER_PPI")]
        for a, b in swaps:
            with self.subTest(f"{a} and {b}"):
                ga, gb = GUIDS[a], GUIDS[b]
                self.assertIn(ga, GUIDE)
                self.assertIn(gb, GUIDE)
                swapped = GUIDE.replace(ga, "@").replace(gb, ga).replace("@", gb)
                failures = []
                cp.check_guide_guids(swapped, FILE_GUID, GUIDS, failures)
                self.assertEqual(2, len(failures), failures)
                self.assertTrue(all("the guide gives" in f for f in failures), failures)

    def test_a_guid_after_no_name_fails(self):
        failures = []
        cp.check_guide_guids(GUIDE + "\n\nAlso " + GUIDS["WATCHED_PPI"] + ".\n", FILE_GUID, GUIDS, failures)
        self.assertEqual(1, len(failures), failures)
        self.assertIn("after no name", failures[0])


if __name__ == "__main__":
    unittest.main()
