#!/usr/bin/env python3
"""The system-header check run on a small tree: outside the platform layer it names, at its file
and line, each include that is neither the C++ library's, the project's, nor a third-party
library named for the module, and each platform header that brings such an include along; and
only those."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent.parent.parent / "scripts" / "check_system_headers.py"

# (file, text, {line reported: the header its report names})
TREE = [
    ("glo/GLO_Probe.h", "#pragma once\n", {}),
    ("glo/GLO_Probe.cpp",
     "#include \"glo/GLO_Probe.h\"\n"
     "#include <unistd.h>\n"
     "#include <cerrno>\n"              # the C++ library's own: allowed
     "  #  include <sys/stat.h>\n"
     "#include <linux/fs.h>\n"
     "// #include <fcntl.h>\n"           # a comment, not an include
     "#include <termios.h>\n",
     {2: "<unistd.h>", 4: "<sys/stat.h>", 5: "<linux/fs.h>", 7: "<termios.h>"}),
    ("mpl/MPL_Header.h", "#pragma once\n#include <errno.h>\n#include <sys/types.h>\n",
     {2: "<errno.h>", 3: "<sys/types.h>"}),
    # Folders whose names only begin like the platform layer's are not in it.
    ("winx/WINX_Near.cpp", "#include <dirent.h>\n", {1: "<dirent.h>"}),
    ("osx/OSX_Near.cpp", "#include <poll.h>\n", {1: "<poll.h>"}),
    # A file of the database: the standard library passes, a system header does not, nor a
    # header the project does not have, nor a library that is another module's.
    ("gdb/GDB_Store.h", "#pragma once\n#include <string>\n", {}),
    ("gdb/GDB_Store.cpp",
     "#include \"gdb/GDB_Store.h\"\n"
     "#include <algorithm>\n"
     "#include <sys/stat.h>\n"
     "#include <cstdint>\n"
     "#include <filesystem>\n"
     "#include <cwctype>\n"
     "#include \"sys/types.h\"\n"
     "#include <xercesc/dom/DOMNode.hpp>\n"
     "#include <QWidget>\n"
     "#include <string_view>\n",
     {3: "<sys/stat.h>", 7: '"sys/types.h"', 8: "<xercesc/dom/DOMNode.hpp>", 9: "<QWidget>"}),
    # Named third-party libraries pass in their own modules only.
    ("xml/XML_Node.cpp", "#include <xercesc/dom/DOMNode.hpp>\n#include <vector>\n", {}),
    ("tdb/TDB_Sum.cpp", "#include <zlib.h>\n", {}),
    ("dsk/DSK_Sum.cpp", "#include <zlib.h>\n", {1: "<zlib.h>"}),
    # glo, below the platform layer, converts through iconv and asks a locale object of its
    # own; nothing else of the system.
    ("glo/GLO_Convert.cpp",
     "#include <iconv.h>\n#include <locale.h>\n#include <wctype.h>\n#include <langinfo.h>\n",
     {4: "<langinfo.h>"}),
    ("mpl/MPL_Convert.cpp", "#include <iconv.h>\n", {1: "<iconv.h>"}),
    # A platform header may hold system headers for the platform layer's sake; a file above that
    # includes it, or one that leads to it, gets them all the same.
    ("os/OS_Seam.h", "#pragma once\n#include <cstddef>\n#include <sys/stat.h>\n", {}),
    ("os/OS_Seam.cpp", "#include \"os/OS_Seam.h\"\n#include <fcntl.h>\n", {}),
    ("os/OS_Clean.h", "#pragma once\n#include <string>\n#include \"win/WIN_Loop.h\"\n", {}),
    ("win/WIN_Loop.h", "#pragma once\n#include \"os/OS_Clean.h\"\n", {}),
    ("win/WIN_Wrap.h", "#pragma once\n#include \"os/OS_Clean.h\"\n#include \"os/OS_Seam.h\"\n", {}),
    ("gdb/GDB_Files.cpp",
     "#include \"os/OS_Clean.h\"\n#include \"os/OS_Seam.h\"\n#include \"win/WIN_Wrap.h\"\n",
     {2: "<sys/stat.h>", 3: "<sys/stat.h>"}),
    # The platform layer and the Qt parts may.
    ("win/WIN_File.cpp", "#include <fcntl.h>\n#include <sys/stat.h>\n", {}),
    ("thr/THR_Thread.cpp", "#include <pthread.h>\n", {}),
    ("spo/SPO_Port.cpp", "#include <termios.h>\n", {}),
    ("os/OS_System.cpp", "#include <mntent.h>\n#include <dlfcn.h>\n#include <signal.h>\n", {}),
    ("tui/qt/TUI_View.cpp", "#include <unistd.h>\n#include <QWidget>\n#include \"os/OS_Seam.h\"\n", {}),
]


class CheckSystemHeaders(unittest.TestCase):
    def test_each_include_outside_the_allowed_ones_is_named_at_its_line(self):
        with tempfile.TemporaryDirectory() as folder:
            src = pathlib.Path(folder).resolve()
            for name, text, _ in TREE:
                (src / name).parent.mkdir(parents=True, exist_ok=True)
                (src / name).write_text(text)
            run = subprocess.run([sys.executable, str(SCRIPT), "--src", str(src)],
                                 capture_output=True, text=True, check=False)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        reported = {}
        for line in run.stdout.splitlines():
            path, number, text = line.split(":", 2)
            reported[(pathlib.Path(path).relative_to(src).as_posix(), int(number))] = text
        expected = {(name, number): header for name, _, lines in TREE for number, header in lines.items()}
        self.assertEqual(sorted(reported), sorted(expected), run.stdout)
        for place, header in expected.items():
            self.assertIn(header, reported[place], place)
        self.assertIn("(at os/OS_Seam.h:3)", reported[("gdb/GDB_Files.cpp", 3)])

    def test_the_tree_without_faults_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            src = pathlib.Path(folder)
            for name, text, lines in TREE:
                if not lines:
                    (src / name).parent.mkdir(parents=True, exist_ok=True)
                    (src / name).write_text(text)
            run = subprocess.run([sys.executable, str(SCRIPT), "--src", str(src)],
                                 capture_output=True, text=True, check=False)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(run.stdout, "")


if __name__ == "__main__":
    unittest.main()
