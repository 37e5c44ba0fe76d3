#!/usr/bin/env python3
"""Copies a site made by gensite.py and plants a fixed set of link faults in the copy.

    injectfaults.py SRC DST [--list PATH] [--seed S] [--delete N]

The copy gets N deleted pages that other pages link to (chosen so that every other page
stays reachable from index.htm: nothing is cut off, only the links to the deleted pages
break), and, each in a page of its own, references that a checker must find broken
(a case-changed name, a missing anchor, srcset, CSS url(), meta refresh, a root-relative
name, percent-encoded and entity-encoded names, a query, a missing folder, <link>,
<iframe>, "../") next to references that must NOT be reported (the same forms aimed at
files that exist, a reference inside an HTML comment, javascript: and mailto: links, an
anchor made by <a name>, a root-relative link to an existing page).

The list PATH (default DST/../injected.tsv) gets one line per planted reference or
deleted page: kind, the page it is in, the reference as written, the target below the
root that it names (decoded; "page#name" for an anchor), and the expected verdict:
"broken" (the file is missing), "anchor" (the page exists, the anchor does not),
"case" (the file exists only in another case) or "fine" (nothing to report).
The same SRC, seed and count give the same copy and the same list.
"""

import argparse
import os
import random
import re
import shutil
import sys
from collections import deque

MARKER = ".injectfaults"
START = "index.htm"
REF = re.compile(r'(?:href|src)="([^"]*)"')


def pages_of(root):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".htm"):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def page_links(root, page, folders=True):
    """The pages (relative to root) that PAGE links to: fragments dropped, external links
    left out, a folder link taken as a link to the folder's index.htm (or left out, when
    not FOLDERS)."""
    text = open(os.path.join(root, page), encoding="utf-8").read()
    out = set()
    for ref in REF.findall(text):
        if ":" in ref or ref.startswith("#"):
            continue
        target = os.path.normpath(os.path.join(os.path.dirname(page), ref.split("#")[0]))
        if os.path.isdir(os.path.join(root, target)):
            if not folders:
                continue
            target = os.path.join(target, START)
        if target.endswith(".htm"):
            out.add(target)
    return out


def reachable(links, gone):
    seen = {START}
    todo = deque([START])
    while todo:
        for target in links.get(todo.popleft(), ()):
            if target not in seen and target not in gone:
                seen.add(target)
                todo.append(target)
    return seen


def insert(path, where, markup):
    """Puts MARKUP in front of the first WHERE ("</head>" or "</body>") of the page."""
    text = open(path, encoding="utf-8").read()
    at = text.index(where)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:at] + markup + "\n" + text[at:])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("src")
    ap.add_argument("dst")
    ap.add_argument("--list", help="where to write the list of faults")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--delete", type=int, default=5, help="pages to delete")
    args = ap.parse_args()
    src = os.path.abspath(args.src)
    dst = os.path.abspath(args.dst)
    listing = args.list or os.path.join(os.path.dirname(dst), "injected.tsv")

    if not os.path.isfile(os.path.join(src, START)) or not os.path.isfile(os.path.join(src, ".gensite")):
        sys.exit("injectfaults.py: %s is not a site made by gensite.py" % src)
    if os.path.exists(dst):
        if not os.path.isfile(os.path.join(dst, MARKER)):
            sys.exit("injectfaults.py: %s exists and was not made by injectfaults.py" % dst)
        shutil.rmtree(dst)
    shutil.copytree(src, dst, ignore=shutil.ignore_patterns(".gensite"))
    open(os.path.join(dst, MARKER), "w").close()

    rng = random.Random(args.seed)
    pages = pages_of(dst)
    links = {p: page_links(dst, p) for p in pages}
    plain = {p: page_links(dst, p, folders=False) for p in pages}
    referrers = {}
    for page, targets in links.items():
        for t in targets - {page}:
            referrers.setdefault(t, []).append(page)
    everything = reachable(links, set())
    rows = []

    # Pages to delete: linked from two pages or more, and none of them the only way to
    # reach another page.
    candidates = sorted(p for p in pages if p != START and not p.endswith("/" + START)
                        and len(referrers.get(p, ())) >= 2)
    rng.shuffle(candidates)
    gone = set()
    for page in candidates:
        if len(gone) == args.delete:
            break
        if reachable(links, gone | {page}) == everything - gone - {page}:
            gone.add(page)
    for page in sorted(gone):
        os.remove(os.path.join(dst, page))
        rows.append(("deleted", "-", "-", page, "broken",
                     "linked from %d pages" % len(referrers[page])))

    # Host pages for the planted references, one fault each: not deleted, and reachable
    # without following a folder link, so that a checker that does not take index.htm as
    # a folder's page still reads every one of them.
    hosts = sorted(p for p in reachable(plain, gone) if p != START)
    rng.shuffle(hosts)
    top = [p for p in hosts if "/" not in p]
    sub = [p for p in hosts if "/" in p]
    pictures = sorted(os.listdir(os.path.join(dst, "img")))
    picture = rng.choice(pictures)
    folders = sorted(d for d in os.listdir(dst) if os.path.isfile(os.path.join(dst, d, START)))
    folder = rng.choice(folders)
    page_a = top.pop()      # an existing top-level page that the controls aim at
    ext_pages = [p for p in top if p != page_a]

    # A page whose name needs percent-encoding, and an anchor made by <a name> only.
    spaced = "two words.htm"
    with open(os.path.join(dst, spaced), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
                '<title>Two words</title>\n</head>\n<body>\n<p>A page whose name has a space.'
                '</p>\n<p><a name="only-name"></a>Named by an a element only.</p>\n'
                '</body>\n</html>\n')

    cap = page_a[0].upper() + page_a[1:]
    cap_pic = "img/" + picture[0].upper() + picture[1:]
    plants = [
        # kind, where, markup, ref as written, target, expected verdict
        ("case", "</body>", '<p><a href="%s">case</a></p>' % cap, cap, cap, "case"),
        ("case-img", "</body>", '<p><img src="%s" alt=""></p>' % cap_pic, cap_pic, cap_pic, "case"),
        ("anchor", "</body>", '<p><a href="%s#no-such-anchor">anchor</a></p>' % page_a,
         page_a + "#no-such-anchor", page_a + "#no-such-anchor", "anchor"),
        ("anchor-here", "</body>", '<p><a href="#nowhere-here">here</a></p>', "#nowhere-here",
         "@HOST#nowhere-here", "anchor"),
        ("srcset", "</body>",
         '<p><img src="img/%s" srcset="img/missing-2x.gif 2x, img/%s 1x" alt=""></p>'
         % (picture, picture), "img/missing-2x.gif", "img/missing-2x.gif", "broken"),
        ("css-style-attr", "</body>",
         '<div style="background-image: url(\'img/missing-bg.gif\')"></div>',
         "img/missing-bg.gif", "img/missing-bg.gif", "broken"),
        ("css-style-elem", "</head>", '<style>body { background: url(missing-style.gif) }</style>',
         "missing-style.gif", "missing-style.gif", "broken"),
        ("meta-refresh", "</head>", '<meta http-equiv="refresh" content="600; url=missing-refresh.htm">',
         "missing-refresh.htm", "missing-refresh.htm", "broken"),
        ("root-relative", "</body>", '<p><a href="/missing-root.htm">root</a></p>',
         "/missing-root.htm", "missing-root.htm", "broken"),
        ("percent", "</body>", '<p><a href="missing%20file.htm">pct</a></p>',
         "missing%20file.htm", "missing file.htm", "broken"),
        ("percent-utf8", "</body>", '<p><a href="caf%C3%A9.htm">pct</a></p>',
         "caf%C3%A9.htm", "caf\u00e9.htm", "broken"),
        ("entity", "</body>", '<p><a href="tom&amp;jerry.htm">ent</a></p>',
         "tom&amp;jerry.htm", "tom&jerry.htm", "broken"),
        ("query", "</body>", '<p><a href="missing-query.htm?page=2">query</a></p>',
         "missing-query.htm?page=2", "missing-query.htm", "broken"),
        ("folder", "</body>", '<p><a href="no-such-folder/">folder</a></p>',
         "no-such-folder/", "no-such-folder", "broken"),
        ("stylesheet", "</head>", '<link rel="stylesheet" href="missing.css">',
         "missing.css", "missing.css", "broken"),
        ("iframe", "</body>", '<iframe src="missing-frame.htm"></iframe>',
         "missing-frame.htm", "missing-frame.htm", "broken"),
        ("up", "@SUB</body>", '<p><a href="../missing-up.htm">up</a></p>',
         "../missing-up.htm", "missing-up.htm", "broken"),
        # References that name nothing missing.
        ("ok-percent", "</body>", '<p><a href="two%20words.htm">pct</a></p>',
         "two%20words.htm", spaced, "fine"),
        ("ok-name-anchor", "</body>", '<p><a href="two%20words.htm#only-name">name</a></p>',
         "two%20words.htm#only-name", spaced + "#only-name", "fine"),
        ("ok-root-relative", "@SUB</body>", '<p><a href="/%s">root</a></p>' % page_a,
         "/" + page_a, page_a, "fine"),
        ("ok-folder-slash", "</body>", '<p><a href="%s/">folder</a></p>' % folder,
         folder + "/", folder, "fine"),
        ("ok-comment", "</body>", '<!-- <p><a href="commented-out.htm">old</a></p> -->',
         "commented-out.htm", "commented-out.htm", "fine"),
        ("ok-javascript", "</body>", '<p><a href="javascript:void(0)">js</a></p>',
         "javascript:void(0)", "-", "fine"),
        ("ok-mailto", "</body>", '<p><a href="mailto:someone@example.com">mail</a></p>',
         "mailto:someone@example.com", "-", "fine"),
    ]
    for kind, where, markup, ref, target, verdict in plants:
        host = sub.pop() if where.startswith("@SUB") else ext_pages.pop()
        where = where.replace("@SUB", "")
        insert(os.path.join(dst, host), where, markup)
        if target.startswith("@HOST"):
            target = host + target[len("@HOST"):]
        rows.append((kind, host, ref, target, verdict, ""))

    with open(listing, "w", encoding="utf-8") as f:
        f.write("kind\tpage\tref\ttarget\texpect\tnote\n")
        for row in rows:
            f.write("\t".join(row) + "\n")
    print("injectfaults.py: %s: %d pages deleted, %d references planted, listed in %s"
          % (dst, len(gone), len(plants), listing))


if __name__ == "__main__":
    main()
