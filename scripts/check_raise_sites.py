#!/usr/bin/env python3
"""Checks that every raise site in src/ names itself in one of the two ways.

A failure names where it was raised: GLO_HERE (the source file and line) for the project's own
sites, GLO_UNIT("UNIT_Name", line) for the sites whose unit and line failure reports are known
by. Every GLO_UNIT pair must be listed in tests/raise_sites/<module>.txt (the module whose
folder holds the site), so that a mistyped unit or line cannot pass. Also refused: a file-local
constant holding a unit name, a unit name passed with a typed line or __LINE__, __LINE__ outside
GLO_HERE, and line 0.

    check_raise_sites.py [--src DIR] [--tables DIR]

Prints one line per fault ("file:line: what") and ends with 1 when there is any.
"""

import argparse
import pathlib
import re
import sys

# A unit name: the module code, an underscore and a name (GDX_Palm, AE1_Report).
UNIT = r"[A-Z][A-Z0-9]{2}_\w+"
# What GLO_UNIT and the tables name: a unit name, or one of the application's own units, which
# carry no module code (Application, WizardSheet).
NAMED_UNIT = r"[A-Z]\w*"

GLO_UNIT = re.compile(r"\bGLO_UNIT\s*\(([^()]*)\)")
GLO_UNIT_ARGS = re.compile(r'^\s*"(' + NAMED_UNIT + r')"\s*,\s*(\S.*?)\s*$')
# A constant holding a unit name: `constexpr const char* kUnit = "GDX_Palm";`, a static member,
# an array or a macro.
UNIT_CONSTANT = re.compile(r'(?:\b(?:const|constexpr)\b[^;={}()]*=\s*|#\s*define\s+\w+\s+)"(' + UNIT + r')"')
# A unit name or a source file's base name followed by a line: a number, __LINE__ or a variable
# named for a line.
BARE = re.compile(r'"(\w+)"\s*,\s*(\d+|__LINE__|\w*[Ll]ine\w*)\b')
LINE_MACRO = re.compile(r"\b__LINE__\b")
GLO_HERE_DEFINITION = re.compile(r"#\s*define\s+GLO_HERE\b")


def blank_comments(text):
    """The text with comments replaced by spaces (line ends kept), string literals untouched."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_tables(tables_dir, faults):
    """{module: {(unit, line)}} from tables_dir/<module>.txt."""
    tables = {}
    for path in sorted(pathlib.Path(tables_dir).glob("*.txt")):
        pairs = set()
        previous = None
        for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"(" + NAMED_UNIT + r")\s+([1-9]\d*)", line)
            if not m:
                faults.append(f"{path}:{number}: not 'UNIT LINE': {raw.strip()}")
                continue
            pair = (m.group(1), int(m.group(2)))
            if pair in pairs:
                faults.append(f"{path}:{number}: listed twice: {pair[0]} {pair[1]}")
            elif previous is not None and pair < previous:
                faults.append(f"{path}:{number}: out of order: {pair[0]} {pair[1]}")
            pairs.add(pair)
            previous = pair
        tables[path.stem] = pairs
    return tables


def check_file(path, module, source_names, tables, tables_dir, faults):
    text = blank_comments(path.read_text(encoding="utf-8", errors="replace"))

    def where(offset):
        return f"{path}:{text.count(chr(10), 0, offset) + 1}"

    table = tables.get(module, set())
    unit_spans = []
    for m in GLO_UNIT.finditer(text):
        unit_spans.append(m.span())
        if path.name == "GLO_Exception.h" and m.group(1).strip() == "unit, line":
            continue  # the macro's definition
        args = GLO_UNIT_ARGS.match(m.group(1))
        if not args:
            faults.append(f"{where(m.start())}: GLO_UNIT takes a unit name in quotes and a line: {m.group(0)}")
            continue
        unit, line = args.group(1), args.group(2)
        if not re.fullmatch(r"\d+", line):
            faults.append(f"{where(m.start())}: GLO_UNIT's line is a number: {m.group(0)}")
        elif int(line) == 0:
            faults.append(f"{where(m.start())}: line 0: {m.group(0)}")
        elif (unit, int(line)) not in table:
            faults.append(f"{where(m.start())}: {unit} {line} is not in {tables_dir / (module + '.txt')}")

    for m in UNIT_CONSTANT.finditer(text):
        faults.append(f"{where(m.start())}: a constant holds the unit name {m.group(1)}; "
                      "name the site with GLO_HERE or GLO_UNIT")

    for m in BARE.finditer(text):
        if any(start <= m.start() < end for start, end in unit_spans):
            continue
        name, line = m.group(1), m.group(2)
        if re.fullmatch(UNIT, name) or name in source_names:
            what = "line 0" if line == "0" else "a bare unit name with a line"
            faults.append(f"{where(m.start())}: {what}: \"{name}\", {line}; use GLO_HERE or GLO_UNIT")

    if not GLO_HERE_DEFINITION.search(text):
        for m in LINE_MACRO.finditer(text):
            if not any(start <= m.start() < end for start, end in unit_spans):
                faults.append(f"{where(m.start())}: __LINE__ outside GLO_HERE")


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", default=root / "src", type=pathlib.Path)
    parser.add_argument("--tables", default=root / "tests" / "raise_sites", type=pathlib.Path)
    args = parser.parse_args()

    faults = []
    tables = read_tables(args.tables, faults)
    files = sorted(p for p in args.src.rglob("*") if p.suffix in (".h", ".cpp", ".in") and p.is_file())
    source_names = {p.stem for p in files}
    for path in files:
        module = path.relative_to(args.src).parts[0]
        check_file(path, module, source_names, tables, args.tables, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} raise sites to mend", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
