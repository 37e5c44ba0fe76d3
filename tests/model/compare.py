#!/usr/bin/env python3
"""Differential test: the reference model (model.py) against tavisk-scan.

Builds the hand-written fixtures and N random sites (sitegen.py) in a
temporary folder, scans each with several option sets through both
programs, in both orders (depth first and --order shortest), and compares
the TSV listing and the exit status byte for byte, and the site map where
it stays small (its rows have one cell per level).
The first difference is shown as a unified diff and the run fails; the
temporary folder is then kept so that the sites can be looked at.

Before that, the model itself is checked against hand-computed results
(the resolution examples and a few keyword-loop cases), so that a fault in
the model is not mistaken for one in the program.

    compare.py --scan PATH_TO_tavisk-scan [--sites N] [--seed S] [--all] [--keep]
               [--sites-from-system [--manuals-only]]

--sites-from-system adds the HTML manuals installed on this machine, in both
orders, whole and with a limit that cuts them short; --manuals-only leaves
the fixtures and the random sites out, and exits 77 when no manual is found.
"""

import argparse
import concurrent.futures
import difflib
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import model     # noqa: E402
import sitegen   # noqa: E402

MODEL = os.path.join(HERE, "model.py")
TIMEOUT = 120
ORDERS = ([], ["--order", "shortest"])
SYSTEM_SITES = (
    "/usr/share/doc/postgresql-doc-15/html/index.html",
    "/usr/share/doc/python3/html/index.html",
    "/usr/share/doc/libboost1.74-doc/doc/html/index.html",
)
SYSTEM_LIMITS = (["--max-link", "32000"], ["--max-link", "5000"])
MAP_CELLS = 200000      # site maps of more cells than this are not compared

# ---------------------------------------------------------------------------
# Hand-computed expectations for the model.

# (reference, referring folder, policy or None for both, path, dir, name, kind)
# Paths are relative to the root folder; "!" marks one taken as it stands.
RESOLUTION = [
    (b"index.htm", b"", None, b"index.htm", b"", b"index.htm", 1),
    (b"Docs\\Manual.HTM", b"", None, b"docs/manual.htm", b"docs/", b"manual.htm", 1),
    (b"../img/logo.gif", b"docs/", None, b"img/logo.gif", b"img/", b"logo.gif", 2),
    (b"../../x.htm", b"docs/", None, b"x.htm", b"", b"x.htm", 0),
    (b"./about.html", b"", None, b"about.html", b"", b"about.html", 1),
    (b"/img/logo.gif", b"docs/", None, b"img/logo.gif", b"img/", b"logo.gif", 2),
    (b".//img//logo.gif", b"", None, b"img/logo.gif", b"img/", b"logo.gif", 2),
    (b"HTTP://Host/Dir/Page.htm", b"", None, b"!http://host/dir/page.htm",
     b"!http://host/dir/", b"page.htm", 4),
    (b"ftp://host/file.zip", b"", None, b"!ftp://host/file.zip", b"!ftp://host/",
     b"file.zip", 4),
    (b"#top", b"docs/", None, b"!#", b"!#", b"#", 5),
    (b"manual.htm#part2", b"docs/", None, b"docs/manual.htm", b"docs/", b"manual.htm", 1),
    (b"", b"docs/", 1, b"index.htm", b"", b"index.htm", 1),
    (b"", b"docs/", 0, b"", b"", b"", 6),
    (b"../", b"docs/", 1, b"index.htm", b"", b"index.htm", 1),
    (b"./", b"docs/", 0, b"", b"", b"", 6),
    (b"docs", b"", None, b"docs", b"docs/", b"docs", 6),
    (b"docs/", b"", None, b"docs/", b"docs/", b"", 6),
    (b"data.txt", b"", None, b"data.txt", b"", b"data.txt", 0),
    (b"readme", b"", None, b"readme", b"", b"readme", 0),
    (b"photo.jpeg", b"", None, b"photo.jpeg", b"", b"photo.jpeg", 2),
    (b"javascript:void(0)", b"", None, b"javascript:void(0)", b"",
     b"javascript:void(0)", 0),
    (b"../../../a.htm", b"docs/", None, b"a.htm", b"", b"a.htm", 0),
    (b"a/../b.htm", b"", None, b"a/../b.htm", b"a/../", b"b.htm", 0),
    (b"./../x.htm", b"", None, b"../x.htm", b"../", b"x.htm", 0),
    (b"page.htm?x=1", b"", None, b"page.htm?x=1", b"", b"page.htm?x=1", 0),
    (b"http://host//a//b.htm", b"", None, b"!http://host/a/b.htm",
     b"!http://host/a/", b"b.htm", 4),
    (b"http://host", b"", None, b"!http://host", b"!http://", b"host", 4),
    (b"mailto:x@y", b"", None, b"mailto:x@y", b"", b"mailto:x@y", 0),
    (b"://x", b"", None, b"://x", b"://", b"x", 0),
]

# (page text, reference texts the keyword loop yields)
EXTRACTION = [
    (b'<A HREF="Page.HTM">', [b"page.htm"]),
    (b"<a href = 'a.htm' class=x>", [b"a.htm"]),
    (b"<a href=a.htm>", [b"a.htm>"]),
    (b'<img src="i.gif"><frame src="f.htm">', [b"i.gif", b"f.htm"]),
    (b' href="x.htm"> no tag before', []),
    (b'<a href="x.htm"', []),
    (b'<meta http-equiv="refresh" content="5; url=next.htm">', [b"next.htm"]),
    (b"\xa7gorf  href=q.htm>\r\n", []),
    (b"\xa7frog  \r\n\xa7frog x.htm\r\n", [b"", b"x.htm"]),
    (b"\xa7frog \r\n<a href=x>", [b"<a", b"x>"]),
    (b"<a href", []),
    (b"<src=a.gif>", [b"a.gif>"]),
    (b"<a href>next text", [b">next"]),
    (b"<script>img.src='a.gif';</script>", [b"a.gif"]),
    (b"<x onclick=\" open('a.htm')\">", [b"("]),
    (b'<form><b action="f.htm">', [b"f.htm"]),
    (b'<b action="f.htm"><form>', []),
    (b'<a href="' + b"y" * 6000 + b'">', [b"y" * 4998]),
    (b'<a href=\'a\tb\'>', [b"a\tb"]),
]


def check_model():
    """Returns a list of faults of the model against the tables above."""
    faults = []
    tmp = tempfile.mkdtemp(prefix="tavisk-model-check-")
    try:
        root = os.fsencode(tmp) + b"/site/"
        for rel in (b"index.htm", b"about.html", b"data.txt", b"readme",
                    b"photo.jpeg", b"img/logo.gif", b"docs/manual.htm"):
            sitegen._write(root + rel)

        def full(p):
            return p[1:] if p.startswith(b"!") else root + p

        for ref, base, policy, path, folder, name, kind in RESOLUTION:
            for look in ([policy] if policy is not None else [0, 1]):
                scan = model.Scan(b"", root, look_for_file=bool(look))
                n = scan.make_node(ref, root + base, 1)
                got = (n.path, n.dir, n.name, n.kind)
                want = (full(path), full(folder), name, kind)
                if got != want:
                    faults.append("resolve %r policy %d: got %r, want %r"
                                  % (ref, look, got, want))
        for text, want in EXTRACTION:
            got = list(model.extract_links(text.lower()))
            if got != want:
                faults.append("extract %r: got %r, want %r" % (text[:60], got, want))
    finally:
        remove_tree(tmp)
    return faults


# ---------------------------------------------------------------------------

def remove_tree(path):
    # The fixtures nest folders deeper than the recursion of shutil.rmtree.
    subprocess.run(["rm", "-rf", "--", path], check=False)


def run(cmd, cwd):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, b"", b"timed out after %d s" % TIMEOUT
    return p.returncode, p.stdout, p.stderr


def show(b):
    return b.decode("utf-8", "backslashreplace")


def squeeze(line):
    """Writes a piece repeated many times as (piece){count}, so that the
    lines of very long paths stay readable."""
    return REPEATS.sub(lambda m: "(%s){%d}" % (
        m.group(1), len(m.group(0)) // len(m.group(1))), line)


REPEATS = re.compile(r"(.{1,16}?)\1{7,}")


def report_difference(label, args, cwd, mine, theirs):
    out = sys.stdout
    out.write("\nDIFFERENCE in %s\n" % label)
    out.write("  cwd:  %s\n" % show(os.fsencode(cwd)))
    out.write("  args: %s\n" % " ".join(repr(show(os.fsencode(a))) for a in args))
    out.write("  exit status: model %s, tavisk-scan %s\n" % (mine[0], theirs[0]))
    if theirs[2]:
        out.write("  tavisk-scan stderr: %s\n" % show(theirs[2][:500]).rstrip())
    diff = list(difflib.unified_diff(
        [squeeze(x) for x in show(mine[1]).splitlines()],
        [squeeze(x) for x in show(theirs[1]).splitlines()],
        "model", "tavisk-scan", lineterm="", n=2))
    for line in diff[:80]:
        out.write(line + "\n")
    if len(diff) > 80:
        out.write("... %d more diff lines\n" % (len(diff) - 80))
    out.flush()


def node_count(tsv):
    return tsv.count(b"\n")


def map_cells(tsv):
    """Cells of the site map of a listing: one row per node, one cell more
    than the deepest level in every row."""
    levels = [int(line.split(b"\t", 2)[1]) for line in tsv.splitlines()]
    return len(levels) * (max(levels, default=0) + 1)


def option_sets(site, nodes, rng):
    """The option lists a site is scanned with."""
    sets = [[], ["--explore-folders"]]
    # Small budgets, and the boundary where the tree has exactly limit + 1
    # nodes (complete, yet the limit test is refused).
    sets.append(["--max-link", str(max(1, nodes - 1))])
    sets.append(["--explore-folders", "--max-link", str(rng.randint(1, max(1, nodes)))])
    sets.append(["--max-link", "1"])
    for name in site.start_names[1:]:
        sets.append(["--start-name", name])
    for extra in site.extra_options:
        if extra not in sets:
            sets.append(extra)
    return sets


def positional(site):
    args = [site.start_file]
    if site.root_arg is not None:
        args.append(site.root_arg)
    return args


def read_and_remove(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
        os.remove(path)
        return data
    except OSError:
        return None


class Comparer:
    def __init__(self, scan, stop_first, workers, maps):
        self.scan = scan
        self.stop_first = stop_first
        self.pool = concurrent.futures.ThreadPoolExecutor(workers)
        self.maps = maps    # folder for the site maps
        self.runs = 0
        self.maps_compared = 0
        self.differences = 0

    def submit(self, args, cwd, with_map):
        """Starts one job in both programs; each writes its own site map."""
        full = [b"--format", b"tsv", b"--quiet"] + [os.fsencode(a) for a in args]
        paths = [None, None]
        if with_map:
            self.maps_compared += 1
            paths = [os.path.join(self.maps, "%d-%s.html" % (self.maps_compared, who))
                     for who in ("model", "program")]
        def cmd(prog, path):
            return prog + full + ([os.fsencode("--sitemap=" + path)] if path else [])
        return (full, cwd, paths,
                self.pool.submit(run, cmd([sys.executable, MODEL], paths[0]), cwd),
                self.pool.submit(run, cmd([self.scan], paths[1]), cwd))

    def compare(self, label, jobs):
        """Runs every (arguments, cwd, with_map) job through both programs at
        once and checks the results in order.  Returns the model outputs, or
        None after a difference when the run is to stop."""
        futures = [self.submit(*job) for job in jobs]
        outputs = []
        for full, cwd, paths, mine, theirs in futures:
            self.runs += 1
            mine, theirs = mine.result(), theirs.result()
            if mine[0] is None:
                sys.exit("model timed out on %s" % label)
            same = mine[:2] == theirs[:2]
            if paths[0]:
                maps = [read_and_remove(p) for p in paths]
                if same and maps[0] != maps[1]:
                    same = False
                    full = full + [b"--sitemap"]
                    mine, theirs = (mine[0], maps[0] or b""), (theirs[0], maps[1] or b"", b"")
            if not same:
                self.differences += 1
                report_difference(label, full, cwd, mine, theirs)
                if self.stop_first:
                    for f in futures:
                        f[3].cancel()
                        f[4].cancel()
                    return None
            outputs.append(mine[1])
        return outputs

    def site(self, label, site, rng, cwd, relative_from=None):
        base = positional(site)
        first = self.compare(label, [(order + base, cwd, False) for order in ORDERS])
        if first is None:
            return False
        small = [map_cells(tsv) <= MAP_CELLS for tsv in first]
        jobs = [(order + base, cwd, True) for order, s in zip(ORDERS, small) if s]
        for opts in option_sets(site, node_count(first[0]), rng)[1:]:
            for order, s in zip(ORDERS, small):
                jobs.append((order + [os.fsencode(o) for o in opts] + base, cwd, s))
        if relative_from is not None:
            rel = [os.path.relpath(a, relative_from) for a in base]
            jobs += [(order + rel, relative_from, False) for order in ORDERS]
        return self.compare(label, jobs) is not None

    def manual(self, start, cwd):
        """An installed manual, scanned whole (up to the window's limit) and cut short."""
        first = self.compare(start, [(order + SYSTEM_LIMITS[0] + [start], cwd, False)
                                     for order in ORDERS])
        if first is None:
            return False
        jobs = []
        for order, tsv in zip(ORDERS, first):
            small = map_cells(tsv) <= 50 * MAP_CELLS
            jobs += [(order + limit + [start], cwd, small) for limit in SYSTEM_LIMITS]
        return self.compare(start, jobs) is not None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--scan", required=True, help="path of the tavisk-scan program")
    ap.add_argument("--sites", type=int, default=30, help="random sites to build")
    ap.add_argument("--seed", type=int, default=1, help="seed of the first site")
    ap.add_argument("--all", action="store_true", help="go on after a difference")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1),
                    help="programs run at the same time")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    ap.add_argument("--sites-from-system", action="store_true",
                    help="also the HTML manuals installed on this machine")
    ap.add_argument("--manuals-only", action="store_true",
                    help="with --sites-from-system: the manuals alone; exit 77 when none is found")
    args = ap.parse_args()
    scan = os.path.abspath(args.scan)
    if not os.access(scan, os.X_OK):
        sys.exit("not an executable program: %s" % scan)

    manuals = [m for m in SYSTEM_SITES if os.path.exists(m)] if args.sites_from_system else []
    if args.manuals_only and not manuals:
        print("no HTML manual installed: skipped")
        return 77

    faults = check_model()
    if faults:
        print("the model disagrees with hand-computed results:")
        for f in faults:
            print("  " + f)
        return 1

    tmp = tempfile.mkdtemp(prefix="tavisk-compare-")
    cwd = os.path.join(tmp, "cwd")      # relative targets resolve in here
    os.mkdir(cwd)
    maps = os.path.join(tmp, "maps")
    os.mkdir(maps)
    cmp = Comparer(os.fsencode(scan), not args.all, args.jobs, maps)
    ok = True
    try:
        for name, build in sitegen.FIXTURES if not args.manuals_only else ():
            for i, site in enumerate(build(os.path.join(tmp, "Fixture-" + name))):
                rng = random.Random(name)
                if not cmp.site("fixture %s #%d" % (name, i), site, rng, cwd):
                    ok = False
                    break
            if not ok:
                break
        seeds = range(args.seed, args.seed + args.sites) if ok and not args.manuals_only else ()
        for seed in seeds:
            rng = random.Random(seed)
            folder = sitegen._rcase(rng, b"site_%d" % seed, 0.5)
            site = sitegen.generate(seed, os.path.join(os.fsencode(tmp), folder))
            relative = os.fsencode(tmp) if seed % 5 == 0 else None
            if not cmp.site("site of seed %d" % seed, site, rng, cwd, relative):
                ok = False
                break
        for start in manuals if ok else ():
            if not cmp.manual(start, cwd):
                ok = False
                break
    finally:
        keep = args.keep or cmp.differences
        if keep:
            print("\nsites kept in %s" % tmp)
        else:
            remove_tree(tmp)
    print("%d runs compared (%d with their site maps), %d differences"
          % (cmp.runs, cmp.maps_compared, cmp.differences))
    return 0 if cmp.differences == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
