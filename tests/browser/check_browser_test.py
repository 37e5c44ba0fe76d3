#!/usr/bin/env python3
"""Loads the check's case pages in headless chromium and compares what it resolves with what
tavisk-scan --check reports.

Every reference of the case pages leads to a missing file, so the local files chromium would
ask for (element attributes resolved against the document's base, srcset candidates and the
url() values of the page's style sheets as the CSS parser kept them) must be exactly the
targets of the broken report, page by page; an empty src, which chromium resolves to the page
itself, is the broken report's "empty source". A refresh without url= is followed by loading
it: chromium must land on the page the check reaches. With --site-url, the absolute links that
tavisk lists as external must be exactly those whose origin or path chromium puts outside the
site's address.

Usage: check_browser_test.py --scan PATH_TO_tavisk-scan
Exit status: 0 all checks hold, 1 a check failed, 77 no browser.
"""

import argparse
import html
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sitemap_browser_test import SKIP, CheckFailed, dump_dom, find_chromium, file_url  # noqa: E402

CSS = """<html><head><style>
a{background:url("data:image/svg+xml,%3Csvg fill='rgba(0,0,0,.5)'%3E")}
/* url(comment.png) */ b{content:"url(string.png)"}
c{background:url("q)1.png")} d{background:url(e\\)2.png)}
e{background:url(e\\ 3.png)} f{content:"/*"} g{background:url(after.png)}
h{background-image:image-set("set1.png" 1x, url(set2.png) 2x)}
</style></head><body></body></html>
"""

PAGES = {
    "css.htm": CSS,
    "base.htm": '<html><head><base href="sub/target.html"></head><body><a href="#frag">1</a>'
                '<a href="">2</a><a href="?q">3</a><a href="x.htm">4</a></body></html>\n',
    "empty.htm": '<html><body><img src=""><script src=""></script><iframe src=""></iframe>'
                 '<a href="">fine</a></body></html>\n',
    # "<![CDATA[" is a bogus comment in HTML, to the first ">"; inside <svg> a CDATA section.
    "cdata.htm": '<html><body><p>1<![CDATA[ <a href="in-cdata.htm"> ]]>'
                 '<a href="after-cdata.htm">a</a> <![CDATA[ x > <a href="after-gt.htm">b</a> ]]>'
                 '<svg><text><![CDATA[ <a href="in-svg.htm"> > <img src="in-svg.png"> ]]>'
                 '</text></svg><a href="after-svg.htm">c</a></p></body></html>\n',
    # A legacy reference without ";" in an attribute: decoded unless a letter, digit or "="
    # follows.
    "entities.htm": '<html><body><a href="a&amp.htm">1</a><a href="b&amp">2</a>'
                    '<a href="c&ampx.htm">3</a><a href="d&amp=e.htm">4</a>'
                    '<img src="e&copy.png"><img src="f&AMP;g.png"><img src="h&lt;&amp;i&gt.png">'
                    '<a href=j&notin.htm>5</a><a href="k&#38l&#x26;m.htm">6</a></body></html>\n',
    # The document of an <iframe srcdoc> takes the page's base, or its own.
    "srcdoc.htm": '<html><head><base href="sub/"></head><body><iframe srcdoc="<a href='
                  '&quot;in-srcdoc.htm&quot;>x</a><img src=\'srcdoc.png\'>"></iframe>'
                  '<iframe srcdoc=\'<base href="other/"><a href="own-base.htm">x</a>\'>'
                  '</iframe></body></html>\n',
    # "<!-->" and "<!--->" are whole comments; "--!>" ends one as "-->" does.
    "comments.htm": '<html><body><p><!--><a href="after-abrupt.htm">1</a><!---><a href="after-'
                    'abrupt2.htm">2</a><!-- <a href="in-comment.htm"> --!><a href="after-bang.htm">'
                    '3</a><!----><a href="after-empty.htm">4</a></p></body></html>\n',
    # A "/" that closes nothing parts attributes; in a value without quotes it is the value's.
    "slash.htm": '<html><body><a/href="s1.htm">1</a><img src="s2.png"/alt="x"><a href=s3.htm/>2'
                 '</a><img/src="s4.png"/><a title="t"/href="s5.htm">3</a><a href="s6.htm" / >4</a>'
                 '</body></html>\n',
    # An iframe that has a srcdoc shows it and never asks for its src, whatever the order.
    "srcdoc-src.htm": '<html><body><iframe srcdoc="<a href=\'shown.htm\'>x</a>" src="never.htm">'
                      '</iframe><iframe src="never2.htm" srcdoc></iframe>'
                      '<iframe srcdoc="" src="never3.htm"></iframe></body></html>\n',
    # Every name of the HTML table, in attribute values, style attributes and srcdoc markup.
    "entities5.htm": '<html><body><a href="a&lpar;1&rpar;.htm">1</a><img src="b&sol;c&period;png">'
                     '<a href="d.htm&num;frag">2</a><a href="e&NewLine;f.htm">3</a>'
                     '<a href="&notit;&notin;g&Tab;.htm">4</a><img src="h&lang;&rang;.png">'
                     '<a href="&DoubleLongLeftRightArrow;&quest;q">5</a>'
                     '<p style="background:url(i&sol;j&period;png)">6</p>'
                     '<iframe srcdoc="<a href=&quot;k&lpar;&rpar;&colon;.htm&quot;>7</a>"></iframe>'
                     '</body></html>\n',
    # UTF-16 pages are read as other pages are: markup after </html>, a CDATA section.
    "utf16le.htm": b"\xff\xfe" + ('<html><body>\r\n\u00e9\U0001F600<a href="le.htm">x</a>'
                                  '</body></html>\r\n<a href="after-html.htm">y</a>'
                                  '<![CDATA[ <a href="in-cdata.htm"> ]]>').encode("utf-16-le"),
    "utf16be.htm": b"\xfe\xff" + '<html><body><img src="be.png"></body></html>'
                   .encode("utf-16-be"),
    # A stray end tag after the doctype: the page is read on as ever.
    "stray.htm": '<!DOCTYPE html>\n</div>\n<a href="stray-after.htm">x</a>\n',
    # <noframes> after </head> is text to its end tag; the body after it is read.
    "noframes.htm": '<html><head></head><noframes><a href="in-noframes.htm">n</a></noframes>'
                    '<body><a href="after-noframes.htm">b</a></body></html>\n',
    # Between two frames, <noframes> hides nothing but itself.
    "frames.htm": '<html><frameset><frame src="frame1.htm"><noframes><a href="nf.htm">n</a>'
                  '</noframes><frame src="frame2.htm"></frameset></html>\n',
    # A later <body> tag, or one after text, adds the attributes the body lacks.
    "latebody.htm": '<html><body><p>text</p><body background="late-bg.png"><a href="late-a.htm">'
                    'a</a></body></html>\n',
    "textbody.htm": 'text first<body background="text-bg.png"><a href="text-a.htm">a</a>\n',
    # An href or src on an element that is no link loads nothing.
    "nolink.htm": '<html><body><GTKDOCLINK HREF="gtk.htm">g</GTKDOCLINK><div href="div.htm">d'
                  '</div><span src="span.png"></span><a href="real.htm">r</a></body></html>\n',
    # Template contents are not in the document.
    "template.htm": '<html><body><template><a href="in-template.htm">t</a><img src="t.png">'
                    '</template><a href="after-template.htm">a</a></body></html>\n',
    # An @import after another rule is ignored by CSS.
    "import.htm": '<html><head><style>@import "first.css"; a{color:red} @import "late.css";'
                  '</style></head><body></body></html>\n',
    # Script text after "<!--<script>" runs on past a "</script>".
    "script.htm": '<html><body><script><!--<script></script><a href="in-script.htm"></script>'
                  '<a href="after-script.htm">a</a></body></html>\n',
    # A tag still open at the end of the file is no tag.
    "eof.htm": '<html><body><a href="before-eof.htm">a</a><a href="open-at-eof.htm"',
    # An XHTML page is read as XML, to its first error, where the browser stops.
    "broken.xhtml": '<html xmlns="http://www.w3.org/1999/xhtml"><body><a href="before-error.htm">'
                    'a</a><p>&nbsp;</p><a href="after-error.htm">b</a></body></html>\n',
    "good.xhtml": '<html xmlns="http://www.w3.org/1999/xhtml"><head><script src="x.js"/></head>'
                  '<body><a href="after-script.htm">a</a></body></html>\n',
    # formaction and an image input (a refresh without url= is check_refresh's).
    "forms.htm": '<html><body><form action="act.cgi"><button formaction="fa.cgi">b</button>'
                 '<input type="image" src="in.png"></form></body></html>\n',
}

# Pages whose ids chromium's document holds are compared with the anchors the check finds:
# each links "#name" for every name that it may or may not hold.
IDS = {
    "ids.htm": '<html><body><template><p id="in-template"></p><a name="name-in-template"></a>'
               '</template><p id="out"></p><a name="named"></a><div name="div-name"></div>'
               '<svg><g id="svg-id"/></svg><textarea><p id="in-text"></p></textarea>'
               '<body id="late-body-id">%s</body></html>\n',
}
IDS_NAMES = ["in-template", "name-in-template", "out", "named", "div-name", "svg-id", "in-text",
             "late-body-id"]
PAGES.update({name: text % "".join('<a href="#%s">x</a>' % n for n in IDS_NAMES)
              for name, text in IDS.items()})

# The start page links every case page; the case pages link nothing that exists.
INDEX = "<html><body>%s</body></html>\n" % "".join(
    '<a href="%s">%s</a>' % (name, name) for name in PAGES)

REFRESH = {
    "refresh.htm": '<html><head><meta http-equiv="refresh" content="0; landed.htm"></head>'
                   '<body>waiting</body></html>\n',
    "landed.htm": "<html><body><p>landed here</p></body></html>\n",
}

HARNESS_SCRIPT = r"""
const ATTRS = ['href', 'src', 'action', 'formaction', 'poster', 'background', 'data'];
function resolved(value, doc) {
  try { return new URL(value, doc.baseURI).href; } catch (e) { return null; }
}
function collect(doc) {
  const urls = [];
  for (const el of doc.querySelectorAll('*')) {
    if (el.localName === 'base') continue;
    for (const a of ATTRS) {
      if (!el.hasAttribute(a)) continue;
      if (a === 'data' && el.localName !== 'object') continue;
      // An iframe that shows its srcdoc has not asked for its src.
      if (a === 'src' && el.localName === 'iframe' && el.hasAttribute('srcdoc') &&
          el.contentDocument && el.contentDocument.URL === 'about:srcdoc') continue;
      const v = el.getAttribute(a);
      // Only an element that reflects the attribute loads or links what it names.
      const prop = a === 'formaction' ? 'formAction' : a;
      if (typeof el[prop] !== 'string') continue;
      urls.push(resolved(el[prop] !== '' ? el[prop] : v, doc));
    }
    if (el.hasAttribute('srcset'))
      for (const c of el.getAttribute('srcset').split(','))
        if (c.trim()) urls.push(resolved(c.trim().split(/\s+/)[0], doc));
    if (el.hasAttribute('style'))
      for (const m of el.style.cssText.matchAll(/url\("((?:[^"\\]|\\.)*)"\)/g))
        urls.push(resolved(JSON.parse('"' + m[1] + '"'), doc));
  }
  for (const sheet of doc.styleSheets)
    for (const rule of sheet.cssRules)
      for (const m of rule.cssText.matchAll(/url\("((?:[^"\\]|\\.)*)"\)/g))
        urls.push(resolved(JSON.parse('"' + m[1] + '"'), doc));
  // The document of an <iframe srcdoc> belongs to the page that holds it.
  for (const frame of doc.querySelectorAll('iframe[srcdoc]'))
    urls.push(...collect(frame.contentDocument));
  return urls;
}
window.addEventListener('load', () => {
  const out = {};
  for (const frame of document.getElementsByTagName('iframe')) {
    try {
      out[frame.dataset.page] = collect(frame.contentDocument);
      const d = frame.contentDocument;
      out['ids:' + frame.dataset.page] = [...d.querySelectorAll('[id]')].map(e => e.id).concat(
          [...d.querySelectorAll('a[name]')].map(e => e.name));
    }
    catch (e) { out[frame.dataset.page] = {error: String(e)}; }
  }
  document.getElementById('out').textContent = JSON.stringify(out);
});
"""


def write(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode("utf-8"))


def browser_urls(chromium, root, tmp):
    frames = "\n".join(
        '<iframe sandbox="allow-same-origin" data-page="%s" src="%s"></iframe>'
        % (html.escape(name), html.escape(file_url(os.path.join(root, name)))) for name in PAGES)
    harness = os.path.join(tmp, "harness.html")
    with open(harness, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>'
                '<pre id="out"></pre>%s<script>%s</script></body></html>\n'
                % (frames, HARNESS_SCRIPT))
    run = dump_dom(chromium, file_url(harness), os.path.join(tmp, "profile"))
    found = re.search(r'<pre id="out">(.*?)</pre>', run.stdout, re.S)
    if not found or not found.group(1):
        raise CheckFailed("chromium gave no result; stderr:\n" + run.stderr[-2000:])
    return json.loads(html.unescape(found.group(1)))


def local_path(url):
    """The file a file: URL names, query and fragment dropped; None for other URLs."""
    parts = urllib.parse.urlsplit(url or "")
    if parts.scheme != "file":
        return None
    return os.fsdecode(urllib.parse.unquote_to_bytes(parts.path))


def tavisk_targets(tool, start):
    run = subprocess.run([tool, "--check", "--quiet", "--format", "json", "--report",
                          "broken,anchors,orphans", start], capture_output=True)
    doc = json.loads(run.stdout.decode("utf-8", "surrogateescape"))
    # Paths are given below the root; one outside it stays absolute, which join keeps.
    absolute = lambda p: os.path.join(doc["root"], p)  # noqa: E731
    by_page = {}
    for entry in doc["broken"]:
        for r in entry["referrers"]:
            target = r["page"] if entry["target"] == "empty source" else entry["target"]
            by_page.setdefault(absolute(r["page"]), set()).add(absolute(target))
    return doc, by_page


def check_pages(tool, chromium, tmp):
    root = os.path.join(tmp, "site")
    write(root, dict(PAGES, **{"index.htm": INDEX}))
    seen = browser_urls(chromium, root, tmp)
    doc, reported = tavisk_targets(tool, os.path.join(root, "index.htm"))
    problems = []
    for name in PAGES:
        urls = seen.get(name)
        if not isinstance(urls, list):
            problems.append(f"{name}: chromium could not be read: {urls}")
            continue
        want = {p for p in map(local_path, urls) if p is not None}
        if not want:
            problems.append(f"{name}: chromium asks for nothing; the case tests nothing")
        page = os.path.join(root, name)
        got = reported.get(page, set())
        if name in IDS:
            ids = set(seen.get("ids:" + name, []))
            missing = {e["target"].split("#", 1)[1] for e in doc["anchors"]
                       if e["target"].split("#", 1)[0] == name}
            if missing != set(IDS_NAMES) - ids or not ids:
                problems.append(f"{name}: chromium's ids {sorted(ids)}, tavisk misses "
                                f"{sorted(missing)}")
            continue
        if want != got:
            problems.append(f"{name}: chromium asks for {sorted(want)}, "
                            f"tavisk reports {sorted(got)}")
    return problems


def check_refresh(tool, chromium, tmp):
    root = os.path.join(tmp, "refresh")
    write(root, REFRESH)
    start = os.path.join(root, "refresh.htm")
    cmd = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--virtual-time-budget=5000",
           "--user-data-dir=" + os.path.join(tmp, "profile-refresh"), "--dump-dom",
           file_url(start)]
    if os.geteuid() == 0:
        cmd.insert(1, "--no-sandbox")
    dom = subprocess.run(cmd, capture_output=True, text=True, timeout=120).stdout
    doc, _ = tavisk_targets(tool, start)
    problems = []
    if "landed here" not in dom:
        problems.append("refresh: chromium did not follow content=\"0; landed.htm\"")
    if doc["broken"] or doc["orphans"]:
        problems.append(f"refresh: tavisk reports {doc['broken']} {doc['orphans']}")
    return problems


# SVG documents a page opens (object, embed, iframe, a link) load what they refer to; the same
# file shown by <img> is an image, which loads nothing. <use> names an element of an SVG file.
SVG_DOC = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">'
           '<style><![CDATA[ rect{fill:url(%(n)s-style.png)} ]]></style>'
           '<image href="%(n)s-image.png"/><image xlink:href="%(n)s-ximage.png"/>'
           '<a href="%(n)s-link.htm"><rect id="r" width="5" height="5"/></a></svg>\n')
SVG_SITE = {
    "index.htm": '<html><body><object data="obj.svg"></object><embed src="emb.svg">'
                 '<iframe src="ifr.svg"></iframe><a href="linked.svg">l</a><img src="img.svg">'
                 '<svg><use href="icons.svg#yes"/><use xlink:href="icons.svg#nothere"/></svg>'
                 '</body></html>\n',
    "icons.svg": '<svg xmlns="http://www.w3.org/2000/svg"><symbol id="yes"/></svg>\n',
    **{n + ".svg": SVG_DOC % {"n": n} for n in ("obj", "emb", "ifr", "linked", "img")},
}
SVG_SCRIPT = r"""
function svgUrls(doc) {
  const urls = [];
  for (const el of doc.querySelectorAll('*'))
    for (const a of ['href', 'xlink:href'])
      if (el.hasAttribute(a)) urls.push(new URL(el.getAttribute(a), doc.baseURI).href);
  for (const sheet of doc.styleSheets)
    for (const rule of sheet.cssRules)
      for (const m of rule.cssText.matchAll(/url\("((?:[^"\\]|\\.)*)"\)/g))
        urls.push(new URL(JSON.parse('"' + m[1] + '"'), doc.baseURI).href);
  return urls;
}
window.addEventListener('load', () => {
  const out = {};
  for (const el of document.querySelectorAll('[data-doc]')) {
    const doc = el.contentDocument || (el.getSVGDocument && el.getSVGDocument());
    out[el.dataset.doc] = doc ? {urls: svgUrls(doc), ids: [...doc.querySelectorAll('[id]')]
                                 .map(e => e.id), svg: doc.documentElement.localName === 'svg'}
                              : null;
  }
  document.getElementById('out').textContent = JSON.stringify(out);
});
"""


def check_svg(tool, chromium, tmp):
    """What the SVG documents of a page refer to, as chromium opens them, against the check."""
    root = os.path.join(tmp, "svg")
    write(root, SVG_SITE)
    tags = {"obj": '<object data-doc="obj" data="%s"></object>',
            "emb": '<embed data-doc="emb" src="%s">',
            "ifr": '<iframe data-doc="ifr" src="%s"></iframe>',
            "linked": '<iframe data-doc="linked" src="%s"></iframe>',
            "icons": '<iframe data-doc="icons" src="%s"></iframe>'}
    body = "".join(t % html.escape(file_url(os.path.join(root, n + ".svg")))
                   for n, t in tags.items())
    harness = os.path.join(tmp, "svg-harness.html")
    with open(harness, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html><html><body><pre id="out"></pre>%s<script>%s</script>'
                '</body></html>\n' % (body, SVG_SCRIPT))
    run = dump_dom(chromium, file_url(harness), os.path.join(tmp, "profile-svg"))
    found = re.search(r'<pre id="out">(.*?)</pre>', run.stdout, re.S)
    if not found or not found.group(1):
        raise CheckFailed("chromium gave no SVG result; stderr:\n" + run.stderr[-2000:])
    seen = json.loads(html.unescape(found.group(1)))
    doc, reported = tavisk_targets(tool, os.path.join(root, "index.htm"))
    problems = []
    for name in ("obj", "emb", "ifr", "linked"):
        got = seen.get(name)
        if not got or not got["svg"]:
            problems.append(f"svg: chromium opened no SVG document for {name}.svg: {got}")
            continue
        want = {p for p in map(local_path, got["urls"]) if p is not None}
        have = reported.get(os.path.join(root, name + ".svg"), set())
        if want != have:
            problems.append(f"svg: {name}.svg: chromium asks for {sorted(want)}, "
                            f"tavisk reports {sorted(have)}")
    if reported.get(os.path.join(root, "img.svg")):
        problems.append("svg: an SVG shown by <img> was read: %s"
                        % sorted(reported[os.path.join(root, "img.svg")]))
    ids = set((seen.get("icons") or {}).get("ids", []))
    missing = {os.path.join(doc["root"], e["target"]) for e in doc["anchors"]}
    for fragment in ("yes", "nothere"):
        listed = os.path.join(root, "icons.svg#" + fragment) in missing
        if listed == (fragment in ids):
            problems.append(f"svg: icons.svg#{fragment}: chromium ids {sorted(ids)}, "
                            f"tavisk anchors {sorted(missing)}")
    if any(e["path"].endswith(".svg") for e in doc["orphans"]):
        problems.append(f"svg: SVG files reported as orphans: {doc['orphans']}")
    return problems


# Absolute links that are or are not the site's own address (--site-url SITE_URL): chromium's
# parsed URL says which origin and path each asks for; tavisk must list as external exactly
# those outside the site's origin and path.
SITE_URL = "https://example.org/docs/"
SITE_LINKS = ["HTTPS://Example.ORG/docs/a.htm", "https://example.org:443/docs/b.htm",
              "https://example.org/docs/x/../c.htm", "https://user@example.org/docs/d.htm",
              "https://example.org/docs", "https://example.org/docs/../e.htm",
              "https://example.org/Docs/f.htm", "http://example.org/docs/g.htm",
              "https://example.org:8443/docs/h.htm", "https://www.example.org/docs/i.htm",
              "https://example.org/docsx/j.htm"]
SITE_SCRIPT = r"""
window.addEventListener('load', () => {
  const doc = document.querySelector('iframe').contentDocument;
  const out = [...doc.querySelectorAll('a')].map(a => {
    const u = new URL(a.href);
    return [a.getAttribute('href'), u.origin, u.pathname];
  });
  document.getElementById('out').textContent = JSON.stringify(out);
});
"""


def check_site_url(tool, chromium, tmp):
    root = os.path.join(tmp, "own")
    write(root, {"index.htm": "<html><body>%s</body></html>\n" % "".join(
        '<a href="%s">x</a>\n' % html.escape(u) for u in SITE_LINKS)})
    harness = os.path.join(tmp, "site-harness.html")
    with open(harness, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>'
                '<pre id="out"></pre><iframe src="%s"></iframe><script>%s</script></body></html>\n'
                % (html.escape(file_url(os.path.join(root, "index.htm"))), SITE_SCRIPT))
    run = dump_dom(chromium, file_url(harness), os.path.join(tmp, "profile-site"))
    found = re.search(r'<pre id="out">(.*?)</pre>', run.stdout, re.S)
    if not found or not found.group(1):
        raise CheckFailed("chromium gave no result; stderr:\n" + run.stderr[-2000:])
    own = urllib.parse.urlsplit(SITE_URL)
    origin, prefix = own.scheme + "://" + own.netloc, own.path
    outside = {written for written, got_origin, path in json.loads(html.unescape(found.group(1)))
               if got_origin != origin or not (path.startswith(prefix) or path + "/" == prefix)}
    run = subprocess.run([tool, "--check", "--quiet", "--format", "json", "--report",
                          "external", "--site-url", SITE_URL, os.path.join(root, "index.htm")],
                         capture_output=True)
    doc = json.loads(run.stdout.decode("utf-8", "surrogateescape"))
    listed = {r["ref"] for e in doc["external"] for r in e["referrers"]}
    if listed != outside or not outside or len(outside) == len(SITE_LINKS):
        return [f"site-url: chromium leaves the site for {sorted(outside)}, "
                f"tavisk lists as external {sorted(listed)}"]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scan", required=True, help="path to tavisk-scan")
    args = parser.parse_args()
    chromium = find_chromium()
    if not chromium:
        print("chromium not found; skipped")
        return SKIP
    tool = os.path.abspath(args.scan)
    with tempfile.TemporaryDirectory(prefix="tavisk-check-browser-") as tmp:
        tmp = os.path.realpath(tmp)
        try:
            problems = (check_pages(tool, chromium, tmp) + check_refresh(tool, chromium, tmp) +
                        check_svg(tool, chromium, tmp) + check_site_url(tool, chromium, tmp))
        except CheckFailed as e:
            problems = [str(e)]
    if problems:
        print("FAIL:\n  " + "\n  ".join(problems))
        return 1
    print("ok: the check reports what chromium asks for")
    return 0


if __name__ == "__main__":
    sys.exit(main())
