#!/usr/bin/env python3
"""Writes a site that names ADDRESSES distinct external addresses spread over HOSTS local
hosts (http://127.0.0.1:PORT/ to http://127.0.0.HOSTS:PORT/), 100 to a page, for
bench/external.sh.

    bench/gen_external.py FOLDER --port PORT [--hosts 100] [--addresses 10000]
"""
import argparse
import os


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--hosts", type=int, default=100)
    ap.add_argument("--addresses", type=int, default=10000)
    args = ap.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    per_page = 100
    pages = (args.addresses + per_page - 1) // per_page
    with open(os.path.join(args.folder, "index.html"), "w") as index:
        index.write("<!doctype html><title>external links</title>\n")
        for p in range(pages):
            index.write('<p><a href="p%d.html">page %d</a>\n' % (p, p))
    for p in range(pages):
        with open(os.path.join(args.folder, "p%d.html" % p), "w") as page:
            page.write("<!doctype html><title>page %d</title>\n" % p)
            for i in range(p * per_page, min(args.addresses, (p + 1) * per_page)):
                # Neighbouring links go to different hosts, as on a real page.
                host = 1 + i % args.hosts
                page.write('<p><a href="http://127.0.0.%d:%d/page/%d">link %d</a>\n'
                           % (host, args.port, i, i))


if __name__ == "__main__":
    main()
