#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The layer check on small trees that carry the project's own layer table: an include that points up
or sideways is named, and so are a folder the table lacks, a table that could loop, and a temporary
exception that outlived its include."""

import os
import shutil
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import check_layers  # noqa: E402


def write(root, path, text):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
        f.write(text)


def tree(root, files):
    """Each file includes the headers listed for it."""
    for path, includes in files.items():
        write(root, path, "// SPDX-License-Identifier: BSD-2-Clause-Patent\n" +
              "".join(f'#include "{i}"\n' for i in includes))


class Includes(unittest.TestCase):
    # Files that follow the table, under every fixture: each case adds one include or file.
    DOWN = {
        "pi/base.h": [],
        "module/platform/ia32/io.cpp": ["module/platform/hw.h", "pi/base.h"],
        "module/platform/hw.h": [],
        "module/strap/strap.cpp": ["module/sku/sku.h", "module/tuning/tuning.h"],
        "module/sku/sku.h": [],
        "module/tuning/tuning.h": [],
        "module/core/entry.cpp": ["module/platform/hw.h"],
        "realcore/platform/service.cpp": ["tuning_service/model.h", "module/core/entry.h"],
        "tuning_service/model.h": ["pi/base.h"],
        "sim/machine/machine.cpp": ["sim/stack/stack.h", "module/platform/hw.h"],
        "sim/stack/stack.h": [],
        "sim/report/text.cpp": ["sim/scenario/expect.h", "sim/boot/platform.h"],
        "tools/ptsim/main.cpp": ["ptp_version.h", "sim/report/text.h", "realcore/layout.h"],
        "tests/sim/boot_test.cpp": ["tools/ptsim/commands.h", "fuzz/codec.h", "tests/support/fixture.h"],
        "build/sim/generated.cpp": ["sim/anything/at_all.h"],
    }

    def test_an_include_that_leaves_the_layers_is_named(self):
        cases = [
            ("down the table only", {}, None),
            ("the module's platform includes its core", {"module/platform/pci.cpp": ["module/core/entry.h"]},
             "module/platform/pci.cpp: includes module/core/entry.h: up, module/core/ is not below module/platform/"),
            ("pi includes the module", {"pi/ppis.h": ["module/platform/hw.h"]},
             "pi/ppis.h: includes module/platform/hw.h: up"),
            ("sku includes tuning", {"module/sku/key.cpp": ["module/tuning/tuning.h"]},
             "module/sku/key.cpp: includes module/tuning/tuning.h: sideways"),
            ("the stack includes the machine", {"sim/stack/stack.cpp": ["sim/machine/machine.h"]},
             "sim/stack/stack.cpp: includes sim/machine/machine.h: up"),
            ("the PPIs include the service", {"sim/ppis/ppis.cpp": ["sim/service/model.h"]},
             "sim/ppis/ppis.cpp: includes sim/service/model.h: sideways"),
            ("the harness includes the simulator", {"realcore/common/io.cpp": ["sim/world/names.h"]},
             "realcore/common/io.cpp: includes sim/world/names.h: sideways"),
            ("the module includes the service's model", {"module/tuning/early.cpp": ["tuning_service/model.h"]},
             "module/tuning/early.cpp: includes tuning_service/model.h: sideways"),
            ("the boot driver includes the scenario language", {"sim/boot/platform.cpp": ["sim/scenario/schema.h"]},
             "sim/boot/platform.cpp: includes sim/scenario/schema.h: up"),
            ("a fuzzer includes a tool", {"fuzz/codec.cpp": ["tools/ptsim/commands.h"]},
             "fuzz/codec.cpp: includes tools/ptsim/commands.h: sideways"),
            ("a folder with no row", {"sim/widgets/w.cpp": []}, "sim/widgets/w.cpp: its folder is in no row"),
            ("an include of a folder with no row", {"sim/world/names.cpp": ["sim/widgets/w.h"]},
             "sim/world/names.cpp: includes sim/widgets/w.h: a folder in no row"),
        ]
        for why, planted, said in cases:
            with self.subTest(why), tempfile.TemporaryDirectory() as d:
                shutil.copytree(os.path.join(ROOT, "docs"), os.path.join(d, "docs"))
                tree(d, {**self.DOWN, **planted})
                found = check_layers.problems(d, temporary=[])
                if said is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertIn(said, found[0])

    def test_a_temporary_exception_lasts_as_long_as_its_include(self):
        exception = ("realcore/layout.h", "sim/service/service_abi.h")
        cases = [
            ("the include is there", ["sim/service/service_abi.h"], []),
            ("the include is gone", [], ["realcore/layout.h: includes sim/service/service_abi.h no longer"]),
        ]
        for why, includes, said in cases:
            with self.subTest(why), tempfile.TemporaryDirectory() as d:
                shutil.copytree(os.path.join(ROOT, "docs"), os.path.join(d, "docs"))
                tree(d, {"realcore/layout.h": includes})
                found = check_layers.problems(d, temporary=[exception])
                self.assertEqual(len(found), len(said), found)
                for line, text in zip(found, said):
                    self.assertIn(text, line)


class Table(unittest.TestCase):
    HEAD = "# Layers\n\n" + check_layers.TABLE_MARK + "\n| folder | rests on | what |\n|---|---|---|\n"

    def test_a_table_that_could_loop_or_cannot_be_read_is_refused(self):
        cases = [
            ("lowest first", "| `pi/` | | |\n| `module/` | `pi/` | |\n", None),
            ("a row rests on one below it", "| `module/` | `pi/` | |\n| `pi/` | | |\n",
             "module/ rests on pi/, which no row above it lists"),
            ("a folder twice", "| `pi/` | | |\n| `pi/` | | |\n", "pi/ has a second row"),
            ("a folder without its slash", "| `pi` | | |\n", "a row opens with one folder"),
        ]
        for why, rows, said in cases:
            with self.subTest(why), tempfile.TemporaryDirectory() as d:
                write(d, check_layers.TABLE_DOC, self.HEAD + rows)
                found = check_layers.problems(d, temporary=[])
                if said is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertIn(said, found[0])


if __name__ == "__main__":
    unittest.main()
