#!/usr/bin/env python3
"""Kills `tavisk-scan --move --write` at random points and counts the sites left half moved.

    bench/killmove.py BINARY [ROUNDS] [PAGES]

A site of PAGES pages (default 1000), each linking style.css, is made afresh for each round in
a temporary folder on tmpfs where there is one (KILLMOVE_DIR names another); style.css is moved to css/style.css and the
process gets SIGKILL, SIGINT or SIGTERM (ROUNDS each, default 50) at a uniform random moment
of a full run's time. Then `--check` runs once (which settles a repair cut short, where the
binary keeps a journal), and the site is counted as old, new, or half moved; temporary files
left anywhere in the site are counted too.
"""
import os, random, shutil, signal, subprocess, sys, tempfile, time

binary = os.path.abspath(sys.argv[1])
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 50
pages = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
default = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
base = tempfile.mkdtemp(dir=os.environ.get("KILLMOVE_DIR", default))
site = os.path.join(base, "site")
env = dict(os.environ, XDG_STATE_HOME=os.path.join(base, "state"))
OLD = '<link rel="stylesheet" href="style.css"><a href="index.htm">i</a>\n'
NEW = '<link rel="stylesheet" href="css/style.css"><a href="index.htm">i</a>\n'


def make():
    shutil.rmtree(site, ignore_errors=True)
    os.makedirs(site)
    with open(os.path.join(site, "index.htm"), "w") as f:
        f.write("".join('<a href="p%d.htm">p</a>\n' % i for i in range(pages)))
    for i in range(pages):
        with open(os.path.join(site, "p%d.htm" % i), "w") as f:
            f.write(OLD)
    with open(os.path.join(site, "style.css"), "w") as f:
        f.write("body {}\n")


def move():
    return subprocess.Popen([binary, "--move", "--write", "style.css", "css/style.css",
                             "index.htm"], cwd=site, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def state():
    moved = os.path.exists(os.path.join(site, "css/style.css"))
    texts = {open(os.path.join(site, "p%d.htm" % i)).read() for i in range(pages)}
    temps = sum(n.startswith(".tavisk-") for _, _, names in os.walk(site) for n in names)
    whole = texts == {NEW if moved else OLD} and moved != os.path.exists(
        os.path.join(site, "style.css"))
    return whole, temps


make()
begin = time.monotonic()
move().wait()
span = time.monotonic() - begin
try:
    for name, sig in (("SIGKILL", signal.SIGKILL), ("SIGINT", signal.SIGINT),
                      ("SIGTERM", signal.SIGTERM)):
        half = temps = 0
        for _ in range(rounds):
            make()
            p = move()
            time.sleep(random.uniform(0, span))
            p.send_signal(sig)
            p.wait()
            subprocess.run([binary, "--check", "index.htm"], cwd=site, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            whole, left = state()
            half += not whole
            temps += left > 0
        print("%s: %d of %d half moved, temporary files left in %d" % (name, half, rounds, temps))
finally:
    shutil.rmtree(base, ignore_errors=True)
