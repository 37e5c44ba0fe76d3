#!/usr/bin/env python3
"""Random fixture sites for the differential test of the scan.

`generate(seed, dest)` builds one site under the new folder `dest` and
returns a `Site` record saying how to scan it.  The same seed always gives
the same site (apart from the absolute location).

What a site may hold, chosen at random:
  * folders up to three deep, some with the start file and some without,
    a hidden one, one named like a page, twins that differ only in case;
  * pages whose references use every row of the keyword table in upper,
    lower and mixed case, with double, single or no quotes, spaces around
    "=", refresh metas, open calls, frames, scripts and the 0xA7 rows;
  * references spelt with backslashes and capitals, "./", "../" (also past
    the root), "/" from the root, doubled slashes, "#anchors" and queries,
    external and odd absolute addresses, empty references, repeats and
    missing targets;
  * values longer than the value copy, keywords without context, a keyword
    at the very end of a page, a zero byte inside a page;
  * Windows-style spellings on disk (Docs/Manual.HTM linked as
    docs/manual.htm), non-UTF-8 names, names with spaces, tabs, line feeds,
    "#" and backslashes, hidden files, symbolic links (dangling ones too)
    and a FIFO named like a page.

Run as a script to build one site for a look:  sitegen.py SEED DEST
"""

import os
import random
import sys
from dataclasses import dataclass, field


@dataclass
class Site:
    root: bytes                 # the root folder as it is spelt on disk
    start_file: bytes           # START_FILE argument
    root_arg: object            # ROOT_DIR argument (bytes) or None
    start_names: list = field(default_factory=lambda: [b"index.htm"])
    # Extra option lists to run beside the standard ones.
    extra_options: list = field(default_factory=list)


def _rcase(rng, name, p=0.35):
    """Random capitals in the ASCII letters of `name`."""
    out = bytearray(name)
    for i, c in enumerate(out):
        if 97 <= c <= 122 and rng.random() < p:
            out[i] = c - 32
    return bytes(out)


FOLDER_NAMES = [b"docs", b"img", b"pages", b"sub dir", b"a", b"deep", b"x.htm",
                b"caf\xe9", b"old", b"archive", b"news", b"b"]
PAGE_NAMES = [b"page", b"about", b"news", b"contact", b"links", b"more", b"z"]
PAGE_EXTS = [b".htm", b".html", b".HTM", b".htmx", b".Htm", b".html"]
PICTURES = [b"logo.gif", b"photo.jpeg", b"pic.JPG", b"bg.bmp", b"clip.mpeg",
            b"x.jpe", b"film.mpg", b"icon.png"]
OTHERS = [b"data.txt", b"readme", b"file.", b"style.css", b"x.ht", b"notes.TXT",
          b"archive.zip"]
ODD_NAMES = [b"my page.htm", b"tab\tname.htm", b"nl\nname.htm", b"a#b.htm",
             b"back\\slash.htm", b"q?x.htm", b"\xe9t\xe9.htm", b"\xc9T\xc9.htm",
             b"SiteMap.html", b"_under.htm", b"[br].htm", b"~tilde.htm",
             b"UPPER.HTM", b"Mixed.Html", b"1.htm", b"caf\xe9.gif"]

# Reference texts that are not built from a target on disk.
FIXED_REFS = [
    b"", b"#top", b"#", b"./", b"../", b"../../", b"./#x",
    b"http://Host//A//b.htm", b"HTTPS://www.Example.COM/", b"ftp://host/file.zip",
    b"http://host", b"Http:relative.htm", b"mailto:someone@host",
    b"javascript:void(0)", b"://x", b"/://y", b"a/../page.htm", b"./../x.htm",
    b"page.htm?x=1", b"missing.htm", b"Missing/Page.HTM", b"//double/lead.htm",
    b"c:\\Site\\Page.htm", b"a\\b\\c.htm", b"no-dot-name", b"a\tb.htm",
    b"nl\nx.htm", b"cr\rx.htm", b"\xe9t\xe9.htm", b"trailing.", b"x.htm/",
    b"docs#frag", b"/", b"\\", b"..", b".", b"...htm",
]

# Markup forms, {R} standing for the reference.  Upper, lower and mixed case,
# all quote styles, spaces around "=", every keyword row.
FORMS = [
    b'<a href="{R}">', b'<A HREF="{R}">', b"<a href='{R}' class=x>",
    b'<a href = "{R}" >', b"<a href={R}>", b"<a href={R} target=_top>",
    b'<A\tHREF="{R}">', b"<a  href  =  '{R}'  >", b'<Link Href="{R}" rel=x>',
    b'<form method="post" action="{R}">', b"<FORM ACTION={R}>",
    b'<div action="{R}">',
    b'<img src="{R}">', b"<IMG SRC='{R}' alt=\"x\">", b'<img alt=y src = {R} >',
    b'<src="{R}">', b"<SRC={R}>",
    b'<body background="{R}">', b"<TD BACKGROUND='{R}'>",
    b"<a href=\"#\" onclick=\" open('{R}')\">", b"<x onclick= open={R})>",
    b"<input onclick=\"window.open('{R}')\">", b"<b> open  {R} )",
    b'<meta http-equiv="refresh" content="5; url={R}">',
    b'<META HTTP-EQUIV="Refresh" CONTENT="0;URL={R}">',
    b"<meta http-equiv=refresh content='1; url = {R}'>",
    b'<frameset><frame src="{R}"><FRAME SRC={R}></frameset>',
    b'<iframe src="{R}"></iframe>',
    b'<script>img.src="{R}";</script>', b"<SCRIPT>x.SRC = '{R}'</SCRIPT>",
    b"<script language=javascript>\n  pic.src={R}\n</script>",
    b"<javascript>a.src='{R}' /script>",
    b"\xa7frog {R}\r\n", b'\xa7FROG "{R}"\r\n', b"\xa7Frog ={R} more\r\n",
    b"\xa7gorf {R}\r\n", b"\xa7gorf  href={R}>\r\n",
]

# Pieces that test the keyword loop itself rather than a reference.
LOOSE = [
    b" href=early.htm>", b" action=nowhere.htm>", b"url=u.htm>", b".src=s.gif>",
    b" src", b"<a href>next.htm ", b"<a href=\"\">", b"\xa7frog \r\n", b"\xa7frog  \r\n",
    b'\xa7frog ""\r\n', b" OPEN(x.htm)", b"refresh", b"<scri", b"form",
    b"href href href", b"<a hrefx=1>", b"background: url(bg.gif)",
]


class _Gen:
    def __init__(self, seed, dest):
        self.rng = random.Random(seed)
        self.dest = dest
        self.folders = [()]            # component tuples, on-disk spelling
        self.entries = []              # (components, kind) for every entry
        self.pages = []                # component tuples of page files

    # -- file system helpers -------------------------------------------------
    def _path(self, comps):
        return os.path.join(self.dest, *comps) if comps else self.dest

    def _taken(self, folder, name):
        return os.path.lexists(os.path.join(self._path(folder), name))

    def _add_folder(self, parent, name):
        if self._taken(parent, name):
            return None
        comps = parent + (name,)
        os.mkdir(self._path(comps))
        self.folders.append(comps)
        self.entries.append((comps, "dir"))
        return comps

    def _add_file(self, folder, name, kind="file", content=b""):
        if self._taken(folder, name):
            return None
        comps = folder + (name,)
        with open(self._path(comps), "wb") as f:
            f.write(content)
        self.entries.append((comps, kind))
        if kind == "page":
            self.pages.append(comps)
        return comps

    # -- structure -----------------------------------------------------------
    def build_tree(self):
        rng = self.rng
        for _ in range(rng.randint(2, 7)):
            parent = rng.choice([f for f in self.folders if len(f) < 3])
            self._add_folder(parent, _rcase(rng, rng.choice(FOLDER_NAMES)))
        if rng.random() < 0.4:
            # Twins differing only in case: a lower-case link picks the first
            # of them in byte order.
            for name in (b"Img", b"IMG"):
                self._add_folder((), name)
        if rng.random() < 0.4:
            self._add_folder(rng.choice(self.folders), b".private")

    def build_files(self):
        rng = self.rng
        for folder in list(self.folders):
            if rng.random() < (0.9 if folder == () else 0.5):
                self._add_file(folder, _rcase(rng, b"index.htm", 0.3), "page")
            if rng.random() < 0.3:
                self._add_file(folder, _rcase(rng, b"default.html", 0.2), "page")
            for _ in range(rng.randint(1, 4)):
                name = rng.choice(PAGE_NAMES) + rng.choice(PAGE_EXTS)
                self._add_file(folder, _rcase(rng, name, 0.2), "page")
            for _ in range(rng.randint(0, 3)):
                self._add_file(folder, _rcase(rng, rng.choice(PICTURES), 0.3),
                               "file", b"GIF89a")
            for _ in range(rng.randint(0, 2)):
                self._add_file(folder, _rcase(rng, rng.choice(OTHERS), 0.3),
                               "file", b'<a href="never-read.htm">')
            if rng.random() < 0.5:
                name = rng.choice(ODD_NAMES)
                kind = "page" if b".htm" in name.lower() else "file"
                self._add_file(folder, name, kind)
            if rng.random() < 0.25:
                self._add_file(folder, b".secret.htm", "page")
            if rng.random() < 0.2:
                for name in rng.sample([b"Dup.htm", b"DUP.htm", b"dup.htm",
                                        b"dUP.htm"], rng.randint(2, 3)):
                    self._add_file(folder, name, "page")
        if rng.random() < 0.35:
            folder = rng.choice(self.folders)
            if not self._taken(folder, b"pipe.htm"):
                os.mkfifo(os.path.join(self._path(folder), b"pipe.htm"))
                self.entries.append((folder + (b"pipe.htm",), "fifo"))
        if rng.random() < 0.4 and self.pages:
            self._symlinks()

    def _symlinks(self):
        rng = self.rng
        folder = rng.choice(self.folders)
        target = rng.choice(self.pages)
        if not self._taken(folder, b"alias.htm"):
            os.symlink(self._path(target), os.path.join(self._path(folder), b"alias.htm"))
            self.entries.append((folder + (b"alias.htm",), "link"))
        if not self._taken(folder, b"dead.htm"):
            os.symlink(b"no-such-target.htm", os.path.join(self._path(folder), b"dead.htm"))
            self.entries.append((folder + (b"dead.htm",), "link"))
        # A link to a folder that is not an ancestor (no loop).
        others = [f for f in self.folders if f and folder[:len(f)] != f]
        if others and not self._taken(folder, b"dirlink"):
            os.symlink(self._path(rng.choice(others)),
                       os.path.join(self._path(folder), b"dirlink"))
            self.entries.append((folder + (b"dirlink",), "dirlink"))

    # -- references ----------------------------------------------------------
    def spell(self, target, is_dir, here):
        """A reference to `target` from a page in folder `here`."""
        rng = self.rng
        inside = target[:len(here)] == here
        mode = rng.choice(["rel", "rel", "rel", "up", "beyond", "abs", "dot", "name"])
        if mode == "rel" and inside:
            ref = b"/".join(target[len(here):])
        elif mode == "beyond":
            ref = b"../" * (len(here) + rng.randint(1, 3)) + b"/".join(target)
        elif mode == "abs":
            ref = b"/" + b"/".join(target)
        elif mode == "dot":
            ref = (b"./" + b"/".join(target[len(here):]) if inside
                   else b"../" * len(here) + b"./" + b"/".join(target))
        elif mode == "name":
            ref = target[-1] if target else b""
        else:
            ref = b"../" * len(here) + b"/".join(target)
        if is_dir and rng.random() < 0.5:
            ref += b"/"
        if rng.random() < 0.5:
            ref = _rcase(rng, ref, 0.5)
        elif rng.random() < 0.3:
            ref = ref.lower()
        if rng.random() < 0.2:
            ref = ref.replace(b"/", b"\\")
        if rng.random() < 0.1 and b"/" in ref[1:]:
            i = ref.index(b"/", 1)
            ref = ref[:i] + b"/" + ref[i:]
        r = rng.random()
        if r < 0.1:
            ref += b"#" + _rcase(rng, b"section", 0.5)
        elif r < 0.15:
            ref += b"?q=1"
        return ref

    def reference(self, here):
        rng = self.rng
        r = rng.random()
        if r < 0.15:
            return rng.choice(FIXED_REFS)
        if r < 0.18:
            return b"x" * rng.randint(4990, 5010) + b".htm"
        if r < 0.25:
            return _rcase(rng, rng.choice([b"gone.htm", b"nothere/x.gif", b"lost.html"]))
        comps, kind = rng.choice(self.entries)
        return self.spell(comps, kind in ("dir", "dirlink"), here)

    def page_text(self, here):
        rng = self.rng
        if rng.random() < 0.05:
            return rng.choice([b"", b"\0<a href=\"index.htm\">"])
        parts = []
        if rng.random() < 0.2:
            parts.append(rng.choice([b" href=before-tag.htm>", b" src=x.gif>",
                                     b'<SRC="first.gif">']))
        parts.append(rng.choice([b"<html><head>", b"<HTML>\r\n<HEAD>", b"<Html>"]))
        for _ in range(rng.randint(2, 14)):
            if rng.random() < 0.12:
                parts.append(rng.choice(LOOSE))
            else:
                form = rng.choice(FORMS)
                parts.append(form.replace(b"{R}", self.reference(here)))
            parts.append(rng.choice([b"\n", b" ", b"\r\n", b"text ", b"<p>"]))
        r = rng.random()
        if r < 0.08:
            parts.insert(rng.randint(1, len(parts)), b"\0<a href=\"after-zero.htm\">")
        elif r < 0.14:
            parts.append(b'<a href="far.htm"' + b" " * 5200 + b">")
        elif r < 0.2:
            parts.append(b"\xa7frog " + b"y" * 5100 + b"\r\n")
        r = rng.random()
        if r < 0.08:
            parts.append(b"<a href")          # keyword at the very end
        elif r < 0.14:
            parts.append(b'<a href="tail.htm"')  # no context end after it
        elif r < 0.18:
            parts.append(b"\xa7frog tail.htm")
        else:
            parts.append(b"</html>\n")
        return b"".join(parts)

    def write_pages(self):
        for comps in self.pages:
            with open(self._path(comps), "wb") as f:
                f.write(self.page_text(comps[:-1]))

    # -- how to scan it --------------------------------------------------------
    def site(self):
        rng = self.rng
        root = self.dest
        roots = [c for c, k in self.entries if len(c) == 1 and k == "page"
                 and c[0].lower() == b"index.htm"]
        r = rng.random()
        root_arg = None
        if roots and r < 0.75:
            start = os.path.join(root, roots[0][0])
        elif r < 0.85 and self.pages:
            # A start file in a sub-folder: only its name counts.
            start = self._path(rng.choice(self.pages))
            root_arg = root
        elif r < 0.95:
            start = root + b"/"                   # empty start reference
        else:
            start = os.path.join(root, b"Missing.htm")
        if root_arg is None and rng.random() < 0.4:
            root_arg = root + rng.choice([b"", b"/"])
        return Site(root=root, start_file=start, root_arg=root_arg,
                    start_names=[b"index.htm", b"Index.HTM", b"default.html"])


def generate(seed, dest):
    """Builds the site of `seed` in the new folder `dest` (bytes or str)."""
    dest = os.fsencode(dest)
    os.mkdir(dest)
    g = _Gen(seed, dest)
    g.build_tree()
    g.build_files()
    g.write_pages()
    return g.site()


# ---------------------------------------------------------------------------
# Hand-written fixtures.  Each returns a Site; `extra_options` holds the
# option lists that show what the fixture is about.

def _write(path, data=b""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def fixture_worked(dest):
    """The site of the worked examples, reached from two pages."""
    d = os.fsencode(dest)
    for rel in (b"about.html", b"data.txt", b"readme", b"photo.jpeg",
                b"img/logo.gif"):
        _write(os.path.join(d, rel))
    _write(os.path.join(d, b"index.htm"),
           b'<a href="Docs\\Manual.HTM"><a href="./about.html">'
           b'<img src=".//img//logo.gif"><a href="HTTP://Host/Dir/Page.htm">'
           b"<a href='ftp://host/file.zip'><a href=docs ><a href=docs/ >"
           b"<a href=data.txt ><a href=readme ><img src=photo.jpeg >"
           b'<a href="javascript:void(0)"><a href="page.htm#a"><a href="page.htm#b">'
           b'<a href="http://host//a//b.htm"><a href="http://host">'
           b'<a href="a/../b.htm"><a href="./../x.htm"><a href="page.htm?x=1">')
    _write(os.path.join(d, b"docs/manual.htm"),
           b'<img src="../img/logo.gif"><a href="../../x.htm">'
           b'<img src="/img/logo.gif"><a href="#top"><a href="manual.htm#part2">'
           b"\xa7frog  \r\n<a href='../' ><a href='./' >"
           b'<a href="../../../a.htm">')
    return [Site(root=d, start_file=os.path.join(d, b"index.htm"), root_arg=None,
                 extra_options=[["--explore-folders"]])]


def fixture_listing(dest):
    """Folder listing order, hidden entries, and a folder root."""
    d = os.fsencode(dest)
    names = [b"B.htm", b"a.htm", b"A.htm", b"_x.htm", b"[y].htm", b"^.gif",
             b"Zed", b"zz", b".hidden.htm", b"~t", b"\xe9.htm", b"\xc9.htm",
             b"1.htm", b"a.HTM", b"ab.htm", b"a b.htm", b"a#b.htm",
             b"with\\back.htm", b"line\nfeed.txt"]
    for n in names:
        _write(os.path.join(d, n), b'<a href="b.htm">')
    os.mkdir(os.path.join(d, b"Sub"))
    _write(os.path.join(d, b"Sub", b"Index.htm"), b"<a href=../zz>")
    os.mkdir(os.path.join(d, b".hid"))
    _write(os.path.join(d, b".hid", b"index.htm"))
    os.mkdir(os.path.join(d, b"nostart"))
    _write(os.path.join(d, b"nostart", b"other.htm"))
    os.mkdir(os.path.join(d, b"with"))
    _write(os.path.join(d, b"with", b"back.htm"), b"<a href=a.htm>")
    return [Site(root=d, start_file=d + b"/", root_arg=None,
                 extra_options=[["--explore-folders"],
                                ["--explore-folders", "--start-name", "B.HTM"]])]


def fixture_case(dest):
    """Windows-style spelling on disk, linked in lower case."""
    d = os.fsencode(dest)
    _write(os.path.join(d, b"Index.HTM"),
           b'<a href="docs/manual.htm"><a href="DOCS\\MANUAL.HTM#x">'
           b'<img src="img/pic.gif"><img src="IMG/only-upper.gif">'
           b'<a href="dup.htm"><a href="twin.htm"><a href="\xe9t\xe9.htm">'
           b'<a href="\xc9t\xc9.htm"><a href="sub/">'
           b'<a href="mixed/deeper/leaf.htm"><a href="Gone.htm">\xa7frog  \r\n')
    _write(os.path.join(d, b"Docs", b"Manual.HTM"), b"<a href='../index.htm'>")
    _write(os.path.join(d, b"Img", b"pic.gif"))
    _write(os.path.join(d, b"IMG", b"only-upper.gif"))
    for n in (b"Dup.htm", b"DUP.htm", b"dUp.htm"):
        _write(os.path.join(d, n), b"<a href=" + n + b"> " + n)
    _write(os.path.join(d, b"Twin.htm"), b"<a href=zzz.htm>")
    _write(os.path.join(d, b"twin.htm"))
    _write(os.path.join(d, b"\xc9t\xc9.htm"))
    # An exact name that is a dangling link hides its existing case twin.
    os.symlink(b"nowhere", os.path.join(d, b"gone.htm"))
    _write(os.path.join(d, b"GONE.htm"), b"<a href=never.htm >")
    _write(os.path.join(d, b"Sub", b"INDEX.htm"), b"<a href=../Docs/>")
    _write(os.path.join(d, b"MiXeD", b"DeePer", b"Leaf.Htm"), b"<a href=/>")
    return [Site(root=d, start_file=os.path.join(d, b"INDEX.htm"), root_arg=d,
                 extra_options=[["--start-name", "INDEX.HTM"],
                                ["--start-name", "Sub\\INDEX.htm"]])]


def fixture_long_paths(dest):
    """A folder chain whose paths cross the 4096-byte limit; the last folder's
    path is exactly 4095 bytes, so it exists but fails the folder test."""
    d = os.fsencode(dest)
    os.makedirs(d)
    names = []
    length = len(d)
    while 4095 - length - 1 > 250:
        names.append(b"f" * 200)
        length += 201
    names.append(b"g" * (4095 - length - 1))
    fd = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for i, name in enumerate(names):
            page = os.open(b"index.htm", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
            os.write(page, b'<a href="%s"><a href="%s/"><a href="%s/index.htm">'
                     b'<a href="../index.htm">' % (name, name, name))
            os.close(page)
            os.mkdir(name, dir_fd=fd)
            nfd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = nfd
        page = os.open(b"index.htm", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.close(page)
    finally:
        os.close(fd)
    return [Site(root=d, start_file=os.path.join(d, b"index.htm"), root_arg=None,
                 extra_options=[["--explore-folders"]])]


def fixture_chain(dest, depth=3000):
    """Pages linked in one long chain, and folders nested a thousand deep."""
    d = os.fsencode(dest)
    os.makedirs(d)
    for i in range(depth):
        with open(os.path.join(d, b"p%d.htm" % i), "wb") as f:
            f.write(b'<a href="p%d.htm"><a href="p0.htm">' % (i + 1))
    nested = d
    for _ in range(1000):
        nested = os.path.join(nested, b"n")
        os.mkdir(nested)
    _write(os.path.join(nested, b"end.htm"), b"<a href=/p5.htm>")
    _write(os.path.join(d, b"index.htm"), b"<a href=n/><a href=p0.htm>")
    return [Site(root=d, start_file=os.path.join(d, b"index.htm"), root_arg=None,
                 extra_options=[["--explore-folders"], ["--max-link", "1500"]])]


def fixture_loop(dest):
    """A folder holding a link to itself: paths grow until they are too long
    or the budget runs out."""
    d = os.fsencode(dest)
    os.makedirs(os.path.join(d, b"L"))
    _write(os.path.join(d, b"L", b"f.txt"))
    os.symlink(b".", os.path.join(d, b"L", b"again"))
    _write(os.path.join(d, b"index.htm"), b"<a href=L>")
    return [Site(root=d, start_file=os.path.join(d, b"index.htm"), root_arg=None,
                 extra_options=[["--explore-folders"],
                                ["--explore-folders", "--max-link", "200"]])]


def fixture_levels(dest):
    """A wide site read level by level: pages reached by long and short
    paths, cycles back to the start, folders with and without the start
    file, and limits that cut a level in the middle."""
    d = os.fsencode(dest)
    for i in range(1, 7):
        refs = b"".join(b"<a href=p%d%d.htm >" % (i, k) for k in range(1, 4))
        refs += b"<a href=../index.htm ><a href=p%d.htm >" % (i % 6 + 1)
        _write(os.path.join(d, b"p%d.htm" % i), refs)
        for k in range(1, 4):
            _write(os.path.join(d, b"p%d%d.htm" % (i, k)),
                   b"<a href=p%d.htm ><a href=f%d/ >" % (k, k))
    for k in range(1, 4):
        _write(os.path.join(d, b"f%d" % k, b"a.htm"), b"<a href=../p11.htm >")
        if k != 2:
            _write(os.path.join(d, b"f%d" % k, b"index.htm"), b"<a href=a.htm >")
    _write(os.path.join(d, b"index.htm"),
           b"".join(b"<a href=p%d.htm >" % i for i in range(1, 7)) + b"<a href=f3 >")
    return [Site(root=d, start_file=os.path.join(d, b"index.htm"), root_arg=None,
                 extra_options=[["--max-link", "9"], ["--max-link", "30"],
                                ["--explore-folders", "--max-link", "11"],
                                ["--explore-folders"]])]


def fixture_start_files(dest):
    """Start files that cannot be read as pages, one in a sub-folder, and a
    start path naming a folder."""
    d = os.fsencode(dest)
    _write(os.path.join(d, b"index.htm"), b"<a href=sub/>")
    _write(os.path.join(d, b"sub", b"page.htm"), b"<a href=page.htm>")
    _write(os.path.join(d, b"page.htm"), b"<a href=index.htm>")
    os.mkfifo(os.path.join(d, b"fifo.htm"))
    return [Site(root=d, start_file=os.path.join(d, name), root_arg=root_arg)
            for name, root_arg in ((b"sub/page.htm", d), (b"fifo.htm", None),
                                   (b"absent.htm", None), (b"sub", d + b"/"))]


FIXTURES = [
    ("worked", fixture_worked),
    ("listing", fixture_listing),
    ("case", fixture_case),
    ("long-paths", fixture_long_paths),
    ("chain", fixture_chain),
    ("loop", fixture_loop),
    ("levels", fixture_levels),
    ("start-files", fixture_start_files),
]


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: sitegen.py SEED DEST")
    s = generate(int(sys.argv[1]), sys.argv[2])
    print("root:", os.fsdecode(s.root))
    print("start file:", os.fsdecode(s.start_file))
    print("root arg:", s.root_arg and os.fsdecode(s.root_arg))
