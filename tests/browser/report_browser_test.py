#!/usr/bin/env python3
"""Opens the HTML report of tavisk-scan --check in headless chromium and checks what it shows.

A fixture site with hostile file names and one fault of each kind is checked twice, once for
the JSON reports and once for the HTML page. The page as chromium parsed it (--dump-dom) must
  - hold no element outside the report's own set, so no name can turn into markup;
  - show, per report, the count of the JSON report in its summary and its heading;
  - list every referrer of every group, each a link to the file URL of an existing page;
  - link every orphan and every on-disk spelling to the existing file;
  - fold the referrers of a target with more than ten into a <details> element, closed, which
    a click on its summary opens to show them (and only those);
  - list per referring page, in the view by page, as many findings as the JSON has;
  - list the external addresses when --report did not choose the reports.

Usage: report_browser_test.py --scan PATH_TO_tavisk-scan
Exit status: 0 all checks hold, 1 a check failed, 77 no browser.
"""

import argparse
import html as html_module
import html.parser
import json
import os
import re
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
                 '<a href="odd%20%3Cb%3E.htm">odd</a>\n<a href="many.htm">m</a>\n</body></html>\n',
    "page.htm": '<p id="top"><a href="gone.htm">again</a>',
    "odd <b>.htm": '<a href="missing &amp; more.htm">m</a><a href="caf\xe9.htm">c</a>',
    "img/logo.png": "png",
    "old/<i>a.htm": '<a href="b.htm">b</a>',
    "old/b.htm": '<a href="%3Ci%3Ea.htm">a</a>',
    "lone \"quoted\".txt": "x",
    "many.htm": '<a href="gone.htm">g</a>\n' * 11,
}

ALLOWED = {"html", "head", "meta", "title", "style", "body", "h1", "h2", "h3", "p", "section",
           "div", "ul", "li", "span", "code", "a", "table", "tbody", "tr", "th", "td", "details",
           "summary"}

# Loads the report in a frame, then opens every <details> by a click on its summary: what each
# showed before and after, as JSON in <pre id="out">.
HARNESS = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><pre id="out"></pre>
<iframe src="%s" style="width:1000px;height:800px"></iframe><script>
window.addEventListener('load', () => {
  const doc = document.querySelector('iframe').contentDocument;
  // Closed, a <details> skips its content's rendering (content-visibility), sizes or not.
  const shown = d => [...d.querySelectorAll('li')].filter(li => li.checkVisibility()).length;
  const out = [];
  for (const d of doc.querySelectorAll('details')) {
    const before = {open: d.open, shown: shown(d)};
    d.querySelector('summary').click();
    out.push({target: d.parentElement.querySelector('h3').textContent, before: before,
              after: {open: d.open, shown: shown(d)}, items: d.querySelectorAll('li').length,
              summary: d.querySelector('summary').textContent});
  }
  document.getElementById('out').textContent = JSON.stringify(out);
});
</script></body></html>
"""


class Page(html.parser.HTMLParser):
    """The elements, the section each link and list item sits in, and the summary counts."""

    def __init__(self):
        super().__init__()
        self.elements, self.section, self.links = set(), None, []
        self.items, self.counts, self._in_count, self._td = {}, {}, False, []
        # The view by page: rows of findings under each page's link.
        self.by_page, self._page, self._in_page_link = {}, None, False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.elements.add(tag)
        if self.section == "pages":
            if tag == "div" and attrs.get("class") == "page":
                self._page = None
                self._in_page_link = True
            elif tag == "a" and self._in_page_link:
                self._page = urllib.parse.unquote_to_bytes(
                    urllib.parse.urlsplit(attrs["href"]).path)
                self.by_page[self._page] = 0
                self._in_page_link = False
            elif tag == "td" and attrs.get("class") == "line":
                self.by_page[self._page] += 1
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
    common = [tool, "--quiet", "--check", "--fail-on", "none", "--report", ",".join(REPORTS)]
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
    problems += check_by_page(doc, page)
    problems += check_folds(doc, chromium, report, tmp)
    # Without --report the page lists the external addresses too.
    subprocess.run([tool, "--quiet", "--check", "--fail-on", "none", "--html-report", report, start],
                   capture_output=True, check=True)
    plain = Page()
    with open(report, encoding="utf-8") as f:
        plain.feed(f.read())
    if plain.counts.get("external") != len(doc["external"]):
        problems.append(f"by default the page shows {plain.counts.get('external')} external "
                        f"addresses, the JSON {len(doc['external'])}")
    return problems


def check_by_page(doc, page):
    """Per referring page as many findings as the JSON's reports have from it."""
    root = os.fsencode(doc["root"])
    want = {}
    for name in REPORTS:
        for entry in doc[name]:
            for r in entry.get("referrers", []):
                key = root + os.fsencode(r["page"])
                want[key] = want.get(key, 0) + 1
    if page.by_page != want:
        return [f"the view by page shows {page.by_page}, the JSON has {want}"]
    if page.counts.get("pages") != len(want):
        return [f"the view by page counts {page.counts.get('pages')} pages, not {len(want)}"]
    return []


def check_folds(doc, chromium, report, tmp):
    """Exactly the targets with more than ten referrers are folded, closed, and open on a click."""
    harness = os.path.join(tmp, "harness.html")
    with open(harness, "w", encoding="utf-8") as f:
        f.write(HARNESS % html.escape(file_url(report)))
    run = dump_dom(chromium, file_url(harness), os.path.join(tmp, "profile-fold"))
    found = re.search(r'<pre id="out">(.*?)</pre>', run.stdout, re.S)
    if not found or not found.group(1):
        return ["the report could not be opened in its frame: " + run.stderr[-2000:]]
    folds = json.loads(html_module.unescape(found.group(1)))
    long_lists = sorted(len(t["referrers"]) for name in REPORTS if name != "orphans"
                        for t in doc[name] if len(t["referrers"]) > 10)
    problems = []
    if not long_lists:
        problems.append("the fixture has no target with more than ten referrers")
    if sorted(f["items"] for f in folds) != long_lists:
        problems.append(f"folded lists of {[f['items'] for f in folds]} referrers, "
                        f"the JSON has lists of {long_lists} above ten")
    for f in folds:
        if f["before"] != {"open": False, "shown": 0}:
            problems.append(f"{f['target']}: folded list shown before a click: {f['before']}")
        if f["after"] != {"open": True, "shown": f["items"]}:
            problems.append(f"{f['target']}: a click shows {f['after']} of {f['items']}")
        if f["summary"] != f"{f['items']} referrers":
            problems.append(f"{f['target']}: summary {f['summary']!r}")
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
