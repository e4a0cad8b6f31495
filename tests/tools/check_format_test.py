#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The format check and the lint on a scratch tree that carries the repository's .clang-format and
.flake8: a formatted file passes, and each planted fault fails, naming the file and the line. `make
format` (check_format.py --fix) mends what a layout can mend, and changes nothing else."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CHECK = os.path.join(ROOT, "scripts", "check_format.py")

# A source laid out as the house layout has it: clang-format leaves it as it is.
FORMATTED = """\
// SPDX-License-Identifier: BSD-2-Clause-Patent
// A sample of the house layout.
#pragma once

struct SAMPLE {
  UINT32      Word;
  const char *Name;
  SAMPLE_KIND Kind;
  UINT8       Bytes[4];  // a trailing comment
};
static_assert (sizeof (SAMPLE) == 16 && __builtin_offsetof (SAMPLE, Kind) == 8);

inline UINT32 Twice (UINT32 V) { return V * 2; }

struct TABLE {
  UINT32 Rows;

  void Each (const SAMPLE &S) const {
    for (UINT32 I = 0; I < Rows; ++I) Visit (S, I);
  }
};
"""

# The same declarations aligned on one column too many: the body of Each stands where clang-format 14
# puts it when Each closes an aligned group, and clang-format takes that for formatted.
MOVED_BODY = """\
// SPDX-License-Identifier: BSD-2-Clause-Patent
// A body the alignment moved.
#pragma once

struct TABLE {
  UINT32 Rows;
  void   Each (const SAMPLE &S) const {
      for (UINT32 I = 0; I < Rows; ++I) Visit (S, I);
  }
};
"""

# A lambda that opens on a continuation line: clang-format 14 indents its body from the statement.
LAMBDA_BODY = """\
// SPDX-License-Identifier: BSD-2-Clause-Patent
// A lambda opened on a continuation line.
#pragma once

inline void Register (Table &T) {
  T.Add (
      "words",
      [] (Config &V, const Words &W) {
    for (const auto &[Offset, Word] : W) V.Put (Offset, Word);
    V.Done ();
      },
      "offset = word");
}
"""


# A table of one-line lambdas whose second row's `=` stands left of the first's: clang-format 14 drops
# the space before it, and make format puts it back.
LAMBDA_ROWS = """\
// SPDX-License-Identifier: BSD-2-Clause-Patent
// A table of one-line lambdas.
#pragma once

const CASE CASES[] = {
  { "converged", [] (Config &X) { X.Converged = false; } },
  { "enforced", [] (Config &X) { X.Enforced = false; } },
};
"""


def replaced(old, new):
    assert old in FORMATTED, old
    return FORMATTED.replace(old, new, 1)


class Tree:
    """A scratch tree holding the repository's configuration and the given files."""

    def __init__(self, files):
        self.dir = tempfile.mkdtemp()
        for name in (".clang-format", ".flake8"):
            shutil.copy(os.path.join(ROOT, name), self.dir)
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(self.dir, name)), exist_ok=True)
            with open(os.path.join(self.dir, name), "w", encoding="utf-8") as f:
                f.write(text)

    def check(self, *args):
        return subprocess.run([sys.executable, CHECK, *args, self.dir], capture_output=True, text=True)

    def lint(self):
        return subprocess.run(["flake8", "--config", os.path.join(self.dir, ".flake8"), self.dir],
                              capture_output=True, text=True)

    def read(self, name):
        with open(os.path.join(self.dir, name), encoding="utf-8") as f:
            return f.read()

    def close(self):
        shutil.rmtree(self.dir)


class FormatCheck(unittest.TestCase):
    def run_tree(self, files, *args):
        tree = Tree(files)
        self.addCleanup(tree.close)
        return tree, tree.check(*args)

    def test_formatted_sources_pass_in_every_folder(self):
        # Folders are found, not listed: a new folder at the top is checked like module/.
        _, r = self.run_tree({"module/a.h": FORMATTED, "vocabulary/b.h": FORMATTED, "tests/c.cpp": FORMATTED})
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        self.assertIn("the 3 sources are formatted", r.stdout)

    def test_each_misformatted_line_fails_naming_it(self):
        # (why, text, the line the check must name)
        cases = [
            ("no space before a call's parenthesis",
             replaced("Visit (S, I)", "Visit(S, I)"), 19),
            ("no space before __builtin_offsetof's parenthesis",
             replaced("__builtin_offsetof (SAMPLE", "__builtin_offsetof(SAMPLE"), 11),
            ("a declaration off its group's column",
             replaced("  const char *Name;", "  const char  *Name;"), 7),
            ("a line past 120 columns",
             replaced("inline UINT32 Twice (UINT32 V) { return V * 2; }",
                      "inline UINT32 Twice (UINT32 V) { return V * 2 + V * 2 + V * 2 + V * 2 + V * 2 + V * 2 + V * 2 + "
                      "V * 2 + V * 2 + V * 2 + V * 2 + V; }"), 13),
            ("a braced list without its inner spaces",
             replaced("Visit (S, I);", "Visit ({S, I});"), 19),
            ("a four-space indent",
             replaced("    for (UINT32 I", "      for (UINT32 I"), 19),
            ("a short loop broken over two lines",
             replaced("Rows; ++I) Visit (S, I);", "Rows; ++I)\n      Visit (S, I);"), 19),
            ("a body the alignment moved", MOVED_BODY, 8),
            ("a lambda body left of its braces", LAMBDA_BODY, 9),
        ]
        for why, text, line in cases:
            with self.subTest(why):
                _, r = self.run_tree({"sim/x/plant.cpp": text})
                self.assertEqual(1, r.returncode, r.stdout + r.stderr)
                self.assertIn(f"sim/x/plant.cpp:{line}:", r.stdout)

    def test_make_format_mends_a_moved_body_with_a_blank_line(self):
        tree, r = self.run_tree({"module/moved.h": MOVED_BODY}, "--fix")
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        self.assertEqual(MOVED_BODY.replace("  UINT32 Rows;\n  void   Each", "  UINT32 Rows;\n\n  void Each")
                         .replace("      for", "    for"), tree.read("module/moved.h"))
        self.assertEqual(0, tree.check().returncode)

    def test_make_format_leaves_a_lambda_to_restructure(self):
        tree, r = self.run_tree({"module/lambda.h": LAMBDA_BODY}, "--fix")
        self.assertEqual(1, r.returncode, r.stdout + r.stderr)
        self.assertIn("module/lambda.h:9: a lambda body", r.stdout)
        self.assertEqual(LAMBDA_BODY, tree.read("module/lambda.h"))

    def test_the_space_before_an_assignment_stays(self):
        # The house form passes the check; make format keeps it, and writes it from clang-format 14's.
        _, r = self.run_tree({"tests/rows.cpp": LAMBDA_ROWS})
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        for why, text in (("with the space", LAMBDA_ROWS),
                          ("as clang-format 14 writes it", LAMBDA_ROWS.replace("X.Enforced = ", "X.Enforced= "))):
            with self.subTest(why):
                tree, r = self.run_tree({"tests/rows.cpp": text}, "--fix")
                self.assertEqual(0, r.returncode, r.stdout + r.stderr)
                self.assertEqual(LAMBDA_ROWS, tree.read("tests/rows.cpp"))

    def test_make_format_formats_in_place(self):
        tree, r = self.run_tree({"tools/t.cpp": replaced("Visit (S, I)", "Visit(S,I)")}, "--fix")
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        self.assertEqual(FORMATTED, tree.read("tools/t.cpp"))


class Lint(unittest.TestCase):
    def test_each_planted_fault_fails_naming_it(self):
        clean = "# SPDX-License-Identifier: BSD-2-Clause-Patent\nimport os\n\nprint(os.sep)\n"

        def line_of(columns):
            return "x = '" + "y" * (columns - 6) + "'\n"

        # (why, text, the finding's line and code, or None for a clean file)
        cases = [
            ("a clean script", clean, None),
            ("a line of 120 columns", clean + line_of(120), None),
            ("a line of 121 columns", clean + line_of(121), ":5:121: E501"),
            ("an unused import", clean.replace("import os\n", "import os\nimport re\n"), ":3:1: F401"),
            ("a name never defined", clean + "print(undefined_name)\n", ":5:7: F821"),
        ]
        for why, text, finding in cases:
            with self.subTest(why):
                tree = Tree({"scripts/plant.py": text})
                self.addCleanup(tree.close)
                r = tree.lint()
                if finding is None:
                    self.assertEqual(0, r.returncode, r.stdout + r.stderr)
                else:
                    self.assertEqual(1, r.returncode, r.stdout + r.stderr)
                    self.assertIn("plant.py" + finding, r.stdout)


if __name__ == "__main__":
    unittest.main()
