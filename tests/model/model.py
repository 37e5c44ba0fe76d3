#!/usr/bin/env python3
"""Reference model of the tavisk site scan.

A second, deliberately plain implementation of the scan (node tree,
resolution and classification of references, keyword scanner, link budget),
written in Python with the standard library only.  It takes the same
arguments as `tavisk-scan` and prints the same TSV listing, so that the two
can be compared byte for byte (see compare.py).

Everything works on bytes: file names may be any bytes, and lower-casing
changes only the ASCII letters A-Z.

    model.py [--max-link N] [--start-name NAME] [--explore-folders]
             [--format tsv] [--quiet] [--order depth|shortest]
             [--sitemap=PATH] START_FILE [ROOT_DIR]

--order shortest reads the site breadth first (shortest.py); --sitemap
also writes the HTML site map (mapmodel.py) to PATH.
"""

import argparse
import os
import stat
import sys

KIND_OTHER = 0
KIND_HTML = 1
KIND_PICTURE = 2
KIND_REPEAT = 3
KIND_EXTERNAL = 4
KIND_ANCHOR = 5
KIND_FOLDER = 6

# Keyword table: (type, keyword, context start, context end).  Scanned in this
# order; at equal positions the earlier row wins.  Types 1..7 yield a
# reference, any other type is matched and skipped.
LINK_RULES = (
    (1, b" href", b"<", b">"),
    (1, b" action", b"form", b">"),
    (2, b" src", b"<", b">"),
    (2, b"<src", b"<", b">"),
    (3, b" background", b"<", b">"),
    (4, b" open", b"<", b")"),
    (5, b"url", b"refresh", b">"),
    (6, b" src", b"frame", b">"),
    (6, b".src", b"<scri", b"/script>"),
    (6, b".src", b"<java", b"/script>"),
    (7, b"frog ", b"\xa7", b"\r\n"),
    (8, b"gorf ", b"\xa7", b"\r\n"),
)

VALUE_LIMIT = 5000        # longest value copy of one reference
PATH_LIMIT = 4096         # a path this long or longer does not exist
WHITESPACE = b" \t\n\x0b\x0c\r"
PICTURE_EXTS = (b"gif", b"jpg", b"bmp", b"jpe", b"mpe", b"mpg")
EXTERNAL_PREFIXES = (b"http:", b"https:", b"ftp:")


def normalize_path(s):
    """Backslashes to "/", then remove the first "/" of the first "//" until
    none is left (which collapses every run of slashes to one)."""
    s = s.replace(b"\\", b"/")
    while True:
        i = s.find(b"//")
        if i < 0:
            return s
        s = s[:i] + s[i + 1:]


# ---------------------------------------------------------------------------
# Disk access.  The model holds lower-case paths; each access maps the path to
# its spelling on disk, one component at a time.

class _Folder:
    """One path prefix already mapped: its spelling on disk, its listing
    (read when first needed) and the prefixes one component longer."""
    __slots__ = ("real", "names", "folded", "kids")

    def __init__(self, real):
        self.real = real
        self.names = None
        self.folded = None
        self.kids = {}

    def child(self, part):
        kid = self.kids.get(part)
        if kid is None:
            spelt = part if part in (b"", b".", b"..") else self.spell(part)
            if self.real in (b"", b"/"):
                kid = _Folder(self.real + spelt)
            else:
                kid = _Folder(self.real + b"/" + spelt)
            self.kids[part] = kid
        return kid

    def spell(self, part):
        if self.names is None:
            try:
                self.names = set(os.listdir(self.real or b"."))
            except (OSError, ValueError):
                self.names = set()
            self.folded = {}
            for n in sorted(self.names, reverse=True):
                self.folded[n.lower()] = n      # ends with the smallest
        if part in self.names:
            return part
        return self.folded.get(part.lower(), part)


class Disk:
    def __init__(self):
        # Mapped prefixes as a tree of components, and the last paths looked
        # up, so that a long path costs little more than its new components.
        self._absolute = _Folder(b"/")
        self._relative = _Folder(b"")
        self._recent = {}

    def on_disk(self, path):
        """Spelling on disk of `path`: for each component the exact name if
        present, else the one entry equal to it without regard to ASCII case,
        else the first such entry in byte order.  ".", ".." and empty
        components are kept as they are."""
        return self._folder(path).real

    def _folder(self, path):
        node = self._recent.get(path)
        if node is not None:
            return node
        if len(self._recent) > 4096:
            self._recent.clear()
        # Walk back to the longest prefix already known, then down again,
        # remembering every prefix on the way.
        steps = []
        head = path
        while True:
            cut = head.rfind(b"/")
            if cut < 0:
                steps.append((head, head))
                node = self._relative
                break
            steps.append((head, head[cut + 1:]))
            head = head[:cut]
            node = self._recent.get(head) if head else self._absolute
            if node is not None:
                break
        for prefix, part in reversed(steps):
            node = node.child(part)
            self._recent[prefix] = node
        return node

    def exists(self, path):
        if len(path) >= PATH_LIMIT:
            return False
        try:
            os.stat(self.on_disk(path))
        except (OSError, ValueError):
            return False
        return True

    def read_page(self, path):
        """Whole content of a regular file, or None when it cannot be read as
        a page (missing, not a regular file, no access)."""
        if len(path) >= PATH_LIMIT:
            return None
        real = self.on_disk(path)
        try:
            if not stat.S_ISREG(os.stat(real).st_mode):
                return None
            with open(real, "rb") as f:
                return f.read()
        except (OSError, ValueError):
            return None

    def list_folder(self, path):
        """Entry names of a folder, hidden ones left out, ordered by name with
        ASCII letters compared as upper case, ties by the raw bytes."""
        if len(path) >= PATH_LIMIT:
            return []
        try:
            names = os.listdir(self.on_disk(path))
        except (OSError, ValueError):
            return []
        names = [n for n in names if not n.startswith(b".")]
        names.sort(key=lambda n: (n.upper(), n))
        return names


# ---------------------------------------------------------------------------

class Node:
    __slots__ = ("id", "level", "kind", "scanned", "size",
                 "path", "name", "dir", "link")

    def __init__(self, node_id, level):
        self.id = node_id
        self.level = level
        self.kind = KIND_OTHER
        self.scanned = False
        self.size = 0
        self.path = b""
        self.name = b""
        self.dir = b""
        self.link = b""


def clean_link_text(s):
    s = s.replace(b"=", b" ").replace(b'"', b" ").replace(b"'", b" ")
    s = s.replace(b"\\", b"/")
    s = s.lstrip(WHITESPACE)
    cut = s.find(b" ")
    if cut > 0:
        s = s[:cut]
    return s.rstrip(WHITESPACE)


def extract_links(text):
    """Yields the cleaned reference texts of a lower-cased page text, in the
    order the keyword loop takes them."""
    n = len(text)
    first_start = {}
    for _, _, start, _ in LINK_RULES:
        if start not in first_start:
            first_start[start] = text.find(start)
    # Next occurrence of each keyword / context end at or after the last
    # position searched from; -1 once there is none left.
    next_kw = {}
    next_end = {}
    pos = 0
    while True:
        best = -1
        rule = None
        for r in LINK_RULES:
            kw = r[1]
            at = next_kw.get(kw, -2)
            if at != -1 and at < pos:
                at = text.find(kw, pos)
                next_kw[kw] = at
            if at >= 0 and (best < 0 or at < best):
                best = at
                rule = r
        if best < 0:
            return
        ntype, kw, start, end = rule
        m = best
        s = first_start[start]
        has_start = 0 <= s <= m
        e = next_end.get(end, -2)
        if e != -1 and e < m:
            e = text.find(end, m)
            next_end[end] = e
        v = m + len(kw)
        if has_start and e >= 0:
            copy = text[v:v + VALUE_LIMIT]
            if e > v and e - v + 1 <= VALUE_LIMIT:
                copy = copy[:e - v + 1]
            if 1 <= ntype <= 7:
                yield clean_link_text(copy)
        if v >= n:
            return
        pos = v + 1


class Scan:
    def __init__(self, start_file, root, start_name=b"index.htm",
                 look_for_file=True, max_link=10000, disk=None, report=None):
        self.start_file = start_file
        self.root = root
        self.start_name = start_name
        self.look_for_file = look_for_file
        self.max_link = max_link
        self.disk = disk or Disk()
        self.report = report or (lambda msg: None)
        self.nodes = []
        self.next_id = 1
        self.link_count = 0
        self.pages_scanned = 0
        self.open_failed = False
        self.limit_hit = False
        self._real_root = None
        # Full paths of accepted nodes (with multiplicity: lower-casing a
        # page's path can make two accepted nodes share one path).
        self._accepted = {}

    # -- link budget ---------------------------------------------------------
    def take_link(self):
        if self.link_count > self.max_link:
            return False
        self.link_count += 1
        return True

    # -- resolution ----------------------------------------------------------
    def resolve(self, node, base):
        root = self.root
        link = node.link
        cut = link.find(b"#")
        if cut >= 0:
            link = link[:cut]
            if not link:
                node.link = link
                node.path = node.dir = node.name = b"#"
                return
        folder = base
        while link.startswith(b"../"):
            link = link[3:]
            if len(folder) > len(root):
                folder = folder.rstrip(b"/")
                folder = folder[:folder.rfind(b"/") + 1]
        if link:
            while link.startswith(b"./"):
                link = link[2:]
        work = b""
        if link:
            if link.startswith(b"/"):
                work = root
            elif link.find(b"://") > 0:
                work = b""
            else:
                work = folder
        work += link
        scheme = b""
        i = work.find(b"://")
        if i > 0:
            scheme = work[:i + 3]
            work = work[i + 3:]
        while True:
            i = work.find(b"//")
            if i <= 0:
                break
            work = work[:i] + work[i + 1:]
        work = scheme + work
        if not link:
            work = root
            if self.look_for_file:
                link = self.start_name
                work += link
        # Split like a drive/folder/name/extension splitter; name and
        # extension are kept together.
        drive = work[:2] if work[1:2] == b":" else b""
        rest = work[len(drive):]
        sep = max(rest.rfind(b"/"), rest.rfind(b"\\"))
        folder_part = rest[:sep + 1]
        name = rest[sep + 1:]
        d = drive + folder_part
        if scheme and d.startswith(scheme):
            d = scheme + normalize_path(d[len(scheme):])
        else:
            d = normalize_path(d)
        node.link = link
        node.dir = d
        node.path = d + name
        node.name = name

    def classify(self, node):
        path = node.path
        if path == b"#":
            return KIND_ANCHOR
        if path.startswith(EXTERNAL_PREFIXES):
            return KIND_EXTERNAL
        folder = path if path.endswith(b"/") else path + b"/"
        if self.disk.exists(folder):
            node.dir = folder
            return KIND_FOLDER
        if not self.disk.exists(path):
            return KIND_OTHER
        dot = node.name.rfind(b".")
        if dot < 0:
            return KIND_OTHER
        ext = node.name[dot + 1:dot + 4]
        if ext == b"htm":
            return KIND_HTML
        if ext in PICTURE_EXTS:
            return KIND_PICTURE
        return KIND_OTHER

    def make_node(self, link, base, level):
        node = Node(self.next_id, level)
        self.next_id += 1
        self.nodes.append(node)
        node.link = link.replace(b"\\", b"/").lower()
        self.resolve(node, base.lower())
        node.kind = self.classify(node)
        return node

    # -- accepted paths ------------------------------------------------------
    def _accept(self, node):
        node.scanned = True
        self._accepted[node.path] = self._accepted.get(node.path, 0) + 1

    def _repath(self, node, path):
        old = node.path
        if old == path:
            return
        count = self._accepted[old] - 1
        if count:
            self._accepted[old] = count
        else:
            del self._accepted[old]
        node.path = path
        self._accepted[path] = self._accepted.get(path, 0) + 1

    # -- reading ---------------------------------------------------------------
    def outside_root(self, path):
        """True when the real location of `path` (links, "." and ".." resolved)
        lies outside the root folder: such a page or folder is never read."""
        if self._real_root is None:
            folder = self.root[:self.root.rfind(b"/") + 1]
            self._real_root = os.path.realpath(self.disk.on_disk(folder) or b".")
        root = self._real_root
        try:
            real = os.path.realpath(self.disk.on_disk(path) or b".", strict=True)
        except (OSError, ValueError):
            return True
        return not (root == b"/" or real == root or real.startswith(root + b"/"))

    def read_page(self, node):
        """Reads an accepted node's page; returns the generator of its
        references, or None when it has none to give."""
        self._repath(node, node.path.lower())
        if b"sitemap.html" in node.path:
            return None
        if node.kind != KIND_HTML:
            return None
        if self.outside_root(node.path):
            return None
        data = self.disk.read_page(node.path)
        if data is None:
            self.open_failed = True
            self.report(b"Invalid Open: " + node.path)
            return None
        self.pages_scanned += 1
        node.size = len(data)
        zero = data.find(b"\0")
        if zero >= 0:
            data = data[:zero]
        return extract_links(data.lower())

    def explore_folder(self, node):
        if node.kind != KIND_FOLDER:
            return None
        folder = node.path if node.path.endswith(b"/") else node.path + b"/"
        if self.outside_root(folder):
            return None
        self.pages_scanned += 1
        return iter(self.disk.list_folder(node.path))

    def add_child(self, parent, text):
        """Makes the node of one reference; returns the generator of the
        child's own references when it is to be read, else None."""
        if not self.take_link():
            self.limit_hit = True
            return None
        child = self.make_node(text, parent.dir, parent.level + 1)
        if child.path in self._accepted:
            child.kind = KIND_REPEAT
            return None
        self._accept(child)
        if not self.disk.exists(child.path):
            return None
        if child.kind != KIND_FOLDER:
            return self.read_page(child)
        if self.look_for_file:
            folder = child.path if child.path.endswith(b"/") else child.path + b"/"
            if not self.disk.exists(folder + self.start_name):
                return None
        return self.explore_folder(child)

    def run(self):
        """Scans the site; returns False when the budget refused the root."""
        sf = self.start_file
        cut = sf.rfind(b"/")
        link = sf if cut <= 0 else sf[cut + 1:]
        if not self.take_link():
            return False
        root = self.make_node(link, self.root, 0)
        self._accept(root)
        if root.kind == KIND_FOLDER:
            refs = self.explore_folder(root)
        else:
            # A missing start file is "other" and never opened, but the user is told, as
            # for a page that cannot be opened.
            if not self.disk.exists(root.path):
                self.open_failed = True
                self.report(b"Invalid Open: " + root.path)
            refs = self.read_page(root)
        # Depth first without recursion: one reference source per open page
        # or folder; a child's references are all taken before its parent's
        # next one.
        stack = [(root, refs)] if refs is not None else []
        while stack:
            parent, refs = stack[-1]
            text = next(refs, None)
            if text is None:
                stack.pop()
                continue
            sub = self.add_child(parent, text)
            if self.limit_hit:
                # Once the budget is spent no further node is made anywhere.
                break
            if sub is not None:
                stack.append((self.nodes[-1], sub))
        return True

    def finish(self):
        """The limit test after the scan: True when the limit cut it short."""
        return not self.take_link()


def escape_field(b):
    return (b.replace(b"\\", b"\\\\").replace(b"\t", b"\\t")
            .replace(b"\n", b"\\n").replace(b"\r", b"\\r"))


def format_tsv(nodes):
    out = []
    for n in nodes:
        out.append(b"\t".join((
            str(n.id).encode(), str(n.level).encode(), str(n.kind).encode(),
            b"1" if n.scanned else b"0", str(n.size).encode(),
            escape_field(n.path), escape_field(n.name),
            escape_field(n.dir), escape_field(n.link))) + b"\n")
    return b"".join(out)


def make_absolute(p):
    if p.startswith(b"/"):
        return p
    return os.getcwdb().rstrip(b"/") + b"/" + p


def main(argv=None):
    ap = argparse.ArgumentParser(prog="model.py")
    ap.add_argument("--max-link", type=int, default=10000)
    ap.add_argument("--start-name", default="index.htm")
    ap.add_argument("--explore-folders", action="store_true")
    ap.add_argument("--format", default="tsv", choices=["tsv"])
    ap.add_argument("--quiet", action="store_true")
    ap.add_argument("--order", default="depth", choices=["depth", "shortest"])
    ap.add_argument("--sitemap", metavar="PATH")
    ap.add_argument("start_file")
    ap.add_argument("root_dir", nargs="?")
    args = ap.parse_args(argv)

    start_file = make_absolute(os.fsencode(args.start_file)).replace(b"\\", b"/")
    if args.root_dir is None:
        root = start_file[:start_file.rfind(b"/") + 1]
    else:
        root = make_absolute(os.fsencode(args.root_dir))
    root = root.lower().replace(b"\\", b"/")
    if not root.endswith(b"/"):
        root += b"/"

    def report(msg):
        if not args.quiet:
            sys.stderr.buffer.write(msg + b"\n")

    kind = Scan
    if args.order == "shortest":
        sys.modules.setdefault("model", sys.modules[__name__])
        import shortest
        kind = shortest.ShortestPathScan
    scan = kind(start_file, root, os.fsencode(args.start_name),
                not args.explore_folders, args.max_link, report=report)
    scan.run()
    limit = scan.finish()
    if limit:
        report(b"The limit of %d link was reached!" % args.max_link)
    sys.stdout.buffer.write(format_tsv(scan.nodes))
    sys.stdout.buffer.flush()
    if args.sitemap:
        sys.modules.setdefault("model", sys.modules[__name__])
        import mapmodel
        with open(make_absolute(os.fsencode(args.sitemap)), "wb") as f:
            f.write(mapmodel.site_map(scan.nodes, root, scan.disk))
    return 1 if (limit or scan.open_failed) else 0


if __name__ == "__main__":
    sys.exit(main())
