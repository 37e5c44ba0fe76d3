#!/usr/bin/env python3
"""Times `tavisk-scan --check --watch --format json` on a copy of a site: the first report, then
EDITS edits of one page (a broken link added, then taken out again), each timed from the write
to the line that reports it. Prints the full check's time, the median and worst of the edits,
and the same less the 150 ms for which the watch gathers changes before it checks.

    bench/watch.py TAVISK_SCAN SITE_FOLDER START_PAGE_BELOW_IT PAGE_TO_EDIT [EDITS]

The site is copied to a temporary folder first: the original is never written."""
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GATHER = 0.150


def read_line(proc, timeout):
    ready, _, _ = select.select([proc.stdout], [], [], timeout)
    if not ready:
        raise SystemExit("no report within %.0f s" % timeout)
    return proc.stdout.readline()


def main():
    binary, site, start, page = sys.argv[1:5]
    edits = int(sys.argv[5]) if len(sys.argv) > 5 else 20
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "site")
        shutil.copytree(site, copy, symlinks=True)
        target = os.path.join(copy, page)
        with open(target, "rb") as f:
            original = f.read()
        began = time.monotonic()
        proc = subprocess.Popen([binary, "--check", "--watch", "--format", "json",
                                 os.path.join(copy, start), copy + "/"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        read_line(proc, 120)
        full = time.monotonic() - began
        times = []
        for i in range(edits):
            time.sleep(0.4)  # past the file clock's settling, as a person types
            text = original if i % 2 else original + b'\n<a href="no-such-page-%d.html">x</a>\n' % i
            written = time.monotonic()
            with open(target, "wb") as f:
                f.write(text)
            read_line(proc, 30)
            times.append(time.monotonic() - written)
        proc.send_signal(signal.SIGINT)
        proc.wait(10)
    ms = [t * 1000 for t in times]
    print("full check (first report): %.0f ms" % (full * 1000))
    print("edit to report: median %.0f ms, worst %.0f ms (%d edits)"
          % (statistics.median(ms), max(ms), len(ms)))
    print("less the %.0f ms gathering: median %.0f ms, worst %.0f ms"
          % (GATHER * 1000, statistics.median(ms) - GATHER * 1000, max(ms) - GATHER * 1000))


if __name__ == "__main__":
    main()
