#!/usr/bin/env python3
"""Opens the HTML report of tavisk-scan --check in headless chromium and checks what it shows.

A fixture site with hostile file names and one fault of each kind is checked twice, once for
the JSON reports and once for the HTML page. The page as chromium parsed it (--dump-dom) must
  - hold no element outside the report's own set, so no name can turn into markup;
  - show, per report, the count of the JSON report in its summary and its heading;
  - list every referrer of every group, each a link to the file URL of an existing page;
  - link every orphan and every on-disk spelling to the existing file.

Usage: report_browser_test.py --scan PATH_TO_tavisk-scan
Exit status: 0 all checks hold, 1 a check failed, 77 no browser.
"""

import argparse
import html.parser
import json
import os
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sitemap_browser_test import SKIP, CheckFailed, dump_dom, find_chromium, file_url  # noqa: E402

REPORTS = ["broken", "anchors", "orphans", "case", "external"]

SITE = {
    "index.htm": '<html><body>\n<a href="gone.htm">x</a>\n<a href="page.htm#nowhere">y</a>\n'
                 '<img src="IMG/Logo.png">\n<a href="https://example.invalid/a?b=&quot;c&quot;">e</a>\n'
                 '<a href="&lt;script&gt;alert(1)&lt;/script&gt;.htm">s</a>\n'
                 '<a href="odd%20%3Cb%3E.htm">odd</a>\n</body></html>\n',
    "page.htm": '<p id="top"><a href="gone.htm">again</a>',
    "odd <b>.htm": '<a href="missing &amp; more.htm">m</a><a href="caf\xe9.htm">c</a>',
    "img/logo.png": "png",
    "old/<i>a.htm": '<a href="b.htm">b</a>',
    "old/b.htm": '<a href="%3Ci%3Ea.htm">a</a>',
    "lone \"quoted\".txt": "x",
}

ALLOWED = {"html", "head", "meta", "title", "style", "body", "h1", "h2", "h3", "p", "section",
           "div", "ul", "li", "span", "code", "a", "table", "tbody", "tr", "th", "td"}


class Page(html.parser.HTMLParser):
    """The elements, the section each link and list item sits in, and the summary counts."""

    def __init__(self):
        super().__init__()
        self.elements, self.section, self.links = set(), None, []
        self.items, self.counts, self._in_count, self._td = {}, {}, False, []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.elements.add(tag)
        if tag == "section":
            self.section = attrs.get("id")
        elif tag == "li":
            self.items[self.section] = self.items.get(self.section, 0) + 1
        elif tag == "a" and "href" in attrs:
            self.links.append((self.section, attrs["href"]))
        elif tag == "span" and attrs.get("class") == "count":
            self._in_count = True

    def handle_data(self, data):
        if self._in_count:
            self.counts[self.section] = int(data)
            self._in_count = False


def check(tool, chromium, tmp):
    root = os.path.join(tmp, "Site <&>")
    for rel, text in SITE.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="latin-1") as f:
            f.write(text)
    start = os.path.join(root, "index.htm")
    report = os.path.join(tmp, "report.html")
    common = [tool, "--quiet", "--check", "--report", ",".join(REPORTS)]
    run = subprocess.run(common + ["--format", "json", start], capture_output=True)
    doc = json.loads(run.stdout.decode("utf-8", "surrogateescape"))
    subprocess.run(common + ["--html-report", report, start], capture_output=True, check=True)
    dom = dump_dom(chromium, file_url(report), os.path.join(tmp, "profile")).stdout
    page = Page()
    page.feed(dom)
    problems = []
    if page.elements - ALLOWED:
        problems.append(f"unexpected elements {sorted(page.elements - ALLOWED)}")
    for name in REPORTS:
        if page.counts.get(name) != len(doc[name]):
            problems.append(f"{name}: heading shows {page.counts.get(name)}, "
                            f"JSON has {len(doc[name])}")
        if name != "orphans":
            want = sum(len(t["referrers"]) for t in doc[name])
            if page.items.get(name, 0) != want:
                problems.append(f"{name}: {page.items.get(name, 0)} referrers shown, {want} in JSON")
    for section, href in page.links:
        url = urllib.parse.urlsplit(href)
        if section in (None, "external") and url.scheme != "file":
            continue
        path = urllib.parse.unquote_to_bytes(url.path)
        if url.scheme != "file" or not os.path.isfile(path):
            problems.append(f"{section}: link {href} opens no file")
    if not any(s == "broken" for s, _ in page.links):
        problems.append("no referrer links in the broken report")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scan", required=True, help="path to tavisk-scan")
    args = parser.parse_args()
    chromium = find_chromium()
    if not chromium:
        print("chromium not found; skipped")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="tavisk-report-") as tmp:
        try:
            problems = check(os.path.abspath(args.scan), chromium, os.path.realpath(tmp))
        except CheckFailed as e:
            problems = [str(e)]
    if problems:
        print("FAIL:\n  " + "\n  ".join(problems))
        return 1
    print("ok: the check report as chromium sees it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
