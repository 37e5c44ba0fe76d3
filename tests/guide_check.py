#!/usr/bin/env python3
"""Holds CONTRIBUTING.md to the tree it describes.

    guide_check.py REPO_DIR

Fails (exit 1, each fault on a line) when
- a path the guide writes in backticks ("`site/node.cpp`", "`tests/model/`", "`packaging/man/*.h2m`")
  is not in the tree;
- a name of its table "The names kept, and where they live" is not found in the file its row
  gives ("`KIND_*`" is found by its "KIND_", "`theApp()`" as written);
- a name written "`Name` (`path`)" is not found in that file.
"""

import glob
import os
import re
import sys

GLOSSARY = "## The names kept, and where they live"
CODE = re.compile(r"`([^`\n]+)`")
NAMED_IN = re.compile(r"`([A-Za-z_][A-Za-z0-9_:]*(?:\(\))?\*?)` \(`([^`]+)`\)")
PATH = re.compile(r"[A-Za-z0-9_.+-]+(?:/[A-Za-z0-9_.*+-]+)*/?")


def is_repo_path(text, top):
    """A token of the guide that names a file or folder of the tree: it has a "/", and its
    first part is a top-level entry of the repository (what is outside it, "../shared", a
    placeholder such as "ROOT/", and what a build makes, "build-tests/...", are not held to
    the tree)."""
    first = text.split("/")[0]
    return ("/" in text and PATH.fullmatch(text) is not None and first in top
            and not first.startswith("build"))


def exists(repo, text):
    return bool(glob.glob(os.path.join(repo, text.rstrip("/"))))


def found_in(repo, name, path):
    needle = name[:-1] if name.endswith("*") else name
    try:
        with open(os.path.join(repo, path), encoding="utf-8", errors="replace") as f:
            return needle in f.read()
    except OSError:
        return False


def glossary_rows(lines):
    try:
        start = lines.index(GLOSSARY)
    except ValueError:
        return None
    rows = []
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip("|").split("|")] if line.startswith("|") else []
        if len(cells) == 3 and cells[0] != "name" and not cells[0].startswith("---"):
            rows.append((CODE.findall(cells[0]), CODE.findall(cells[2])))
    return rows


def problems(repo):
    with open(os.path.join(repo, "CONTRIBUTING.md"), encoding="utf-8") as f:
        text = f.read()
    top = set(os.listdir(repo))
    for token in sorted(set(CODE.findall(text))):
        for word in token.split():  # a command's words too: "`tests/golden_check.sh --update`"
            if is_repo_path(word, top) and not exists(repo, word):
                yield f"`{word}` is not in the tree"
    rows = glossary_rows(text.splitlines())
    if not rows:
        yield f"no table under {GLOSSARY!r}"
        return
    for names, paths in rows:
        if len(paths) != 1:
            yield f"the row of {names} names {len(paths)} files, not one"
            continue
        for name in names:
            if not found_in(repo, name, paths[0]):
                yield f"`{name}` is not in `{paths[0]}`"
    for name, path in NAMED_IN.findall(text):
        if is_repo_path(path, top) and not found_in(repo, name, path):
            yield f"`{name}` is not in `{path}`"


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else "."
    found = list(problems(repo))
    for problem in found:
        print(f"CONTRIBUTING.md: {problem}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
