#!/usr/bin/env python3
"""Opens site maps written by tavisk-scan in headless chromium and checks what the browser sees.

A fixture site is built in a temporary folder and scanned several times, each run writing a map
with other options. One harness page loads every map in an iframe (sandboxed: no script of a map
runs, so injected markup cannot stall the page with a dialog), and once all have loaded it
writes a JSON summary of each map's DOM into its own DOM, which chromium's --dump-dom prints.
The checks run on that summary, against the --format tsv listing of the same scan:
  - one table row per node that the run's filters keep (a repeat goes with its original's kind);
  - no element beyond html/head/title/body/table/tbody/tr/td/i/a, and no attribute on a link
    but href, so an escaped name or link cannot turn into markup;
  - each row's link text is the node's name (its path when the name is empty), in italics
    exactly for a repeat;
  - each link to a local target that exists resolves, as the browser resolves it, to the file
    URL of that very file with its on-disk spelling; an external link to its own URL;
  - no link leads anywhere but to a file, http, https or ftp URL: a reference with another
    scheme (javascript:, data:, mailto:) is a row of plain text with the node's name.

Usage: sitemap_browser_test.py --scan PATH_TO_tavisk-scan
Exit status: 0 all checks hold, 1 a check failed, 77 no browser (chromium on PATH, or the
program named by TAVISK_CHROMIUM).
"""

import argparse
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

SKIP = 77

KIND_OTHER, KIND_PAGE, KIND_PICTURE, KIND_REPEAT, KIND_EXTERNAL, KIND_ANCHOR, KIND_FOLDER = range(7)

FILTER_KINDS = {
    "--no-other": KIND_OTHER,
    "--no-pictures": KIND_PICTURE,
    "--no-external": KIND_EXTERNAL,
    "--no-indoc": KIND_ANCHOR,
    "--no-folders": KIND_FOLDER,
}

# Files on disk with mixed case; the pages link them in other cases. "Files/" is only reached as
# a folder (no start page in it), so --explore-folders lists it, names full of markup included.
SITE = {
    "index.htm": """<html><body>
<a href="docs/manual.htm">Manual</a>
<img src="img/logo.gif">
<a href="http://example.invalid/news">News</a>
<a href="#top">Top</a>
<a href="missing.htm">Gone</a>
<a href="DOCS/MANUAL.HTM">Manual again</a>
<a href="files/">Files</a>
<a href="javascript:alert(1)">Script</a>
<a href=" JavaScript:alert(2)">Script</a>
<a href="data:text/html,<b>x</b>">Data</a>
<a href="mailto:someone@example.invalid">Mail</a>
<a href="mailto:list.htm">A page whose name reads as a scheme</a>
</body></html>
""",
    "mailto:list.htm": "<html><body>list</body></html>\n",
    "Docs/Manual.HTM": """<html><body>
<a href="../index.htm">Home</a>
<img src="../IMG/LOGO.GIF">
<a href="#part2">Part 2</a>
<a href="GUIDE/intro.HTM">Guide</a>
</body></html>
""",
    "Docs/Guide/Intro.htm": """<html><body>
<img src="../../Img/logo.gif">
<a href="http://example.invalid/news">News</a>
</body></html>
""",
    "Img/Logo.GIF": "GIF89a\x01\x00\x01\x00\x00\x00\x00;",
    'Files/A <b> & "C" d.txt': "plain text\n",
    "Files/<img src=x onerror=alert(1)>.htm": '<a href="../index.htm">home</a>\n',
}

ROOT_NAME = "My Site"

# Map file name in the root folder, and the options of its run. SiteMap.html is written by a
# bare --sitemap, which puts it there itself; the others are named with --sitemap=PATH.
RUNS = [
    ("SiteMap.html", []),
    ("Filtered.html", ["--no-pictures", "--no-external"]),
    ("Absolute.html", ["--absolute", "--no-indoc", "--no-folders"]),
]

ALLOWED_CHAINS = {
    "html",
    "html/head",
    "html/head/title",
    "html/body",
    "html/body/table",
    "html/body/table/tbody",
    "html/body/table/tbody/tr",
    "html/body/table/tbody/tr/td",
    "html/body/table/tbody/tr/td/a",
    "html/body/table/tbody/tr/td/i",
    "html/body/table/tbody/tr/td/i/a",
}

HARNESS_SCRIPT = r"""
function summarise(doc) {
  const elements = [];
  for (const el of doc.getElementsByTagName('*')) {
    const chain = [];
    for (let e = el; e; e = e.parentElement) chain.unshift(e.localName);
    elements.push({chain: chain.join('/'), attrs: el.getAttributeNames()});
  }
  const rows = [];
  for (const tr of doc.getElementsByTagName('tr')) {
    rows.push({text: tr.textContent, links: Array.from(tr.getElementsByTagName('a'), a => ({
      href: a.href, text: a.textContent, italic: a.closest('i') !== null}))});
  }
  return {url: doc.URL, elements: elements, rows: rows};
}
window.addEventListener('load', () => {
  const out = {};
  for (const frame of document.getElementsByTagName('iframe')) {
    try {
      out[frame.dataset.map] = summarise(frame.contentDocument);
    } catch (e) {
      out[frame.dataset.map] = {error: String(e)};
    }
  }
  document.getElementById('out').textContent = JSON.stringify(out);
});
"""


class CheckFailed(Exception):
    pass


def find_chromium():
    name = os.environ.get("TAVISK_CHROMIUM") or "chromium"
    return shutil.which(name)


def build_site(root):
    for rel, text in SITE.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="latin-1", newline="") as f:
            f.write(text)


def read_tsv(text):
    nodes = []
    for line in text.splitlines():
        fields = line.split("\t")
        if len(fields) != 9:
            raise CheckFailed(f"tsv line without 9 fields: {line!r}")
        nodes.append({"id": int(fields[0]), "kind": int(fields[2]), "path": fields[5],
                      "name": fields[6]})
    return nodes


def written_nodes(nodes, options):
    """The nodes a map keeps: a repeat is judged by the kind of the first node of its path that
    is not a repeat, and is left out when there is none."""
    dropped = {FILTER_KINDS[o] for o in options if o in FILTER_KINDS}
    original = {}
    for n in nodes:
        if n["kind"] != KIND_REPEAT:
            original.setdefault(n["path"], n["kind"])
    kept = []
    for n in nodes:
        kind = original.get(n["path"]) if n["kind"] == KIND_REPEAT else n["kind"]
        if kind is not None and kind not in dropped:
            kept.append(n)
    return kept


def on_disk(path):
    """The existing file or folder that `path` names when case is ignored, spelled as on disk;
    None when there is none."""
    current = "/"
    for part in [p for p in path.split("/") if p]:
        try:
            entries = os.listdir(current)
        except OSError:
            return None
        match = part if part in entries else next(
            (e for e in entries if e.lower() == part.lower()), None)
        if match is None:
            return None
        current = os.path.join(current, match)
    return current


def is_external(path):
    return re.match(r"(?i)(https?|ftp):", path) is not None


def foreign_scheme(href):
    """The scheme a browser reads at the start of a link target, when it is none of those a
    site map may link to; None otherwise."""
    found = re.match(r"[\x00-\x20]*([a-zA-Z][a-zA-Z0-9+.-]*):", re.sub(r"[\t\n\r]", "", href))
    if found and found.group(1).lower() not in ("http", "https", "ftp", "file"):
        return found.group(1)
    return None


def href_of(node, root, options):
    """The link target of a node as the map would give it without the scheme rule."""
    if "--absolute" in options or not node["path"].startswith(root.lower()):
        return node["path"]
    return node["path"][len(root):]


def scan(tool, start, root, map_path, options):
    sitemap = ["--sitemap"] if os.path.basename(map_path) == "SiteMap.html" else [
        "--sitemap=" + map_path]
    cmd = [tool, "--quiet", "--explore-folders", "--format", "tsv", *sitemap, *options,
           start, root]
    run = subprocess.run(cmd, capture_output=True, text=True, encoding="utf-8")
    if run.returncode != 0:
        raise CheckFailed(f"{' '.join(cmd)} exited {run.returncode}: {run.stderr.strip()}")
    if not os.path.isfile(map_path):
        raise CheckFailed(f"{' '.join(cmd)} wrote no map at {map_path}")
    return read_tsv(run.stdout)


def file_url(path):
    return urllib.parse.urljoin("file:", urllib.request.pathname2url(path))


def write_harness(path, maps):
    frames = "\n".join(
        f'<iframe sandbox="allow-same-origin" data-map="{html.escape(name)}" '
        f'src="{html.escape(file_url(p))}"></iframe>'
        for name, p in maps)
    with open(path, "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n"
                f"<pre id=\"out\"></pre>\n{frames}\n<script>{HARNESS_SCRIPT}</script>\n"
                "</body></html>\n")


def dump_dom(chromium, url, profile):
    """Chromium, headless, loads `url` and prints the DOM it made; the finished run."""
    cmd = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile, "--allow-file-access-from-files"]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")
    try:
        return subprocess.run(cmd + ["--dump-dom", url], capture_output=True, text=True,
                              timeout=120)
    except subprocess.TimeoutExpired:
        raise CheckFailed(f"chromium did not finish loading {url}")


def browser_view(chromium, harness, profile):
    run = dump_dom(chromium, file_url(harness), profile)
    found = re.search(r'<pre id="out">(.*?)</pre>', run.stdout, re.S)
    if run.returncode != 0 or not found or not found.group(1):
        raise CheckFailed(f"chromium (exit {run.returncode}) gave no summary; stderr:\n"
                          + run.stderr[-3000:])
    return json.loads(html.unescape(found.group(1)))


def check_map(view, nodes, options, root):
    """What is wrong with one map as the browser saw it, in the order found."""
    if "error" in view:
        return [f"the map could not be read in its frame: {view['error']}"]
    problems = []
    for el in view["elements"]:
        if el["chain"] not in ALLOWED_CHAINS:
            problem = f"unexpected element {el['chain']}"
        elif el["chain"].endswith("/a") and el["attrs"] != ["href"]:
            problem = f"link with attributes {el['attrs']}"
        else:
            continue
        if problem not in problems:
            problems.append(problem)
    expected = written_nodes(nodes, options)
    rows = view["rows"]
    for row in rows:
        for link in row["links"]:
            scheme = urllib.parse.urlsplit(link["href"]).scheme
            if scheme not in ("file", "http", "https", "ftp"):
                problems.append(f"a link to {link['href']!r}, of scheme {scheme!r}")
    if len(rows) != len(expected):
        texts = [row["text"].strip() for row in rows]
        problems.append(f"{len(rows)} table rows for {len(expected)} written nodes: rows "
                        f"{texts}, nodes {[n['name'] for n in expected]}")
        return problems  # rows and nodes no longer pair up
    for node, row in zip(expected, rows):
        where = f"row of node {node['id']} ({node['path']})"
        links = row["links"]
        target = on_disk(node["path"]) if node["path"].startswith("/") else None
        shown = node["name"] or node["path"]
        if target is None and foreign_scheme(href_of(node, root, options)):
            if links or row["text"].strip() != shown:
                problems.append(f"{where}: a link or other text for a foreign scheme: {row}")
            continue
        if len(links) != 1:
            problems.append(f"{where}: {len(links)} links")
            continue
        link = links[0]
        if link["text"].strip() != shown:
            problems.append(f"{where}: link text {link['text']!r}, shown as {shown!r}")
        if link["italic"] != (node["kind"] == KIND_REPEAT):
            problems.append(f"{where}: italic {link['italic']} for kind {node['kind']}")
        href = link["href"]
        if node["path"] == "#":
            continue  # an in-document anchor points back into the map itself
        if is_external(node["path"]):
            if href != node["path"]:
                problems.append(f"{where}: external link resolves to {href}")
            continue
        if target is None:
            continue  # a missing target: nothing on disk to reach
        url = urllib.parse.urlsplit(href)
        resolved = urllib.parse.unquote(url.path)
        if url.scheme != "file" or url.query or url.fragment:
            problems.append(f"{where}: link resolves to {href}, not to a plain file URL")
        elif not os.path.exists(resolved):
            problems.append(f"{where}: link resolves to {href}, which does not exist")
        elif resolved.rstrip("/") != target.rstrip("/"):
            problems.append(f"{where}: link resolves to {resolved}, the file is {target}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scan", required=True, help="path to tavisk-scan")
    args = parser.parse_args()
    chromium = find_chromium()
    if not chromium:
        print("chromium not found (install chromium or set TAVISK_CHROMIUM); skipped")
        return SKIP
    tool = os.path.abspath(args.scan)
    if not os.access(tool, os.X_OK):
        print(f"FAIL: no tavisk-scan at {tool}")
        return 1
    with tempfile.TemporaryDirectory(prefix="tavisk-browser-") as tmp:
        tmp = os.path.realpath(tmp)
        root = os.path.join(tmp, ROOT_NAME)
        build_site(root)
        start = os.path.join(root, "index.htm")
        try:
            listings, maps = {}, []
            for name, options in RUNS:
                map_path = os.path.join(root, name)
                listings[name] = scan(tool, start, root, map_path, options)
                maps.append((name, map_path))
            harness = os.path.join(tmp, "harness.html")
            write_harness(harness, maps)
            views = browser_view(chromium, harness, os.path.join(tmp, "profile"))
            problems = []
            for name, options in RUNS:
                if name not in views:
                    problems.append(f"{name}: missing from the browser's summary")
                    continue
                problems += [f"{name}: {p}"
                             for p in check_map(views[name], listings[name], options, root + "/")]
        except CheckFailed as e:
            print(f"FAIL: {e}")
            return 1
    if problems:
        print("FAIL:\n  " + "\n  ".join(problems))
        return 1
    counts = ", ".join(f"{n}: {len(views[n]['rows'])} rows" for n, _ in RUNS)
    print(f"ok: site maps as chromium sees them ({counts})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
