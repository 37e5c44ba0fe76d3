#!/usr/bin/python3
"""tavisk-scan --check --format sarif, junit and github, read back by the tools that consume them.

On a fixture site whose names hold spaces, "&", "<", quotes, commas, colons, "%", a line break
and a byte that is not UTF-8, each format must say exactly what the JSON report says: one
SARIF result (one GitHub annotation, one JUnit failure) per referrer of a broken link, missing
anchor, case trap or external address, and per orphan, at its page and line.
- SARIF: the SARIF Multitool's validate and the SARIF 2.1.0 JSON schema (both from the npm
  package in tests/validators) accept the log.
- JUnit: junitparser reads one test case per page read and per orphan.
- GitHub: each line is a workflow command whose properties decode to the file and line.

    ci_formats_test.py --scan TAVISK_SCAN --validators tests/validators/node_modules
Exit status: 0 all checks hold, 1 a check failed, 77 a validator is not installed.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

try:
    import jsonschema
    import junitparser
except ImportError as e:
    print("skipped: %s (Debian: python3-jsonschema, python3-junitparser)" % e)
    sys.exit(77)

B = os.fsencode


def make_site(root):
    os.makedirs(os.path.join(root, b"sub dir"))
    pages = {
        b"index.htm": b'<html><body>\n<a href="missing page.htm">1</a>\n'
                      b'<a href="a,b:c%25.htm">2</a>\n<a href="about.htm#nowhere">3</a>\n'
                      b'<a href="ABOUT.HTM">4</a>\n<a href="https://example.org/x?a=1&amp;b=2">5</a>\n'
                      b'<a href="caf\xe9.htm">6</a>\n<a href="q&amp;a &lt;x&gt;.htm">7</a>\n'
                      b'<a href="sub dir/">8</a>\n</body></html>\n',
        b"about.htm": b'<html><body><a href="index.htm">home</a></body></html>\n',
        b"q&a <x>.htm": b'<html><body>\n\n<a href="gone &quot;quoted&quot;.htm">x</a></body></html>\n',
        b"sub dir/index.htm": b'<html><body><a href="../nope.png">x</a></body></html>\n',
        b"orphan,1.png": b"png",
        b"new\nline.png": b"png!",
    }
    for name, data in pages.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)


def run(scan, args, cwd):
    p = subprocess.run([scan, "--check"] + args, cwd=cwd, stdout=subprocess.PIPE)
    return p.returncode, p.stdout


def truth(scan, cwd, reports):
    """(report, file, line) of every finding, from the JSON report; files as absolute bytes."""
    status, out = run(scan, ["--format", "json", "--report", reports, "site/index.htm"], cwd)
    doc = json.loads(out.decode("utf-8"))
    root = os.fsencode(doc["root"])
    found = []
    for report, entries in doc.items():
        if not isinstance(entries, list):  # the header: version, root, pages read, totals
            continue
        for e in entries:
            if report in ("orphans", "unreadable"):
                found.append((report, root + os.fsencode(e["path"]), 0))
            else:
                for r in e["referrers"]:
                    found.append((report, root + os.fsencode(r["page"]), r["line"]))
    return sorted(found)


def check_sarif(scan, cwd, validators, want, failures):
    status, out = run(scan, ["--format", "sarif", "--fail-on", "broken", "--report", REPORTS,
                             "site/index.htm"], cwd)
    path = os.path.join(cwd, b"out.sarif")
    with open(path, "wb") as f:
        f.write(out)
    tool_dir = os.path.join(validators, "@microsoft", "sarif-multitool-linux")
    with open(os.path.join(tool_dir, "sarif-2.1.0.json"), encoding="utf-8") as f:
        schema = json.load(f)
    log = json.loads(out.decode("utf-8"))
    try:
        jsonschema.validate(log, schema)
    except jsonschema.ValidationError as e:
        failures.append("SARIF schema: %s" % e.message)
    verdict = os.path.join(cwd, b"verdict.sarif")
    subprocess.run([os.path.join(tool_dir, "Sarif.Multitool"), "validate", "--output",
                    os.fsdecode(verdict), os.fsdecode(path)], stdout=subprocess.DEVNULL, check=False)
    with open(verdict, encoding="utf-8") as f:
        for run_ in json.load(f)["runs"]:
            for r in run_.get("results", []):
                if r.get("level") == "error":
                    failures.append("SARIF Multitool: %s" % r["message"]["text"])
    base = urllib.parse.urlparse(log["runs"][0]["originalUriBaseIds"]["SITEROOT"]["uri"])
    base = urllib.parse.unquote_to_bytes(base.path)
    got = []
    for r in log["runs"][0]["results"]:
        loc = r["locations"][0]["physicalLocation"]
        uri = loc["artifactLocation"]["uri"]
        file = base + urllib.parse.unquote_to_bytes(uri)
        got.append((r["ruleId"], file, loc["region"].get("startLine", 0)))
        level = {"broken": "error", "external": "note"}.get(r["ruleId"], "warning")
        if r["level"] != level:
            failures.append("SARIF: %s result of level %s" % (r["ruleId"], r["level"]))
    if sorted(got) != want:
        failures.append("SARIF results differ from the JSON report:\n%s\n%s" % (sorted(got), want))
    if status != 1:
        failures.append("SARIF: --fail-on broken exited %d" % status)


def check_junit(scan, cwd, want, failures):
    status, out = run(scan, ["--format", "junit", "--fail-on", "none", "--report", REPORTS,
                             "site/index.htm"], cwd)
    path = os.path.join(cwd, b"out.xml")
    with open(path, "wb") as f:
        f.write(out)
    xml = junitparser.JUnitXml.fromfile(os.fsdecode(path))
    got, names = [], set()
    for suite in xml:
        for case in suite:
            names.add(case.name)
            for result in case.result:
                if not isinstance(result, junitparser.Failure):
                    failures.append("JUnit: %s is no failure" % result)
                    continue
                m = re.match(r"^(.*?)(?::(\d+)(?::\d+)?)?: ", result.text, re.S)  # page:line:column
                if not m or m.group(1) != case.name:
                    failures.append("JUnit: failure text %r names another file than %r"
                                    % (result.text, case.name))
                got.append((result.type, case.name, int(m.group(2) or 0) if m else -1))
    site = os.path.join(cwd, b"site/")
    shown = lambda b: b[len(site):].decode("utf-8", "replace")
    if sorted(got) != sorted((r, shown(f), l) for r, f, l in want):
        failures.append("JUnit failures differ from the JSON report:\n%s\n%s" % (sorted(got), want))
    for page in (b"index.htm", b"about.htm", b"q&a <x>.htm", b"sub dir/index.htm"):
        if page.decode() not in names:
            failures.append("JUnit: no test case for the page %r" % page)
    if status != 0:
        failures.append("JUnit: exited %d without --fail-on" % status)


def unescape(s):
    return re.sub(r"%(25|0D|0A|3A|2C)",
                  lambda m: {"25": "%", "0D": "\r", "0A": "\n", "3A": ":", "2C": ","}[m.group(1)], s)


def check_github(scan, cwd, want, failures):
    status, out = run(scan, ["--format", "github", "--fail-on", "broken,case", "--report",
                             REPORTS, "site/index.htm"], cwd)
    got = []
    for line in out.decode("utf-8", "surrogateescape").split("\n")[:-1]:
        m = re.match(r"^::(error|warning|notice) ([^:]*)::(.*)$", line)
        if not m:
            failures.append("GitHub: not a workflow command: %r" % line)
            continue
        props = dict(p.split("=", 1) for p in m.group(2).split(","))
        props = {k: unescape(v) for k, v in props.items()}
        report = next((r for r in REPORTS.split(",") if m.group(3).startswith(
            {"anchors": "missing anchor", "orphans": "orphan", "case": "case trap",
             "external": "external", "broken": "broken", "unreadable": "unreadable"}[r])), "?")
        level = {"broken": "error", "case": "error", "external": "notice"}.get(report, "warning")
        if m.group(1) != level:
            failures.append("GitHub: %s annotation for %s" % (m.group(1), report))
        got.append((report, os.path.join(cwd, os.fsencode(props["file"])),
                    int(props.get("line", 0))))
    if sorted(got) != want:
        failures.append("GitHub annotations differ from the JSON report:\n%s\n%s" % (sorted(got), want))
    if status != 1:
        failures.append("GitHub: --fail-on broken,case exited %d" % status)


REPORTS = "broken,anchors,orphans,case,external,unreadable"
FIXTURE_GIVES = {"broken", "anchors", "orphans", "case", "external"}  # unreadable: ciformats_test


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scan", required=True)
    ap.add_argument("--validators", required=True)
    args = ap.parse_args()
    args.scan = os.path.abspath(args.scan)
    args.validators = os.path.abspath(args.validators)
    tool = os.path.join(args.validators, "@microsoft", "sarif-multitool-linux", "Sarif.Multitool")
    if not os.access(tool, os.X_OK):
        print("skipped: no SARIF Multitool in %s (scripts/run-tests.sh installs it)" % args.validators)
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        cwd = os.path.realpath(B(tmp))
        make_site(os.path.join(cwd, b"site"))
        want = truth(args.scan, cwd, REPORTS)
        kinds = {r for r, _, _ in want}
        if kinds != FIXTURE_GIVES or len(want) < 10:
            failures.append("the fixture does not give every kind of finding: %s" % want)
        check_sarif(args.scan, cwd, args.validators, want, failures)
        check_junit(args.scan, cwd, want, failures)
        check_github(args.scan, cwd, want, failures)
    for f in failures:
        print("FAIL:", f)
    print("ci formats: %d findings, %s" % (len(want), "all checks hold" if not failures else
                                          "%d checks failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
