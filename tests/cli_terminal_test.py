#!/usr/bin/python3
"""tavisk-scan's progress line on a terminal: escape sequences on one that takes them, none
where TERM says the terminal is dumb (or where stderr is no terminal).

    cli_terminal_test.py TAVISK_SCAN EXAMPLE_SITE
"""

import os
import pty
import subprocess
import sys


def stderr_on_pty(scan, args, term):
    """What the program writes to a terminal on its stderr, with TERM set to `term`."""
    leader, follower = pty.openpty()
    env = dict(os.environ, TERM=term)
    p = subprocess.Popen([scan] + args, stdout=subprocess.DEVNULL, stderr=follower, env=env)
    os.close(follower)
    got = b""
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:  # the terminal closes when the program ends
            break
        if not chunk:
            break
        got += chunk
    p.wait(timeout=60)
    os.close(leader)
    return got


def main():
    scan, site = sys.argv[1], sys.argv[2]
    start = os.path.join(site, "index.htm")
    failures = []
    for args in ([start], ["--check", "--fail-on", "none", start]):
        if b"\x1b" not in stderr_on_pty(scan, args, "xterm"):
            failures.append("%s: no progress line on a terminal" % args)
        dumb = stderr_on_pty(scan, args, "dumb")
        if b"\x1b" in dumb or b"\r" in dumb:
            failures.append("%s: escape sequences for TERM=dumb: %r" % (args, dumb[:80]))
    for f in failures:
        print("FAIL:", f)
    print("terminal: %s" % ("all checks hold" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
