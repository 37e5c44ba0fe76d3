#!/usr/bin/env python3
"""Generates a synthetic static site for the scan benchmark.

    gensite.py OUTDIR --links N [--refs-per-page K] [--pictures P] [--folders F]
               [--repeat-ratio R] [--seed S]

A scan of OUTDIR/index.htm (start name "index.htm", folders looked into when they hold
one) makes exactly N nodes: the root page, one node per reference found in every page
read, and one per entry of every sub-folder listed.  Nearly every page holds K
references: links to new pages (the tree that the scan follows), links into new
sub-folders (each with its own index.htm), images from a shared picture folder, links
back to pages met earlier (some with a #fragment), external http(s) links and
in-page #anchors.  Pages carry a few KB of running text so that reading them costs
what it costs on a real site.

The node count does not depend on the order in which a scanner meets the pages:
every page is read once and every sub-folder listed once, so the total is
1 + (references of all pages) + (entries of all sub-folders).  Before writing, each
page is also run through the keyword rules of the scanner to make sure that it holds
exactly the references planned for it and nothing that would read as one by accident.
"""

import argparse
import os
import random
import shutil
import sys

# How the references that are neither tree links (about one per page) nor repeats
# are split between pictures, external links and in-page anchors.
PICTURE_SHARE = 0.5
EXTERNAL_SHARE = 0.3
ANCHOR_SHARE = 0.2

WORDS = """
able about above across after again against almost alone along already also although
always among amount ancient animal answer any apple april area argue army around art
ask autumn away baker band bank basket beach bear beautiful because become bed before
begin behind believe below best better between beyond bird black blue board boat body
bone book border bottom box bread break bridge bright bring broad brother brown build
burn busy butter cabin call calm camera canal candle capital card care carry castle
cause cedar center century certain chair chance change chapter charge check cheese
child choose church circle city class clean clear climb clock close cloud coast coffee
cold color column common company copper corner cotton country course cover cream
create cross crowd dance dark daughter day deep desert design detail develop differ
dinner direct distant doctor door double down dream drive early earth east easy edge
effect eight either electric element empty engine enough enter equal evening event
every exact example expect face fact fair family farm fast father feather field
figure final find finger fire first fish five flat floor flower follow forest forward
free fresh friend front fruit full garden gather general gentle glass gold good grain
grass great green ground group grow guess guide half hall hand happy harbor hard
hat heart heavy height help here high hill history hold hole home hope horse hot
hour house hundred idea inch island iron jacket join journey judge just keep kind
king kitchen knife know lady lake lamp land language large last late laugh lead leaf
learn least leave left length letter level library light line lion list little live
long look lost loud low machine main make many map march mark market matter meadow
measure meet melody metal middle might mile milk mind minute mirror modern moment
money month moon morning mother mountain move music narrow nation near need never new
next night nine noon north note number ocean office often oil old once only orange
order other over paint paper parent part party pass past path pattern peace pencil
people period person picture piece place plain plan plant play please pocket point
pole poor port possible post pound power press pretty print problem produce promise
proper provide pull purple push quarter queen question quick quiet rain raise reach
ready reason record region remember repeat report rest result rich ride right ring
rise river road rock roll room root rope rose round rule safe sail salt same sand save
say scale school science score season seat second section see seed sell send sense
serve settle seven shade shape share sharp sheep shell shine ship shore short shoulder
show side sign silent silver simple since sing single sister size skill sky sleep
slow small smile snow soft soil soldier solve song soon sound south space speak
spoon speed spell spend spring square stand star station stay steam steel step
stick still stone stop store story straight strange stream street strong student
study subject success sudden sugar summer sun supply sure surface swim system table
tail take talk tall teach team tell ten test thank thick thin thing third thousand
three through thus tiny together tool top total touch toward town track trade train
travel tree triangle trip true try tube turn twelve twenty two under unit until upon
valley value very village visit voice wait walk wall warm wash watch water wave way
wear weather week weight west wheel where while white whole wide wild will wind window
winter wire wise wish wood word work world write yard year yellow young
""".split()

# Rows of the scanner's keyword table: keyword, context start, context end, and
# whether a match becomes a reference.
KEYWORD_RULES = [
    (b" href", b"<", b">", True),
    (b" action", b"form", b">", True),
    (b" src", b"<", b">", True),
    (b"<src", b"<", b">", True),
    (b" background", b"<", b">", True),
    (b" open", b"<", b")", True),
    (b"url", b"refresh", b">", True),
    (b" src", b"frame", b">", True),
    (b".src", b"<scri", b"/script>", True),
    (b".src", b"<java", b"/script>", True),
    (b"frog ", b"\xa7", b"\r\n", True),
    (b"gorf ", b"\xa7", b"\r\n", False),
]

# A word of running text must not hold any keyword, so that only the markup we
# write makes references.
FORBIDDEN_IN_TEXT = ("href", "action", "src", "background", "open", "url", "frog", "gorf",
                     "refresh", "frame", "script", "java")

EXTERNAL_HOSTS = ["www.example.com", "www.example.org", "www.example.net", "docs.example.com",
                  "shop.example.org", "news.example.net"]

MARKER = ".gensite"

# A 1 x 1 GIF; a comment block of random bytes pads every picture to its own size.
GIF_HEAD = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00"
            b"\xff\xff\xff\x00\x00\x00"
            b"!\xf9\x04\x01\x00\x00\x00\x00")
GIF_TAIL = b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;"


def count_references(text):
    """Number of references the scanner's keyword rules find in a lower-cased page."""
    text = text.split(b"\0", 1)[0]
    n = len(text)
    first_start = {}  # context token -> index of its first occurrence, or -1
    for _, start, _, _ in KEYWORD_RULES:
        if start not in first_start:
            first_start[start] = text.find(start)
    next_hit = [text.find(kw) for kw, _, _, _ in KEYWORD_RULES]
    pos = 0
    found = 0
    while True:
        best = -1
        for i, (kw, _, _, _) in enumerate(KEYWORD_RULES):
            if next_hit[i] != -1 and next_hit[i] < pos:
                next_hit[i] = text.find(kw, pos)
            if next_hit[i] != -1 and (best == -1 or next_hit[i] < next_hit[best]):
                best = i
        if best == -1:
            return found
        kw, start, end, counts = KEYWORD_RULES[best]
        at = next_hit[best]
        s = first_start[start]
        if s != -1 and s <= at and text.find(end, at) != -1 and counts:
            found += 1
        value = at + len(kw)
        if value >= n:
            return found
        pos = value + 1


class Folder:
    def __init__(self, parent, name):
        self.parent = parent
        self.name = name
        self.path = "" if parent is None else parent.path + name + "/"
        self.depth = 0 if parent is None else parent.depth + 1
        self.pages = []
        self.subfolders = []

    def listing_size(self):
        return len(self.pages) + len(self.subfolders)


class Page:
    def __init__(self, folder, name, budget):
        self.folder = folder
        self.name = name
        self.budget = budget  # pages in this page's subtree, itself included
        self.children = []  # ("page", Page) or ("folder", Folder, Page)
        self.extra = 0  # references above or below the usual count
        self.refs = []  # (kind, target text), filled in when the page is written

    @property
    def path(self):
        return self.folder.path + self.name


def rel_path(from_folder, to_path):
    """Relative reference from a page in from_folder to the site path to_path."""
    common = from_folder
    # Climb only as far as the nearest folder both paths share.
    ups = 0
    while not to_path.startswith(common.path):
        common = common.parent
        ups += 1
    return "../" * ups + to_path[len(common.path):]


class Site:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.used_names = set()
        self.counter = 0

    def new_name(self, prefix=""):
        while True:
            self.counter += 1
            name = "%s%s-%d" % (prefix, self.rng.choice(WORDS), self.counter)
            if name not in self.used_names:
                self.used_names.add(name)
                return name

    def plan(self, pages_total):
        """Lays out the page tree: which page links to which new page or folder."""
        self.rng = random.Random(self.args.seed)
        self.counter = 0
        self.used_names = set()
        self.root_folder = Folder(None, "")
        self.folders = [self.root_folder]
        self.pages = []
        k = self.args.refs_per_page
        branching = max(1, min(k, round(k * 0.5)))
        folders_left = self.args.folders
        children_left = pages_total - 1
        root = Page(self.root_folder, "index.htm", pages_total)
        self.root_folder.pages.append(root)
        stack = [root]
        while stack:
            page = stack.pop()
            self.pages.append(page)
            below = page.budget - 1
            if below <= 0:
                continue
            count = min(below, branching)
            weights = [self.rng.random() + 0.3 for _ in range(count)]
            total = sum(weights)
            shares = [1 + int((below - count) * w / total) for w in weights]
            for i in range(below - sum(shares)):
                shares[i % count] += 1
            made = []
            for share in shares:
                as_folder = folders_left > 0 and self.rng.random() < folders_left / children_left
                children_left -= 1
                if as_folder:
                    folders_left -= 1
                    sub = Folder(page.folder, self.new_name("sec-"))
                    page.folder.subfolders.append(sub)
                    self.folders.append(sub)
                    child = Page(sub, "index.htm", share)
                    sub.pages.append(child)
                    page.children.append(("folder", sub, child))
                else:
                    child = Page(page.folder, self.new_name() + ".htm", share)
                    page.folder.pages.append(child)
                    page.children.append(("page", child))
                made.append(child)
            # Pre-order: the first child is planned (and so numbered) first.
            stack.extend(reversed(made))

    def node_count(self):
        k = self.args.refs_per_page
        total = 1
        for page in self.pages:
            total += max(k, len(page.children)) + page.extra
        for folder in self.folders[1:]:
            total += folder.listing_size()
        return total

    def fit(self):
        """Picks the page count and per-page adjustments that make exactly N nodes."""
        n = self.args.links
        k = self.args.refs_per_page
        pages = max(1, (n - 1) // (k + 1))
        for _ in range(20):
            self.plan(pages)
            diff = n - self.node_count()
            if abs(diff) <= k or pages == 1 and diff >= 0:
                break
            step = int(diff / (k + 1)) or (1 if diff > 0 else -1)
            pages = max(1, pages + step)
        diff = n - self.node_count()
        # Spread what is left over the pages, one reference each, never below
        # the links a page needs for its children.
        order = list(reversed(self.pages))
        i = 0
        guard = 0
        while diff != 0 and guard < 10 * len(order) + abs(diff) * 2:
            page = order[i % len(order)]
            i += 1
            guard += 1
            if len(order) == 1:
                page.extra += diff
                diff = 0
                break
            if diff > 0:
                page.extra += 1
                diff -= 1
            elif max(k, len(page.children)) + page.extra > len(page.children):
                page.extra -= 1
                diff += 1
        if diff != 0 or self.node_count() != n:
            sys.exit("gensite: cannot lay out a site of %d references with %d per page" % (n, k))

    def make_pictures(self):
        self.picture_folder = "img/"
        self.pictures = [self.picture_folder + self.new_name() + ".gif"
                         for _ in range(self.args.pictures)]
        self.pictures_used = set()

    def pick_repeat(self, page, earlier):
        r = self.rng.random()
        if r < 0.25:
            target = self.pages[0]
        elif r < 0.45:
            target = page.folder.pages[0]
        elif r < 0.55:
            target = page
        else:
            target = earlier[self.rng.randrange(len(earlier))]
        text = rel_path(page.folder, target.path)
        if self.rng.random() < 0.2:
            text += "#s%d" % self.rng.randint(1, 3)
        return text

    def fill_refs(self):
        """Chooses every reference of every page, in the order the pages were planned."""
        k = self.args.refs_per_page
        others = PICTURE_SHARE + EXTERNAL_SHARE + ANCHOR_SHARE
        structural = 1.0 / k
        repeat_p = min(1.0, self.args.repeat_ratio / max(1e-9, 1.0 - structural))
        pic_w = PICTURE_SHARE if self.pictures else 0.0
        scale = others - PICTURE_SHARE + pic_w
        earlier = []
        for page in self.pages:
            earlier.append(page)
            total = max(k, len(page.children)) + page.extra
            refs = []
            for child in page.children:
                if child[0] == "folder":
                    refs.append(("folder", rel_path(page.folder, child[1].path)[:-1]))
                else:
                    refs.append(("page", rel_path(page.folder, child[1].path)))
            for _ in range(total - len(page.children)):
                r = self.rng.random()
                if r < repeat_p or scale == 0:
                    refs.append(("repeat", self.pick_repeat(page, earlier)))
                    continue
                r = self.rng.random() * scale
                if r < pic_w:
                    pic = self.rng.choice(self.pictures)
                    self.pictures_used.add(pic)
                    refs.append(("picture", rel_path(page.folder, pic)))
                elif r < pic_w + EXTERNAL_SHARE:
                    host = self.rng.choice(EXTERNAL_HOSTS)
                    scheme = "https" if self.rng.random() < 0.6 else "http"
                    refs.append(("external", "%s://%s/%s/%s.html" % (
                        scheme, host, self.rng.choice(WORDS), self.rng.choice(WORDS))))
                else:
                    refs.append(("anchor", "#s%d" % self.rng.randint(1, 3)))
            # Keep the links that build the tree in the order they were planned, and
            # scatter everything else around them.
            tree = [r for r in refs if r[0] in ("page", "folder")]
            rest = [r for r in refs if r[0] not in ("page", "folder")]
            self.rng.shuffle(rest)
            merged = []
            slots = sorted(self.rng.sample(range(len(refs)), len(tree)))
            ti = ri = 0
            for i in range(len(refs)):
                if ti < len(tree) and slots[ti] == i:
                    merged.append(tree[ti])
                    ti += 1
                else:
                    merged.append(rest[ri])
                    ri += 1
            page.refs = merged

    def sentence(self):
        n = self.rng.randint(6, 16)
        text = " ".join(self.rng.choices(WORDS, k=n))
        return text[0].upper() + text[1:] + "."

    def paragraph(self):
        return " ".join(self.sentence() for _ in range(self.rng.randint(4, 9)))

    def link_markup(self, kind, target):
        words = " ".join(self.rng.choices(WORDS, k=self.rng.randint(1, 3)))
        if kind == "picture":
            size = self.rng.choice((16, 24, 32, 48, 64))
            return '<img src="%s" alt="%s" width="%d" height="%d">' % (target, words, size, size)
        if kind == "external":
            return '<a href="%s" rel="nofollow">%s</a>' % (target, words)
        if kind == "folder":
            return '<a href="%s" title="%s">%s</a>' % (target, words, words.title())
        return '<a href="%s">%s</a>' % (target, words)

    def render(self, page):
        title = " ".join(self.rng.choices(WORDS, k=self.rng.randint(2, 5))).title()
        out = [
            "<!DOCTYPE html>",
            '<html lang="en">',
            "<head>",
            '<meta charset="utf-8">',
            "<title>%s</title>" % title,
            "</head>",
            '<body id="top">',
            '<a name="top"></a>',
            '<div class="header"><h1>%s</h1></div>' % title,
        ]
        refs = list(page.refs)
        sections = 3
        # Paragraphs carry the references; the page ends up a few KB long.
        paragraphs = max(self.rng.randint(5, 10), (len(refs) + 2) // 3)
        per_section = (paragraphs + sections - 1) // sections
        ri = 0
        for p in range(paragraphs):
            if p % per_section == 0:
                sec = p // per_section + 1
                out.append('<h2 id="s%d"><a name="s%d"></a>%s</h2>' % (
                    sec, sec, self.sentence()[:-1]))
            text = self.paragraph()
            left = paragraphs - p
            take = (len(refs) - ri + left - 1) // left
            pieces = text.split(". ")
            links = [self.link_markup(*refs[ri + j]) for j in range(take)]
            ri += take
            for link in links:
                at = self.rng.randrange(len(pieces))
                pieces[at] = pieces[at] + " " + link
            out.append("<p>%s</p>" % ". ".join(pieces))
        out.append('<div class="footer"><p>%s</p></div>' % self.sentence())
        out.append("</body>")
        out.append("</html>")
        return ("\n".join(out) + "\n").encode("ascii")

    def write(self, outdir, stamp):
        if os.path.exists(outdir):
            # Only a folder this script made, or an empty one, is replaced.
            if os.listdir(outdir) and not os.path.isfile(os.path.join(outdir, MARKER)):
                sys.exit("gensite: %s exists and was not made by gensite.py" % outdir)
            shutil.rmtree(outdir)
        os.makedirs(outdir)
        # Hidden, so that no scanner or checker takes it for part of the site.
        with open(os.path.join(outdir, MARKER), "w") as f:
            f.write(stamp + "\n")
        for folder in self.folders[1:]:
            os.makedirs(os.path.join(outdir, folder.path), exist_ok=True)
        if self.pictures:
            os.makedirs(os.path.join(outdir, self.picture_folder), exist_ok=True)
        page_bytes = 0
        for page in self.pages:
            body = self.render(page)
            found = count_references(body.lower())
            if found != len(page.refs):
                sys.exit("gensite: %s holds %d references instead of %d" % (
                    page.path, found, len(page.refs)))
            page_bytes += len(body)
            with open(os.path.join(outdir, page.path), "wb") as f:
                f.write(body)
        for pic in self.pictures:
            pad = self.rng.randbytes(self.rng.randint(100, 1500))
            comment = b"!\xfe"
            for i in range(0, len(pad), 255):
                chunk = pad[i:i + 255]
                comment += bytes([len(chunk)]) + chunk
            comment += b"\x00"
            with open(os.path.join(outdir, pic), "wb") as f:
                f.write(GIF_HEAD + comment + GIF_TAIL)
        return page_bytes


def main(argv=None):
    ap = argparse.ArgumentParser(description="Generate a synthetic site for the scan benchmark.")
    ap.add_argument("outdir")
    ap.add_argument("--links", type=int, required=True,
                    help="nodes that a scan of OUTDIR/index.htm makes")
    ap.add_argument("--refs-per-page", type=int, default=12)
    ap.add_argument("--pictures", type=int, default=None,
                    help="picture files (default: links / 40)")
    ap.add_argument("--folders", type=int, default=None,
                    help="sub-folders, each with its own index.htm (default: links / 1000)")
    ap.add_argument("--repeat-ratio", type=float, default=0.3,
                    help="share of references that lead back to pages met before")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args(argv)
    if args.links < 1:
        ap.error("--links must be at least 1")
    if args.refs_per_page < 1:
        ap.error("--refs-per-page must be at least 1")
    if not 0.0 <= args.repeat_ratio <= 1.0:
        ap.error("--repeat-ratio must lie between 0 and 1")
    if args.pictures is None:
        args.pictures = max(1, args.links // 40)
    if args.folders is None:
        args.folders = args.links // 1000
    for w in WORDS:
        if w != w.lower() or any(bad in w for bad in FORBIDDEN_IN_TEXT):
            sys.exit("gensite: word list holds %r" % w)

    site = Site(args)
    site.fit()
    site.make_pictures()
    site.fill_refs()
    stamp = "gensite.py --links %d --refs-per-page %d --pictures %d --folders %d " \
            "--repeat-ratio %g --seed %d" % (args.links, args.refs_per_page, args.pictures,
                                               args.folders, args.repeat_ratio, args.seed)
    page_bytes = site.write(args.outdir, stamp)
    kinds = {}
    for page in site.pages:
        for kind, _ in page.refs:
            kinds[kind] = kinds.get(kind, 0) + 1
    print("gensite: %s: %d references, %d pages (%.1f KB each), %d sub-folders, "
          "%d pictures (%d used); %s" % (
              args.outdir, site.node_count(), len(site.pages),
              page_bytes / 1024.0 / len(site.pages), len(site.folders) - 1,
              len(site.pictures), len(site.pictures_used),
              ", ".join("%s %d" % kv for kv in sorted(kinds.items()))))


if __name__ == "__main__":
    main()
