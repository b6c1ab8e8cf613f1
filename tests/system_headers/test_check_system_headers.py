#!/usr/bin/env python3
"""The system-header check run on a small tree: it names each system header included outside the
platform layer at its file and line, and only those."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent.parent.parent / "scripts" / "check_system_headers.py"

# (file, text, the lines reported)
TREE = [
    ("glo/GLO_Probe.cpp",
     "#include \"glo/GLO_Probe.h\"\n"
     "#include <unistd.h>\n"
     "#include <cerrno>\n"              # the C++ library's own: allowed
     "  #  include <sys/stat.h>\n"
     "#include <linux/fs.h>\n"
     "// #include <fcntl.h>\n"           # a comment, not an include
     "#include <termios.h>\n",
     [2, 4, 5, 7]),
    ("mpl/MPL_Header.h", "#pragma once\n#include <errno.h>\n#include <sys/types.h>\n", [2, 3]),
    # Folders whose names only begin like the platform layer's are not in it.
    ("winx/WINX_Near.cpp", "#include <dirent.h>\n", [1]),
    ("osx/OSX_Near.cpp", "#include <poll.h>\n", [1]),
    # The platform layer and the Qt parts may.
    ("win/WIN_File.cpp", "#include <fcntl.h>\n#include <sys/stat.h>\n", []),
    ("thr/THR_Thread.cpp", "#include <pthread.h>\n", []),
    ("spo/SPO_Port.cpp", "#include <termios.h>\n", []),
    ("os/OS_System.cpp", "#include <mntent.h>\n#include <dlfcn.h>\n#include <signal.h>\n", []),
    ("tui/qt/TUI_View.cpp", "#include <unistd.h>\n", []),
]


class CheckSystemHeaders(unittest.TestCase):
    def test_each_system_include_outside_the_platform_layer_is_named_at_its_line(self):
        with tempfile.TemporaryDirectory() as folder:
            src = pathlib.Path(folder)
            for name, text, _ in TREE:
                (src / name).parent.mkdir(parents=True, exist_ok=True)
                (src / name).write_text(text)
            run = subprocess.run([sys.executable, str(SCRIPT), "--src", str(src)],
                                 capture_output=True, text=True, check=False)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        reported = sorted((pathlib.Path(line.split(":")[0]).relative_to(src).as_posix(), int(line.split(":")[1]))
                          for line in run.stdout.splitlines())
        expected = sorted((name, number) for name, _, numbers in TREE for number in numbers)
        self.assertEqual(reported, expected, run.stdout)


if __name__ == "__main__":
    unittest.main()
