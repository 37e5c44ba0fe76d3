#!/usr/bin/python3
"""Every JSON tavisk-scan writes, validated against its published JSON Schema (draft 2020-12).

The scan's (--format json) and the check's (--check --format json, every report) on each
fixture site: examples/site, examples/faults, and one made here with every kind of finding,
names that are not UTF-8 (the *Hex members) and a settings file; and a check with --external
against a server of its own on 127.0.0.1, for the fetch's two reports.

    json_schema_test.py --scan TAVISK_SCAN --schemas cli/schema --examples examples
Exit status: 0 all valid, 1 one is not, 77 python3-jsonschema is not installed.
"""

import argparse
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading

try:
    import jsonschema
except ImportError as e:
    print("skipped: %s (Debian: python3-jsonschema)" % e)
    sys.exit(77)

ALL = "broken,anchors,orphans,case,external,local,unreadable,markup"


def make_site(root):
    os.makedirs(os.path.join(root, b"sub"))
    pages = {
        b"index.htm": b'<a href="gone.htm">1</a>\n<a href="about.htm#nowhere">2</a>\n'
                      b'<a href="ABOUT.HTM">3</a>\n<a href="https://example.org/">4</a>\n'
                      b'<a href="file:///etc/passwd">5</a>\n<a href="caf\xe9.htm">6</a>\n'
                      b'<a href="sub/">7</a><a href="G%FC.HTM">8</a>\n'
                      # last: a browser reads what follows it as the frame's text
                      b'<iframe/>\n',
        b"about.htm": b'<a href="index.htm">home</a>\n',
        b"g\xfc.htm": b"<p>x</p>\n",
        b"sub/index.htm": b'<a href="../nope%FF.png">x</a>\n',
        b"lone\xff.png": b"png",
        b"old\xff.htm": b'<a href="lone%FF.png">x</a>\n',
        b"old2.htm": b'<a href="old%FF.htm">x</a>\n',
        b"tavisk-check.toml": b'report = "broken,anchors"\n',
    }
    for name, data in pages.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)


class Answers(http.server.BaseHTTPRequestHandler):
    """200 for /ok, a permanent redirect for /moved, 404 for anything else."""

    def do_HEAD(self):
        if self.path == "/moved":
            self.send_response(301)
            self.send_header("Location", "/ok")
        else:
            self.send_response(200 if self.path == "/ok" else 404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_HEAD

    def log_message(self, *args):
        pass


def check_external(scan, schema, tmp, failures):
    """The fetch's reports against a server on loopback, which answers a bounded few requests."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answers)
    server.timeout = 5
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        base = "http://127.0.0.1:%d" % server.server_address[1]
        site = os.path.join(tmp, "ext")
        os.makedirs(site)
        with open(os.path.join(site, "index.htm"), "w") as f:
            f.write('<a href="%s/ok">1</a><a href="%s/gone">2</a><a href="%s/moved">3</a>\n'
                    % (base, base, base))
        doc = validate(scan, schema, ["--check", "--quiet", "--format", "json", "--external",
                                      "--no-external-cache", "--external-timeout", "10",
                                      "--report", ALL + ",external-broken,redirected",
                                      os.path.join(site, "index.htm")], tmp, "external check",
                       failures)
        if doc is not None and (not doc.get("external-broken") or not doc.get("redirected")):
            failures.append("the external check gave no external-broken or redirected entry")
    finally:
        server.shutdown()
        thread.join(timeout=5)


def validate(scan, schema, args, cwd, label, failures):
    p = subprocess.run([scan] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=60)
    try:
        doc = json.loads(p.stdout.decode("utf-8"))
    except ValueError as e:
        failures.append("%s: no JSON (%s): %r" % (label, e, p.stderr[:200]))
        return None
    validator = jsonschema.Draft202012Validator(schema)
    for error in validator.iter_errors(doc):
        failures.append("%s: %s at %s" % (label, error.message, list(error.absolute_path)))
    return doc


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scan", required=True)
    ap.add_argument("--schemas", required=True)
    ap.add_argument("--examples", required=True)
    args = ap.parse_args()
    scan = os.path.abspath(args.scan)
    schemas = {}
    for name in ("scan", "check"):
        with open(os.path.join(args.schemas, name + ".schema.json"), encoding="utf-8") as f:
            schemas[name] = json.load(f)
        jsonschema.Draft202012Validator.check_schema(schemas[name])
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        made = os.path.join(os.fsencode(tmp), b"made")
        make_site(made)
        sites = {"site": os.path.join(args.examples, "site"),
                 "faults": os.path.join(args.examples, "faults"), "made": os.fsdecode(made)}
        for label, site in sites.items():
            start = os.path.join(os.path.abspath(site), "index.htm")
            validate(scan, schemas["scan"], ["--quiet", "--format", "json", start], tmp,
                     label + " scan", failures)
            doc = validate(scan, schemas["check"], ["--check", "--quiet", "--format", "json",
                                                    "--report", ALL, start], tmp,
                           label + " check", failures)
            if label == "made" and doc is not None:
                # Every member the schema describes is met at least once.
                seen = {k for k in doc}
                for report in ("case", "orphans", "broken", "unreadable"):
                    for e in doc.get(report, []):
                        seen.update(e)
                if not {"targetHex", "pathHex", "linkedFromHex", "onDiskHex"} <= seen or \
                        not doc["settings"] or not doc["local"] or \
                        not doc["markup"]:
                    failures.append("the made site does not give every member: %s %s"
                                    % (sorted(seen), doc["settings"]))
        check_external(scan, schemas["check"], tmp, failures)
    for f in failures:
        print("FAIL:", f)
    print("json schema: %d sites, %s" % (len(sites), "all valid" if not failures else
                                         "%d failures" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
