#!/usr/bin/env python3
"""Compares what tavisk-scan --check and the peer link checkers call broken.

    compare_broken.py DIR

DIR (bench/out/broken) holds sites.tsv (site, label, root, start, list of planted faults
or "-") and, per site, one output of each tool, written by run.sh outside the timing:

    SITE-tavisk.json            tavisk-scan --check --format json --report broken,anchors
    SITE-tavisk-case.json       the same with --report case (targets that exist in another case)
    SITE-linklint/              linklint's -doc folder (errorX.txt, errorAX.txt)
    SITE-linkchecker.csv        linkchecker -o csv
    SITE-check-html-links.json  node chl-htm.mjs ROOT --json
    SITE-hyperlink.tap          hyperlink's TAP output, run from ROOT

Each output becomes two sorted sets of targets below the root: missing files, and
missing anchors ("page#name", kept apart; an anchor in a page that is itself missing is
counted with the missing file only). Names that a tool prints percent-encoded are
decoded; folder targets lose their trailing "/". For every peer it prints how many
targets each side found and the targets that only one side found, each with what is on
disk (file, folder, no such file, another case; for anchors, whether the page has that id
or name) and one reference that names it. When the site has a list of planted faults,
it also prints which tool found each of them.
"""

import csv
import html
import json
import os
import re
import sys
from urllib.parse import unquote, urlsplit

PEERS = ["linklint", "linkchecker", "check-html-links", "hyperlink"]
SHOW = 25  # entries printed per list of differences; the rest are counted


class Found:
    """What one tool reported on one site: target -> one example reference, and
    target -> the referring pages that the tool names (some name only the first)."""

    def __init__(self):
        self.files = {}
        self.anchors = {}
        self.referrers = {}
        self.remark = ""

    def add(self, kind, target, example, page=None):
        getattr(self, kind).setdefault(target, example)
        pages = self.referrers.setdefault(target, set())
        if page:
            pages.add(page)

    def settle(self):
        # An anchor in a missing page is the missing page's fault.
        for a in list(self.anchors):
            if a.split("#", 1)[0] in self.files:
                del self.anchors[a]
        # Folder targets lose their trailing "/".
        for d in (self.files, self.anchors):
            for key in [k for k in d if k.endswith("/") and k != "/"]:
                d.setdefault(key.rstrip("/"), d.pop(key))
                self.referrers.setdefault(key.rstrip("/"), set()).update(self.referrers.pop(key))


def below(root, path, decode=False):
    """PATH (absolute, or relative to ROOT) as a path below ROOT."""
    if decode:
        path = unquote(path)
    frag = ""
    if "#" in path:
        path, frag = path.split("#", 1)
        frag = "#" + frag
    full = os.path.normpath(os.path.join(root, path))
    rel = os.path.relpath(full, root)
    if rel.startswith(".."):
        rel = full + " (outside the root)"
    return rel + frag


def tavisk(root, path):
    f = Found()
    data = json.load(open(path, encoding="utf-8"))
    for kind in ("broken", "anchors"):
        for entry in data.get(kind, []):
            target = below(root, entry["target"])
            for r in entry["referrers"]:
                f.add("files" if kind == "broken" else "anchors", target,
                      "%s:%s %s" % (below(root, r["page"]), r["line"], r["ref"]), below(root, r["page"]))
    return f


def tavisk_case(root, path):
    try:
        data = json.load(open(path, encoding="utf-8"))
    except (OSError, ValueError):
        return {}
    return {below(root, e["target"]): below(root, e["onDisk"]) for e in data.get("case", [])}


def linklint(root, folder):
    f = Found()
    for name, kind in (("errorX.txt", "files"), ("errorAX.txt", "anchors")):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            continue
        section = None
        target = None
        for line in open(path, encoding="utf-8", errors="replace"):
            line = line.rstrip("\n")
            m = re.match(r"# ERROR\s+\d+\s+(.*)", line)
            if m:
                section = m.group(1)
                continue
            if section is None or "missing" not in section:
                continue
            if line.startswith("/"):
                target = below(root, line[1:], decode=True)
                f.add(kind, target, "")
            elif target and line.startswith("    /"):
                # A page of "used in N files:"; the first is the example.
                page = below(root, line.strip()[1:], decode=True)
                getattr(f, kind)[target] = getattr(f, kind)[target] or page
                f.add(kind, target, "", page)
    return f


def linkchecker(root, path):
    f = Found()
    lines = [l for l in open(path, encoding="utf-8", errors="replace") if not l.startswith("#")]
    for row in csv.DictReader(lines, delimiter=";"):
        if row.get("valid") != "False":
            continue
        url = row.get("url") or row.get("urlname") or ""
        parts = urlsplit(url)
        target = unquote(parts.path) if parts.scheme == "file" else url
        parent = below(root, unquote(urlsplit(row.get("parentname") or "").path))
        f.add("files", below(root, target), "%s:%s %s" % (parent, row.get("line", ""), row.get("urlname", "")),
              parent)
    return f


def check_html_links(root, path):
    f = Found()
    data = json.load(open(path, encoding="utf-8"))
    for e in data["errors"]:
        for u in e["usage"]:
            page = below(root, u["file"])
            example = "%s:%s %s=%s" % (page, u["line"], u["attribute"], u["value"])
            if e.get("exists"):
                f.add("anchors", below(root, e["filePath"] + "#" + u["anchor"], decode=True), example, page)
            else:
                f.add("files", below(root, e["filePath"], decode=True), example, page)
    return f


def hyperlink(root, path):
    f = Found()
    text = open(path, encoding="utf-8", errors="replace").read()
    if not re.search(r"^1\.\.\d+$", text, re.M):
        f.ok = False
        f.remark = "its TAP output has no plan line: it did not finish"
    for m in re.finditer(r"^not ok \d+ (\S+) (.*)\n((?:  .*\n)*)", text, re.M):
        op, name, body = m.group(1), m.group(2), m.group(3)
        at = re.search(r"^\s+at: (.*)$", body, re.M)
        example = at.group(1) if at else ""
        # Only the first referrer: "PAGE:LINE:COLUMN <element ...>".
        page = below(root, example.split(":", 1)[0]) if at else None
        if op == "load":
            f.add("files", below(root, name), example, page)
        elif op == "fragment-check":
            page, href = name.split(" --> ", 1)
            if href.startswith("#"):
                target = page + href
            elif href.startswith("/"):
                target = href[1:]
            else:
                target = os.path.join(os.path.dirname(page), href)
            f.add("anchors", below(root, target, decode=True), example, page)
        else:
            f.add("files", "(%s) %s" % (op, name), example, page)
    return f


def on_disk(root, target):
    """What the disk holds for TARGET (a path below ROOT, maybe with #name)."""
    path, _, name = target.replace(" (outside the root)", "").partition("#")
    path = os.path.join(root, path)  # an absolute path stays as it is
    if "#" in target:
        page = path
        if not os.path.isfile(page):
            return "no such page"
        text = open(page, encoding="utf-8", errors="replace").read()
        quoted = re.escape(html.escape(name, quote=True))
        has_id = re.search(r'\bid\s*=\s*["\']?%s["\'\s>]' % quoted, text) is not None
        has_name = re.search(r'<a\b[^>]*\bname\s*=\s*["\']?%s["\'\s>]' % quoted, text, re.I) is not None
        return "page has %s" % ("id=" if has_id else "name=" if has_name else "no such id or name")
    if os.path.isdir(path):
        return "folder" + (" with index.htm" if os.path.isfile(os.path.join(path, "index.htm")) else "")
    if os.path.isfile(path):
        return "file exists"
    folder, base = os.path.split(path)
    try:
        other = [n for n in os.listdir(folder) if n.lower() == base.lower()]
    except OSError:
        other = []
    return "no such file" + (" (on disk as %s)" % other[0] if other else "")


def summarise(root, only, case):
    """Lines for the targets in ONLY (target -> example), grouped by what is on disk."""
    groups = {}
    for target in sorted(only):
        groups.setdefault(on_disk(root, target), []).append(target)
    lines = []
    for disk, targets in sorted(groups.items(), key=lambda g: -len(g[1])):
        lines.append("      %d: %s" % (len(targets), disk))
        for t in targets[:SHOW]:
            extra = "  [tavisk: case report]" if t in case else ""
            lines.append("        %s  <- %s%s" % (t, only[t] or "?", extra))
        if len(targets) > SHOW:
            lines.append("        ... %d more" % (len(targets) - SHOW))
    return lines


def planted(path, tools, case):
    rows = list(csv.DictReader(open(path, encoding="utf-8"), delimiter="\t"))
    names = ["tavisk"] + [p for p in PEERS if p in tools]
    out = ["  planted faults (Y found, y found under the name as written with &amp;, - missed; on",
           "  \"fine\" rows: FP reported from the planting page, ? reported, but the tool names",
           "  another referring page only, ok not reported):",
           "    %-17s %-34s %-7s %s" % ("kind", "target", "expect", " ".join("%-6s" % n[:6] for n in names))]
    for row in rows:
        target, expect = row["target"], row["expect"]
        # A folder link may be reported as the folder or as its index.html.
        forms = {target, target + "/index.html"}
        marks = []
        for n in names:
            f = tools[n]
            hits = [t for t in forms if t in f.files or t in f.anchors]
            if n == "tavisk" and target in case:
                hits.append(target)
            escaped = html.escape(target, quote=False)
            if expect != "fine":
                marks.append("Y" if hits else "y" if escaped != target and escaped in f.files else "-")
            elif not hits:
                marks.append("ok")
            elif any(row["page"] in f.referrers.get(t, ()) for t in hits):
                marks.append("FP")
            else:
                marks.append("?")
        out.append("    %-17s %-34s %-7s %s" % (row["kind"], target[:34], expect,
                                                " ".join("%-6s" % m for m in marks)))
    return out


def main():
    folder = sys.argv[1]
    for line in open(os.path.join(folder, "sites.tsv"), encoding="utf-8"):
        site, label, root, start, injected = line.rstrip("\n").split("\t")
        pre = os.path.join(folder, site)
        readers = {
            "tavisk": (tavisk, pre + "-tavisk.json"),
            "linklint": (linklint, pre + "-linklint"),
            "linkchecker": (linkchecker, pre + "-linkchecker.csv"),
            "check-html-links": (check_html_links, pre + "-check-html-links.json"),
            "hyperlink": (hyperlink, pre + "-hyperlink.tap"),
        }
        tools = {}
        print()
        print("== %s (%s)" % (label, root))
        for name, (read, path) in readers.items():
            if not os.path.exists(path):
                print("  %s: no output (%s)" % (name, os.path.basename(path)))
                continue
            try:
                f = read(root, path)
            except Exception as e:  # a tool's output that cannot be read is a finding too
                print("  %s: output not understood (%s: %s)" % (name, type(e).__name__, e))
                continue
            f.settle()
            tools[name] = f
        if "tavisk" not in tools:
            print("  no tavisk output: nothing to compare")
            continue
        case = tavisk_case(root, pre + "-tavisk-case.json")
        t = tools["tavisk"]
        print("  %-17s %6s %8s" % ("tool", "files", "anchors"))
        for name, f in tools.items():
            extra = "  (+%d in its case report)" % len(case) if name == "tavisk" and case else ""
            print("  %-17s %6d %8d%s%s" % (name, len(f.files), len(f.anchors), extra,
                                          "  " + f.remark if f.remark else ""))
        for peer in PEERS:
            if peer not in tools:
                continue
            p = tools[peer]
            print("  -- tavisk vs %s" % peer)
            same = True
            for kind in ("files", "anchors"):
                mine, theirs = getattr(t, kind), getattr(p, kind)
                for who, only in (("tavisk", {k: v for k, v in mine.items() if k not in theirs}),
                                  (peer, {k: v for k, v in theirs.items() if k not in mine})):
                    if only:
                        same = False
                        print("    only %s (%s): %d" % (who, kind, len(only)))
                        print("\n".join(summarise(root, only, case)))
            if same:
                print("    same lists")
        if injected != "-" and os.path.exists(injected):
            print("\n".join(planted(injected, tools, case)))


if __name__ == "__main__":
    main()
