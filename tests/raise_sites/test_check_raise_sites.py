#!/usr/bin/env python3
"""The raise-site check run on a small tree with one fault of each kind: it names each fault's
file and line, and only those."""

import pathlib
import re
import subprocess
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SCRIPT = HERE.parent.parent / "scripts" / "check_raise_sites.py"
FIXTURE = HERE / "fixture"


class CheckRaiseSites(unittest.TestCase):
    def test_every_fault_of_the_fixture_is_named_at_its_file_and_line(self):
        run = subprocess.run([sys.executable, str(SCRIPT), "--src", str(FIXTURE / "src"),
                              "--tables", str(FIXTURE / "tables")],
                             capture_output=True, text=True, check=False)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        found = set()
        for line in run.stdout.splitlines():
            m = re.match(r"(.*?):(\d+): (.*)", line)
            self.assertIsNotNone(m, line)
            found.add((pathlib.Path(m.group(1)).name, int(m.group(2)), m.group(3)))
        expected = [
            ("ABC_Bad.cpp", 1, "a constant holds the unit name ABC_Bad"),
            ("ABC_Bad.cpp", 4, "ABC_Good 41 is not in " + str(FIXTURE / "tables" / "abc.txt")),
            ("ABC_Bad.cpp", 5, "line 0"),
            ("ABC_Bad.cpp", 6, 'a bare unit name with a line: "ABC_Good", 14'),
            ("ABC_Bad.cpp", 7, 'a bare unit name with a line: "ABC_Bad", __LINE__'),
            ("ABC_Bad.cpp", 7, "__LINE__ outside GLO_HERE"),
            ("ABC_Bad.cpp", 8, 'line 0: "ABC_Good", 0'),
            ("ABC_Bad.cpp", 9, 'a bare unit name with a line: "ABC_Bad", line'),
            ("ABC_Bad.cpp", 10, "GLO_UNIT's line is a number"),
            # A pair of another module's table is not this module's.
            ("XYZ_Other.cpp", 3, "ABC_Good 14 is not in " + str(FIXTURE / "tables" / "xyz.txt")),
            ("xyz.txt", 2, "out of order: XYZ_Other 7"),
            ("xyz.txt", 3, "not 'UNIT LINE': XYZ_Other"),
        ]
        for name, number, text in expected:
            self.assertTrue(any(f == name and n == number and text in what for f, n, what in found),
                            f"{name}:{number}: {text} not reported in\n{run.stdout}")
        self.assertEqual(len(found), len(expected), run.stdout)


if __name__ == "__main__":
    unittest.main()
