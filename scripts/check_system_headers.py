#!/usr/bin/env python3
"""Checks that only the platform layer includes the system's own headers.

POSIX and Linux interfaces (unistd.h, sys/..., iconv.h, ...) are reached through the platform
layer: the modules win, thr, spo and os, and the Qt parts (src/<module>/qt/). Every other module
calls them, so that a system call has one home and one set of tests.

A file outside the platform layer may include:
- the C++ standard library's headers (STANDARD below);
- the project's own headers ("...");
- the third-party headers of a library its module is built on (THIRD_PARTY below, each named for
  its modules with the reason).
Anything else in angle brackets is named. A platform-layer header that such a file includes must
follow the same rule, and so must every project header it includes in turn: a system header
reached through one (os/OS_System.h bringing sys/stat.h) is named at the outside file's include.

    check_system_headers.py [--src DIR]

Prints one line per fault ("file:line: #include <...>", or "file:line: #include "h" brings
<...> (at h2:line)") and ends with 1 when there is any.
"""

import argparse
import pathlib
import re
import sys

PLATFORM = {"win", "thr", "spo", "os"}

# The C++ standard library's headers (C++20, and the C++23 ones the compilers may offer).
STANDARD = frozenset("""
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
    condition_variable coroutine deque exception execution expected filesystem format forward_list
    fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
    limits list locale map memory memory_resource mutex new numbers numeric optional ostream
    print queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
    source_location span spanstream sstream stack stacktrace stdexcept stop_token streambuf string
    string_view strstream syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())

# (header, or folder ending in "/"; the modules that may include it; why)
THIRD_PARTY = [
    ("xercesc/", {"xml", "err", "ps1"},
     "xml is built on Xerces-C, and its documents hand out Xerces DOM nodes: the error report "
     "(err/ae1) and the PDA status (ps1) read and build those nodes, and the error report checks "
     "part numbers with Xerces' regular expressions"),
    ("zlib.h", {"tdb"}, "a product file's signature block holds zlib's CRC-32"),
    ("emmintrin.h", {"dsk"},
     "a compiler intrinsic, not a system interface: the block cache's SSE2 scramble and sum "
     "(DSK_Cache.cpp, only where __SSE2__ is defined)"),
    ("iconv.h", {"glo"},
     "glo is the code-page converter and lies below the platform layer: it converts through "
     "glibc's iconv"),
    ("locale.h", {"glo"},
     "the case and class tables need a C.UTF-8 locale object of their own (newlocale), which "
     "<clocale> does not declare"),
    ("wctype.h", {"glo"},
     "the case and class tables ask that locale object (towupper_l, iswalpha_l, ...), which "
     "<cwctype> does not declare"),
]

ANGLE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def in_platform_layer(relative):
    parts = relative.parts
    return parts[0] in PLATFORM or "qt" in parts[1:-1] or any(p.endswith("_qt") for p in parts[:-1])


def allowed(header, module):
    if header in STANDARD:
        return True
    return any((header.startswith(name) if name.endswith("/") else header == name) and module in modules
               for name, modules, _ in THIRD_PARTY)


class Tree:
    def __init__(self, src):
        self.src = src
        self.lines = {}

    def read(self, path):
        if path not in self.lines:
            self.lines[path] = path.read_text(encoding="utf-8", errors="replace").splitlines()
        return self.lines[path]

    def resolve(self, name, including):
        """The project file a quoted include names, or None."""
        for candidate in (self.src / name, including.parent / name, self.src / (name + ".in")):
            if candidate.is_file():
                return candidate.resolve()
        return None

    def includes(self, path):
        """(line, angle header or None, project file or None, quoted name) for each include."""
        for number, line in enumerate(self.read(path), 1):
            m = ANGLE.match(line)
            if m:
                yield number, m.group(1), None, None
                continue
            m = QUOTED.match(line)
            if m:
                yield number, None, self.resolve(m.group(1), path), m.group(1)


def brought(tree, header, module):
    """The first header not allowed to `module` that `header` reaches through project headers:
    (header, file, line), or None."""
    seen = {header}
    stack = [header]
    while stack:
        path = stack.pop()
        for number, angle, project, name in tree.includes(path):
            if angle is not None and not allowed(angle, module):
                return f"<{angle}>", path, number
            if angle is None and project is None:
                return f'"{name}"', path, number
            if project is not None and project not in seen:
                seen.add(project)
                stack.append(project)
    return None


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", default=root / "src", type=pathlib.Path)
    args = parser.parse_args()
    src = args.src.resolve()
    tree = Tree(src)

    faults = []
    for path in sorted(p.resolve() for p in src.rglob("*") if p.suffix in (".h", ".cpp", ".in") and p.is_file()):
        relative = path.relative_to(src)
        if in_platform_layer(relative):
            continue
        module = relative.parts[0]
        for number, angle, project, name in tree.includes(path):
            where = f"{path}:{number}"
            if angle is not None:
                if not allowed(angle, module):
                    faults.append(f"{where}: #include <{angle}>")
            elif project is None:
                faults.append(f'{where}: #include "{name}" is no header of the project')
            elif in_platform_layer(project.relative_to(src)):
                found = brought(tree, project, module)
                if found:
                    header, at, line = found
                    faults.append(f'{where}: #include "{name}" brings {header} '
                                  f"(at {at.relative_to(src)}:{line})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes outside win, thr, spo, os and the Qt parts that are neither the "
              "C++ library's, the project's, nor a named third-party library's", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
