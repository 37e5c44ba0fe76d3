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


def sarif_files(log, cwd):
    """(ruleId, file as absolute bytes, line) of each result: a relative URI is below cwd."""
    got = []
    for r in log["runs"][0]["results"]:
        loc = r["locations"][0]["physicalLocation"]
        uri = loc["artifactLocation"]["uri"]
        if "uriBaseId" in loc["artifactLocation"]:
            got.append((r["ruleId"], b"uriBaseId", 0))
            continue
        if uri.startswith("file://"):
            file = urllib.parse.unquote_to_bytes(urllib.parse.urlparse(uri).path)
        else:
            file = os.path.join(cwd, urllib.parse.unquote_to_bytes(uri))
        got.append((r["ruleId"], file, loc.get("region", {}).get("startLine", 0)))
    return got


def multitool_verdict(tool_dir, cwd, path, failures):
    """The Multitool's validation with GitHub's own rules beside SARIF's: no error, no warning."""
    verdict = os.path.join(cwd, b"verdict.sarif")
    if os.path.exists(verdict):
        os.unlink(verdict)
    subprocess.run([os.path.join(tool_dir, "Sarif.Multitool"), "validate", "--rule-kind", "Gh;Sarif",
                    "--output", os.fsdecode(verdict), os.fsdecode(path)],
                   stdout=subprocess.DEVNULL, check=False)
    with open(verdict, encoding="utf-8") as f:
        for run_ in json.load(f)["runs"]:
            for r in run_.get("results", []):
                if r.get("level", "warning") in ("error", "warning"):
                    failures.append("SARIF Multitool: %s %s" % (r["ruleId"], r["message"]))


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
    multitool_verdict(tool_dir, cwd, path, failures)
    for r in log["runs"][0]["results"]:
        level = {"broken": "error", "external": "note"}.get(r["ruleId"], "warning")
        if r["level"] != level:
            failures.append("SARIF: %s result of level %s" % (r["ruleId"], r["level"]))
        if r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].startswith("file:"):
            failures.append("SARIF: a page below the working folder has a file: URI")
    got = sarif_files(log, cwd)
    if sorted(got) != want:
        failures.append("SARIF results differ from the JSON report:\n%s\n%s" % (sorted(got), want))
    if status != 1:
        failures.append("SARIF: --fail-on broken exited %d" % status)
    # --path-base names another folder: the pages outside it keep their file: URI.
    status, out = run(scan, ["--format", "sarif", "--path-base", "site/sub dir", "--report", REPORTS,
                             "site/index.htm"], cwd)
    log = json.loads(out.decode("utf-8"))
    got = sarif_files(log, os.path.join(cwd, b"site/sub dir"))
    if sorted(got) != want:
        failures.append("SARIF with --path-base differs from the JSON report:\n%s" % sorted(got))
    uris = [r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
            for r in log["runs"][0]["results"]]
    if "index.htm" not in uris or not any(u.startswith("file:///") for u in uris):
        failures.append("SARIF with --path-base: %s" % uris)


def check_junit(scan, cwd, want, failures):
    status, out = run(scan, ["--format", "junit", "--fail-on", "broken,orphans", "--report", REPORTS,
                             "site/index.htm"], cwd)
    path = os.path.join(cwd, b"out.xml")
    with open(path, "wb") as f:
        f.write(out)
    xml = junitparser.JUnitXml.fromfile(os.fsdecode(path))
    written = [(s.tests, s.failures, s.skipped, s.errors) for s in xml]
    got, clean, by_case = [], set(), {"failed": 0, "skipped": 0}
    for suite in xml:
        for case in suite:
            if len(case.result) > 1:
                failures.append("JUnit: %s holds %d results" % (case.name, len(case.result)))
            if not case.result:
                clean.add(case.name)
                continue
            result = case.result[0]
            report = case.classname
            fails = report in ("broken", "orphans")
            kind = junitparser.Failure if fails else junitparser.Skipped
            if not isinstance(result, kind):
                failures.append("JUnit: %s finding is %s" % (report, type(result).__name__))
            by_case["failed" if fails else "skipped"] += 1
            m = re.match(r"^(.*?)(?::(\d+)(?::\d+)?)?: ", case.name, re.S)  # page:line:column
            if not m:
                failures.append("JUnit: test case %r names no file" % case.name)
                continue
            if os.path.join(cwd, os.fsencode(case._elem.get("file"))) != os.path.join(
                    cwd, b"site", m.group(1).encode("utf-8", "surrogateescape")) and "\ufffd" not in case.name:
                failures.append("JUnit: file %r is not %r" % (case._elem.get("file"), m.group(1)))
            got.append((report, m.group(1), int(m.group(2) or 0)))
    # What junitparser counts, what a reader that counts test cases by their state counts
    # (xunit-viewer), and what the file says agree.
    xml.update_statistics()
    counted = [(s.tests, s.failures, s.skipped, s.errors) for s in xml]
    cases = sum(len(list(s)) for s in xml)
    if written != counted or counted != [(cases, by_case["failed"], by_case["skipped"], 0)]:
        failures.append("JUnit counts: written %s, counted %s, by case %s" % (written, counted, by_case))
    site = os.path.join(cwd, b"site/")
    shown = lambda b: b[len(site):].decode("utf-8", "replace")
    if sorted(got) != sorted((r, shown(f), l) for r, f, l in want):
        failures.append("JUnit findings differ from the JSON report:\n%s\n%s" % (sorted(got), want))
    if "about.htm" not in clean:
        failures.append("JUnit: no passing test case for the page about.htm: %s" % clean)
    if status != 1:
        failures.append("JUnit: --fail-on broken,orphans exited %d" % status)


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
