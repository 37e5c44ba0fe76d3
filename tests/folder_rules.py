#!/usr/bin/env python3
"""Holds the code to CONTRIBUTING.md's table of which folder may include which.

    folder_rules.py REPO_DIR

Reads the table "Folders, targets and what each may include" from REPO_DIR/CONTRIBUTING.md and
checks every #include of each folder's sources and every target_link_libraries of its
CMakeLists.txt against the row's "may include": another folder of the table only when the row
names it, a library (Qt, libxml2, ...) only when the row names it, anything else of the system
as "the standard library, POSIX". Prints each crossing with its file and line, and exits 1 when
there is one or when the table cannot be read.
"""

import os
import re
import sys

# What a row may name besides folders, and how each is recognised in an #include and among the
# targets a CMakeLists.txt links. Names that no row uses still matter: their headers or targets
# are then crossings anywhere but in a folder whose row says "anything".
LIBRARIES = {
    "Qt": (re.compile(r"Q[A-Za-z]"), ("Qt6::",)),
    "libxml2": (re.compile(r"libxml/"), ("LibXml2::",)),
    "libcurl": (re.compile(r"curl/"), ("CURL::",)),
    "SQLite": (re.compile(r"sqlite3\.h$"), ("SQLite::",)),
    "toml++": (re.compile(r"toml\+\+/"), ("tomlplusplus::",)),
    "CLI11": (re.compile(r"CLI/"), ("CLI11::",)),
    "GoogleTest": (re.compile(r"g(test|mock)/"), ("GTest::",)),
    "nlohmann-json": (re.compile(r"nlohmann/"), ("nlohmann_json::",)),
}
SYSTEM = {"the standard library", "POSIX"}
SYSTEM_TARGETS = ("Threads::",)
SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LINK = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.S)
TARGET = re.compile(r"add_(?:library|executable)\s*\(\s*([A-Za-z0-9_.+-]+)")
HEADER = "| folder | target | may include | holds |"


class Row:
    def __init__(self, folder, anything, folders, libraries):
        self.folder = folder
        self.anything = anything
        self.folders = folders | {folder}
        self.libraries = libraries


def read_table(path):
    """The table's rows by folder; raises ValueError when it is not there or not readable."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index(HEADER) + 2
    except ValueError:
        raise ValueError(f"{path}: no line {HEADER!r}") from None
    rows = {}
    for line in lines[start:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip("|").split("|")]
        folder = re.fullmatch(r"`([a-z]+)/`", cells[0])
        if not folder:
            raise ValueError(f"{path}: a row whose folder is not `name/`: {line}")
        rows[folder.group(1)] = parse_allowed(folder.group(1), cells[2], path)
    if not rows:
        raise ValueError(f"{path}: the table has no rows")
    return rows


def parse_allowed(folder, cell, path):
    folders, libraries, anything = set(), set(), False
    for item in filter(None, (i.strip() for i in cell.split(","))):
        named = re.fullmatch(r"`([a-z]+)/`", item)
        if named:
            folders.add(named.group(1))
        elif item == "anything":
            anything = True
        elif item in LIBRARIES:
            libraries.add(item)
        elif item not in SYSTEM:
            raise ValueError(f"{path}: row {folder}/ names {item!r}, which this test does not know")
    return Row(folder, anything, folders, libraries)


def library_of_header(name):
    for library, (pattern, _) in LIBRARIES.items():
        if pattern.match(name):
            return library
    return None


def library_of_target(token):
    for library, (_, prefixes) in LIBRARIES.items():
        if token.startswith(prefixes):
            return library
    return None


def sources(repo, folder):
    for base, dirs, files in os.walk(os.path.join(repo, folder)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def include_crossings(repo, row, rows):
    for path in sources(repo, row.folder):
        where = os.path.relpath(path, repo)
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m:
                    problem = judge_include(m.group(1), m.group(2), path, repo, row, rows)
                    if problem:
                        yield f"{where}:{number}: {problem}"


def judge_include(quote, name, path, repo, row, rows):
    if quote == "<":
        library = library_of_header(name)
        if library and library not in row.libraries:
            return f"<{name}> is {library}, which {row.folder}/ may not include"
        return None
    target = os.path.normpath(os.path.join(os.path.dirname(path), name))
    if name.startswith(".") or "/" not in name:
        if not os.path.exists(target):
            return f'"{name}" names no file beside it; write the folder first ("site/...")'
        folder = os.path.relpath(target, repo).split(os.sep)[0]
    else:
        folder = name.split("/")[0]
    if folder not in rows:
        return f'"{name}" is in no folder of the table'
    if folder not in row.folders:
        return f'"{name}" is in {folder}/, which {row.folder}/ may not include'
    return None


def targets_by_folder(repo, rows):
    owner = {}
    for folder in rows:
        for name in cmake_texts(repo, folder):
            for target in TARGET.findall(name):
                owner[target] = folder
    return owner


def cmake_texts(repo, folder):
    path = os.path.join(repo, folder, "CMakeLists.txt")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            yield f.read()


def link_crossings(repo, row, owner):
    for text in cmake_texts(repo, row.folder):
        for m in LINK.finditer(text):
            tokens = m.group(1).split()
            line = text.count("\n", 0, m.start()) + 1
            for token in tokens[1:]:
                problem = judge_link(token, row, owner)
                if problem:
                    yield f"{row.folder}/CMakeLists.txt:{line}: {tokens[0]} links {problem}"


def judge_link(token, row, owner):
    if token in owner:
        folder = owner[token]
        if folder not in row.folders:
            return f"{token} of {folder}/, which {row.folder}/ may not include"
        return None
    if "::" not in token or token.startswith(SYSTEM_TARGETS):
        return None
    library = library_of_target(token)
    if library is None:
        return f"{token}, a library the table does not name"
    if library not in row.libraries:
        return f"{token}, {library}, which {row.folder}/ may not include"
    return None


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else "."
    try:
        rows = read_table(os.path.join(repo, "CONTRIBUTING.md"))
    except ValueError as e:
        print(e)
        return 1
    problems = [f"CONTRIBUTING.md: the table names {f}/, which does not exist"
                for f in rows if not os.path.isdir(os.path.join(repo, f))]
    owner = targets_by_folder(repo, rows)
    for row in rows.values():
        if not row.anything:
            problems += include_crossings(repo, row, rows)
            problems += link_crossings(repo, row, owner)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} crossing(s) of CONTRIBUTING.md's table of folders: "
              "move the code, or change the table if the crossing is meant")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
