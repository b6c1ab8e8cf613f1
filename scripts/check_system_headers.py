#!/usr/bin/env python3
"""Checks that only the platform layer includes the system's own headers.

POSIX and Linux interfaces (unistd.h, fcntl.h, sys/..., linux/..., ...) are reached through the
platform layer: the modules win, thr, spo and os, and the Qt parts (src/<module>/qt/). Every
other module calls them, so that a system call has one home and one set of tests.

    check_system_headers.py [--src DIR]

Prints one line per include ("file:line: #include <...>") and ends with 1 when there is any.
"""

import argparse
import pathlib
import re
import sys

PLATFORM = {"win", "thr", "spo", "os"}

SYSTEM_HEADER = re.compile(
    r"^\s*#\s*include\s*<((?:unistd|fcntl|dirent|poll|termios|mntent|signal|dlfcn|pthread|errno)\.h"
    r"|sys/[^>]*|linux/[^>]*)>")


def in_platform_layer(relative):
    parts = relative.parts
    return parts[0] in PLATFORM or "qt" in parts[1:-1] or any(p.endswith("_qt") for p in parts[:-1])


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", default=root / "src", type=pathlib.Path)
    args = parser.parse_args()

    faults = []
    for path in sorted(p for p in args.src.rglob("*") if p.suffix in (".h", ".cpp", ".in") and p.is_file()):
        if in_platform_layer(path.relative_to(args.src)):
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = SYSTEM_HEADER.match(line)
            if m:
                faults.append(f"{path}:{number}: #include <{m.group(1)}>")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} system headers included outside win, thr, spo, os and the Qt parts",
              file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
