#!/usr/bin/env python3
"""Moves a file that UTF-16 pages of either byte order link, with tavisk-scan --move --write,
and loads the rewritten pages in headless chromium: each must still be read as UTF-16, its
text whole, and its links must be the rewritten ones that lead to the file's new place.

Usage: move_browser_test.py --scan PATH_TO_tavisk-scan
Exit status: 0 all checks hold, 1 a check failed, 77 no browser.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sitemap_browser_test import SKIP, CheckFailed, dump_dom, find_chromium, file_url  # noqa: E402


def utf16(text, big_endian):
    return (b"\xfe\xff" + text.encode("utf-16-be")) if big_endian else \
        (b"\xff\xfe" + text.encode("utf-16-le"))


# Each page by its path before the move: its byte order, and its text.
PAGES = {
    "index.htm": (False, '<html><body><p>\u00e9\U0001F600</p>\r\n'
                         '<a href="docs/a.htm#s">a</a><a href="/docs/a.htm">r</a></body></html>'),
    "be.htm": (True, '<html><body><a href="docs/a.htm">\u00e9</a></body></html>'),
    "docs/a.htm": (True, '<html><body><p id="s">\u00e9<a href="../be.htm">be</a></p></body></html>'),
}
# What chromium must find after the move: page (by its new path) -> its text and its links.
EXPECTED = {
    "index.htm": ("\u00e9\U0001F600", ["new/deep/b.htm#s", "/new/deep/b.htm"]),
    "be.htm": ("\u00e9", ["new/deep/b.htm"]),
    "new/deep/b.htm": ("\u00e9", ["../../be.htm"]),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scan", required=True)
    args = parser.parse_args()
    chromium = find_chromium()
    if not chromium:
        print("no chromium found", file=sys.stderr)
        return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "site")
        for rel, (big, text) in PAGES.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(utf16(text, big))
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(tmp, "state"))
        run = subprocess.run([args.scan, "--move", "--write", os.path.join(root, "docs/a.htm"),
                              os.path.join(root, "new/deep/b.htm"),
                              os.path.join(root, "index.htm")],
                             capture_output=True, text=True, env=env, timeout=60)
        try:
            if run.returncode != 0:
                raise CheckFailed(f"the move failed: {run.stderr}")
            for rel, (text, links) in EXPECTED.items():
                page = os.path.join(root, rel)
                with open(page, "rb") as f:
                    if f.read(2) not in (b"\xff\xfe", b"\xfe\xff"):
                        raise CheckFailed(f"{rel} lost its byte order mark")
                dom = dump_dom(chromium, file_url(page), os.path.join(tmp, "profile"))
                if dom.returncode != 0:
                    raise CheckFailed(f"chromium failed on {rel}: {dom.stderr[-500:]}")
                found = re.findall(r'<a href="([^"]*)"', dom.stdout)
                if found != links or text not in dom.stdout:
                    raise CheckFailed(f"{rel}: chromium sees links {found} and text "
                                      f"{dom.stdout[:300]!r}; expected {links} and {text!r}")
                for link in links:
                    target = os.path.normpath(os.path.join(
                        root if link.startswith("/") else os.path.dirname(page),
                        link.lstrip("/").split("#")[0]))
                    if not os.path.isfile(target):
                        raise CheckFailed(f"{rel}: {link} leads to no file")
        except CheckFailed as e:
            print(f"FAIL: {e}", file=sys.stderr)
            return 1
    print("ok: chromium reads the moved UTF-16 pages and their rewritten links")
    return 0


if __name__ == "__main__":
    sys.exit(main())
