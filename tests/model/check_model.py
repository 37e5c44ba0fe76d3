#!/usr/bin/env python3
"""Independent model of `tavisk-scan --check`, and a comparison against it.

The model reads a site the way a browser sees it: pages through
html.parser, style sheets with a small url()/@import reader, references
resolved as addresses (base href, "/..." from the root folder, percent
escapes, dot segments) and landed on the disk with the same fall-backs a
Windows server gives (case-insensitive names, folder start files).  It
builds the five reports of the check (broken, anchors, orphans, case,
external) and compares them with the JSON tavisk-scan writes.

    check_model.py --scan PATH_TO_tavisk-scan [--sites-from-system [--manuals-only]]
                   [--keep] [--lines] [SITE_START ...]

SITE_START is START_FILE (root: its folder) or START_FILE:ROOT_DIR.  Without
sites, the built-in fixture sites and the repository's examples are
compared; --sites-from-system adds the HTML manuals found on this machine,
and --manuals-only leaves the fixtures out.
Line numbers differ between html.parser and libxml2, so they are compared
only with --lines, and then only as notes.  Columns are the model's own reading
of the stored bytes and are always compared: on a page, the 1-based byte offset
of the tag's "<" within its line (a line ends at LF, CR LF or a lone CR); in a
style sheet or <style> element, the 1-based byte offset of the CSS token within
its line (on a UTF-16 page too: two bytes a code unit, the byte order mark's two
on the first line).
"""

import argparse
import codecs
import collections
import html.entities
import html.parser
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
REPORTS = "broken,anchors,orphans,case,external,local,markup"
SYSTEM_SITES = (
    "/usr/share/doc/postgresql-doc-15/html/index.html",
    "/usr/share/doc/valgrind/html/index.html",
    "/usr/share/doc/libxslt1-dev/html/index.html",
    "/usr/share/doc/libffi-dev/html/index.html",
    "/usr/share/doc/python3/html/index.html",
    "/usr/share/doc/libboost1.74-doc/doc/html/index.html",
)
TIMEOUT = 300

PAGE_ENDINGS = (b".htm", b".html", b".xhtml", b".shtml")
EXTERNAL_SCHEMES = ("http", "https", "ftp")
ASCII_WS = " \t\n\f\r"
SITE_MAP_NAME = b"SiteMap.html"
# Asked for by name by browsers, crawlers and servers: no orphans in the root folder.
WELL_KNOWN = (b"robots.txt", b"favicon.ico", b"sitemap.xml", b"humans.txt")
# What a page's src="" stands for among its references; the broken report's key for it.
EMPTY_SOURCE = object()
EMPTY_SOURCE_KEY = "empty source"

# Elements whose content is text only: no reference and no anchor inside.
TEXT_ONLY = ("title", "textarea", "xmp", "iframe", "noembed", "noframes")


def is_page(path):
    return path.lower().endswith(PAGE_ENDINGS)


def is_svg(path):
    return path.lower().endswith(b".svg")


def is_style_sheet(path):
    return path.lower().endswith(b".css")


def stat_or_none(path):
    try:
        return os.stat(path)
    except (OSError, ValueError):
        return None


def is_regular(path):
    st = stat_or_none(path)
    return st is not None and stat.S_ISREG(st.st_mode)


def is_folder(path):
    st = stat_or_none(path)
    return st is not None and stat.S_ISDIR(st.st_mode)


def file_key(path):
    """Identity of a file: its folder's real path and its name, so that a
    folder reached again through a symbolic link is recognised."""
    folder, name = path.rsplit(b"/", 1)
    return os.path.realpath(folder or b"/").rstrip(b"/") + b"/" + name


# ---------------------------------------------------------------------------
# Reading pages and style sheets.

CHARSET_META = re.compile(rb"<meta[^>]*?charset\s*=\s*[\"']?\s*([A-Za-z0-9_.:\-]+)", re.I)
CHARSET_XML = re.compile(rb"^\s*<\?xml[^>]*?encoding\s*=\s*[\"']([A-Za-z0-9_.:\-]+)[\"']", re.I)


def decode_page(data):
    """(text, codec, bytes skipped before the text) of a page's stored bytes."""
    if data.startswith(codecs.BOM_UTF8):
        return data[3:].decode("utf-8", "replace"), "utf-8", 3
    for bom, codec in ((codecs.BOM_UTF16_LE, "utf-16-le"), (codecs.BOM_UTF16_BE, "utf-16-be")):
        if data.startswith(bom):
            return data[2:].decode(codec, "replace"), codec, 2
    for rx in (CHARSET_XML, CHARSET_META):
        m = rx.search(data)
        if m:
            try:
                codec = codecs.lookup(m.group(1).decode("ascii")).name
                return data.decode(codec, "replace"), codec, 0
            except LookupError:
                pass
    # Undeclared: UTF-8 when the first bytes are valid UTF-8 (as browsers guess), else the
    # legacy default. Only the first 64 KiB are looked at; a sequence cut at their end is fine.
    head = data[:65536]
    try:
        head.decode("utf-8")
    except UnicodeDecodeError as e:
        if e.start < len(head) - 3:
            return data.decode("latin-1"), "latin-1", 0
    return data.decode("utf-8", "replace"), "utf-8", 0


class ByteColumns:
    """Columns on a page: where a character of the decoded text stands in the stored bytes,
    as the 1-based byte offset within its line (a line ends at LF, CR LF or a lone CR); on a
    UTF-16 page two bytes a code unit, the byte order mark's on the first line."""

    def __init__(self, data, text, codec, skipped):
        self.data, self.text, self.codec, self.skipped = data, text, codec, skipped
        self.ascii_bytes = not codec.startswith(("utf-16", "utf-32"))  # ASCII is a byte each
        self.offsets = None  # byte offset of each character, when the text does not round-trip
        if not data.isascii():
            try:
                exact = data[skipped:].decode(codec) == text
            except UnicodeDecodeError:
                exact = False
            if not exact:
                self.offsets = self.byte_offsets()

    def byte_offsets(self):
        """The byte offset of every character, from decoding one byte at a time."""
        dec = codecs.getincrementaldecoder(self.codec)("replace")
        out, first = [], self.skipped  # first: the first byte not yet decoded
        for at in range(self.skipped, len(self.data)):
            got = len(dec.decode(self.data[at:at + 1]))
            if got:
                out.extend([first] + [at] * (got - 1))
                first = at + 1
        out.extend([first] * len(dec.decode(b"", final=True)))
        out.append(len(self.data))
        return out

    def line_start(self, pos):
        return max(self.text.rfind("\n", 0, pos), self.text.rfind("\r", 0, pos)) + 1

    def in_bytes(self, pos):
        start = self.line_start(pos)
        if self.offsets is not None:
            pos = min(pos, len(self.offsets) - 1)
            return self.offsets[pos] - (self.offsets[start] if start else 0) + 1
        before = self.text[start:pos]
        ascii = self.ascii_bytes and before.isascii()
        n = len(before) if ascii else len(before.encode(self.codec))
        return n + 1 + (self.skipped if start == 0 else 0)


CSS_SPACE = " \t\n\r\f"
CSS_NEWLINE = "\n\r\f"
CSS_HEX = "0123456789abcdefABCDEF"


def css_name_char(ch):
    return ch.isascii() and (ch.isalnum() or ch in "-_") or not ch.isascii()


class CssTokens:
    """CSS Syntax Level 3 tokenization, as far as references go: comments, strings (with
    escapes and line continuations), url() tokens and functions, at-keywords, hashes."""

    def __init__(self, text, imports):
        self.t, self.i, self.imports = text, 0, imports
        self.found = []  # (offset, value)

    def peek(self, k=0):
        j = self.i + k
        return self.t[j] if j < len(self.t) else ""

    def valid_escape(self, k=0):
        return self.peek(k) == "\\" and self.peek(k + 1) not in ("",) + tuple(CSS_NEWLINE)

    def escape(self):
        """After the backslash of a valid escape; the code point it stands for."""
        self.i += 1
        m = re.match(r"[0-9a-fA-F]{1,6}", self.t[self.i:self.i + 6])
        if not m:
            ch = self.peek()
            self.i += 1
            return ch
        self.i += len(m.group(0))
        if self.t.startswith("\r\n", self.i):
            self.i += 2
        elif self.peek() and self.peek() in CSS_SPACE:
            self.i += 1
        cp = int(m.group(0), 16)
        if cp == 0 or cp > 0x10FFFF or 0xD800 <= cp <= 0xDFFF:
            cp = 0xFFFD
        return chr(cp)

    def string(self):
        """The value of a quoted string, or None for a bad string (a line break ends it)."""
        quote = self.peek()
        self.i += 1
        out = []
        while True:
            ch = self.peek()
            if ch == quote or ch == "":
                self.i += 1
                return "".join(out)
            if ch in CSS_NEWLINE:
                return None
            if ch == "\\":
                nxt = self.peek(1)
                if nxt == "":
                    self.i += 1
                elif nxt in CSS_NEWLINE:
                    self.i += 3 if self.t.startswith("\r\n", self.i + 1) else 2
                else:
                    out.append(self.escape())
                continue
            out.append(ch)
            self.i += 1

    def name(self):
        out = []
        while True:
            ch = self.peek()
            if ch and css_name_char(ch):
                out.append(ch)
                self.i += 1
            elif self.valid_escape():
                out.append(self.escape())
            else:
                return "".join(out).lower()

    def bad_url_rest(self):
        while self.peek() not in ("", ")"):
            if self.valid_escape():
                self.escape()
            else:
                self.i += 1
        self.i += 1

    def url(self, start, stack):
        while self.peek() and self.peek() in CSS_SPACE:
            self.i += 1
        if self.peek() in ("\"", "'"):
            stack.append("url")
            value = self.string()
            if value:
                self.found.append((start, value))
            return
        out = []
        while True:
            ch = self.peek()
            if ch in (")", ""):
                self.i += 1
                break
            if ch in CSS_SPACE:
                while self.peek() and self.peek() in CSS_SPACE:
                    self.i += 1
                if self.peek() in (")", ""):
                    self.i += 1
                    break
                return self.bad_url_rest()
            if ch in "\"'(" or ord(ch) <= 8 or ord(ch) == 11 or 14 <= ord(ch) <= 31 \
                    or ord(ch) == 127:
                return self.bad_url_rest()
            if ch == "\\":
                if not self.valid_escape():
                    return self.bad_url_rest()
                out.append(self.escape())
                continue
            out.append(ch)
            self.i += 1
        if out:
            self.found.append((start, "".join(out)))

    def run(self):
        stack = []  # the open parentheses and functions, innermost last
        want_import = False
        rule_seen = False  # a rule other than @import (@charset, @layer aside): no @import after
        while self.i < len(self.t):
            start, ch = self.i, self.peek()
            was_import, want_import = want_import, False
            if self.t.startswith("/*", self.i):
                end = self.t.find("*/", self.i + 2)
                self.i = len(self.t) if end < 0 else end + 2
                want_import = was_import
            elif ch in CSS_SPACE:
                self.i += 1
                want_import = was_import
            elif ch in "\"'":
                value = self.string()
                if value and ((was_import and not stack) or
                              (stack and stack[-1] == "image-set")):
                    self.found.append((start, value))
            elif css_name_char(ch) or self.valid_escape():
                word = self.name()
                if self.peek() == "(":
                    self.i += 1
                    if word == "url":
                        self.url(start, stack)
                    else:
                        stack.append("image-set" if word in ("image-set", "-webkit-image-set")
                                     else "(")
            elif ch in "@#":
                self.i += 1
                word = self.name()
                want_import = ch == "@" and self.imports and word == "import" and not rule_seen
                if ch == "@" and word not in ("import", "charset", "layer"):
                    rule_seen = True
            elif ch == "{":
                self.i += 1
                rule_seen = True
            elif ch == "(":
                self.i += 1
                stack.append("(")
            elif ch == ")":
                self.i += 1
                if stack:
                    stack.pop()
            else:
                self.i += 1
        return self.found


def line_starts(text):
    """Offsets where lines begin: a line ends at LF, CR LF or a lone CR."""
    return [0] + [m.end() for m in re.finditer(r"\r\n|\r|\n", text)]


def css_references(text, first_line=1, imports=True):
    """(line, offset in text, value) of every reference in CSS, read by CSS's tokenizer
    rules."""
    starts = line_starts(text)
    import bisect
    return [(first_line + bisect.bisect_right(starts, pos) - 1, pos, value)
            for pos, value in CssTokens(text, imports).run()]


def refresh_target(content):
    """The address of a refresh, read as browsers read it; None when there is none."""
    m = re.match(r"[ \t\n\f\r]*(?:[0-9]+[0-9.]*|\.[0-9.]*)", content)
    if not m:
        return None
    rest = content[m.end():]
    if rest:
        if rest[0] not in ";, \t\n\f\r":
            return None
        rest = rest.lstrip(ASCII_WS)
        if rest[:1] in (";", ","):
            rest = rest[1:]
        rest = rest.lstrip(ASCII_WS)
    if not rest:
        return None
    m = re.match(r"url[ \t\n\f\r]*=[ \t\n\f\r]*", rest, re.I)
    if m or not rest[:1].lower() == "u":
        value = rest[m.end():] if m else rest
        if value[:1] in ("'", "\""):
            quote, value = value[0], value[1:]
            value = value.split(quote, 1)[0]
        return value
    return rest


def attribute_unescape(value):
    """Character references in an attribute value, decoded by the browser's rule: the longest
    name of the HTML table that matches; one that does not end in ";" is left as written when
    a letter, digit or "=" follows."""
    if "&" not in value:
        return value
    out, i = [], 0
    while i < len(value):
        if value[i] != "&":
            out.append(value[i])
            i += 1
            continue
        m = re.match(r"&#(?:[xX][0-9a-fA-F]+|[0-9]+);?", value[i:])
        if m:
            out.append(html.unescape(m.group(0)))
            i += m.end()
            continue
        decoded = None
        for n in range(min(32, len(value) - i - 1), 0, -1):
            name = value[i + 1:i + 1 + n]
            if name in html.entities.html5:
                after = value[i + 1 + n:i + 2 + n]
                if name.endswith(";") or not (after == "=" or after.isascii() and after.isalnum()):
                    decoded = (html.entities.html5[name], 1 + n)
                break
        if decoded:
            out.append(decoded[0])
            i += decoded[1]
        else:
            out.append("&")
            i += 1
    return "".join(out)


# html.parser decodes attribute values by the rule for text; the model reads no text.
html.parser.unescape = attribute_unescape


def srcdoc_base(page_base, own):
    """The base of an <iframe srcdoc> document with a <base> of its own: resolved against the
    base of the page that holds it."""
    return own if page_base is None else urllib.parse.urljoin(page_base.strip(ASCII_WS), own)


class PageReader(html.parser.HTMLParser):
    """Collects references (line, text), the first base href, and the
    anchors (ids of every element, names of <a>) of one page."""

    CDATA_CONTENT_ELEMENTS = ("script", "style") + TEXT_ONLY

    def __init__(self, columns=None):
        super().__init__(convert_charrefs=True)
        self.columns = columns  # ByteColumns of the page; None: every column is 0
        self.newlines = None    # where html.parser's lines (ended by LF only) begin
        self.refs = []          # ((line, column), value, opens, own base)
        self.base = None
        self.anchors = set()
        self.maps = set()     # names and ids of <map> elements
        self.markup = []      # ((line, column), "<tag/>") of markup that hides the rest of the page
        self.usemaps = []     # ((line, column), value) of usemap="#name"
        self.style_text = None
        self.style_line = 0
        self.style_start = 0  # offset in the text where the <style> element's content begins
        self.plain_text = False
        self.foreign = 0      # open <svg> and <math> elements
        self.frameset = False      # the document's body is a frameset
        self.body_content = False  # an element of a body has been read

    def text_offset(self):
        """Where html.parser stands in the text: at the "<" of the tag it reports."""
        if self.newlines is None:
            self.newlines = [0] + [m.end() for m in re.finditer("\n", self.rawdata)]
        line, col = self.getpos()
        return self.newlines[line - 1] + col

    def tag_column(self):
        return self.columns.in_bytes(self.text_offset()) if self.columns else 0

    def add(self, value, line=None, empty=None, opens=False, column=None):
        """A reference; `empty` says what an empty value stands for ("page" for href, "source"
        for src), None drops it. `opens`: the browser opens the target as a document (a link,
        a frame, an object, an embed, an SVG <use>), where an SVG document loads what it
        refers to."""
        if value is None:
            return
        value = value.strip(ASCII_WS)
        where = (line or self.getpos()[0], self.tag_column() if column is None else column)
        if value:
            self.refs.append((where, value, opens, None))
        elif empty == "page":
            self.refs.append((where, "", opens, None))
        elif empty == "source":
            self.refs.append((where, EMPTY_SOURCE, False, None))

    def handle_starttag(self, tag, attrs):
        if self.plain_text:
            return
        # A <frame> is an element only in a frameset; in a frameset document nothing but
        # frames, framesets and noframes is.
        if tag == "frameset" and not self.body_content:
            self.frameset = True
        if self.frameset and tag not in ("frameset", "frame", "noframes", "html", "head"):
            return
        if tag == "frame" and not self.frameset:
            return
        if tag not in ("html", "head", "title", "meta", "link", "base", "style", "script",
                       "noscript", "template", "body"):
            self.body_content = True
        a = {}
        for name, value in attrs:
            a.setdefault(name, value)
        if tag == "map":
            self.maps.update(v for v in (a.get("name"), a.get("id")) if v)
        if (a.get("usemap") or "").startswith("#"):
            self.usemaps.append(((self.getpos()[0], self.tag_column()), a["usemap"]))
        if a.get("id"):
            self.anchors.add(a["id"])
        if tag == "a" and a.get("name"):
            self.anchors.add(a["name"])
        if tag == "base":
            if self.base is None and a.get("href") and a["href"].strip(ASCII_WS):
                self.base = a["href"].strip(ASCII_WS)
        else:
            self.add(a.get("href"), empty="page", opens=tag in ("a", "area", "use"))
        if not (tag == "iframe" and "srcdoc" in a):  # that document is shown, src never asked for
            self.add(a.get("src"), empty="source", opens=tag in ("iframe", "frame", "embed"))
        for name in ("action", "formaction", "background", "poster"):
            self.add(a.get(name))
        self.add(a.get("xlink:href"), opens=tag in ("a", "area", "use"))
        if tag == "object":
            self.add(a.get("data"), opens=True)
        if a.get("srcset"):
            for candidate in a["srcset"].split(","):
                words = candidate.split()
                if words:
                    self.add(words[0])
        if (tag == "meta" and (a.get("http-equiv") or "").strip(ASCII_WS).lower() == "refresh"
                and a.get("content")):
            self.add(refresh_target(a["content"]))
        if a.get("style"):
            for _, _, value in css_references(a["style"], imports=False):
                self.add(value)
        if tag == "style":
            self.style_text = []
            self.style_line = self.getpos()[0]
            self.style_start = self.text_offset() + len(self.get_starttag_text())
        if tag == "iframe" and a.get("srcdoc"):
            # Its value is a document of its own; it takes the page's base unless it has one.
            inner = PageReader()
            try:
                inner.feed(a["srcdoc"])
                inner.close()
            except Exception:  # noqa: BLE001 - what was read still counts
                pass
            where = (self.getpos()[0], self.tag_column())
            self.refs.extend((where, v, o, inner.base) for _, v, o, _ in inner.refs)
        if tag in ("svg", "math"):
            self.foreign += 1
        if tag == "plaintext":
            # Everything after <plaintext> is text, to the end of the file.
            self.plain_text = True
            self.cdata_elem = "plaintext"
            self.interesting = re.compile(r"(?!)")

    def handle_startendtag(self, tag, attrs):
        # A browser ignores the "/" of these and reads the rest of the page as their text.
        if tag in ("iframe", "script", "style", "title", "textarea", "xmp", "noembed",
                   "noframes") and not self.plain_text:
            self.markup.append(((self.getpos()[0], self.tag_column()), "<%s/>" % tag))
        self.handle_starttag(tag, attrs)
        if tag in ("svg", "math") and not self.plain_text:
            self.foreign -= 1  # self-closed: it holds nothing
        if tag in self.CDATA_CONTENT_ELEMENTS and not self.plain_text and not self.foreign:
            self.set_cdata_mode(tag)  # its text runs to its end tag

    def parse_html_declaration(self, i):
        """A browser's tokenizer: "<![CDATA[" opens a CDATA section, text to "]]>", only inside
        SVG or MathML; any other "<!" that is neither a comment nor a doctype is a bogus comment
        that the first ">" ends."""
        raw = self.rawdata
        if raw.startswith("<![CDATA[", i) and self.foreign > 0:
            end = raw.find("]]>", i + 9)
            return -1 if end < 0 else end + 3
        if not raw.startswith("<!--", i) and raw[i + 2:i + 9].lower() != "doctype":
            return self.parse_bogus_comment(i)
        return super().parse_html_declaration(i)

    def parse_comment(self, i, report=1):
        """A browser's tokenizer: "<!-->" and "<!--->" are whole, empty comments, and "--!>"
        ends one as "-->" does."""
        for empty in ("<!-->", "<!--->"):
            if self.rawdata.startswith(empty, i):
                return i + len(empty)
        end = re.compile(r"--!?>").search(self.rawdata, i + 4)
        return -1 if end is None else end.end()

    def handle_data(self, data):
        if self.style_text is not None:
            self.style_text.append(data)

    def handle_endtag(self, tag):
        if tag in ("svg", "math") and self.foreign > 0:
            self.foreign -= 1
        if tag == "style" and self.style_text is not None:
            for line, pos, value in css_references("".join(self.style_text), self.style_line):
                self.add(value, line, column=self.columns.in_bytes(self.style_start + pos)
                         if self.columns else 0)
            self.style_text = None


def read_page(path):
    """(references, base, anchors) of a page or style sheet; None when it
    cannot be read."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if is_style_sheet(path):
        text = data.decode("utf-8", "replace")
        columns = ByteColumns(data, text, "utf-8", 0)
        return ([((line, columns.in_bytes(pos)), v, False, None)
                 for line, pos, v in css_references(text)], None, set(), [], [])
    text, codec, skipped = decode_page(data)
    reader = PageReader(ByteColumns(data, text, codec, skipped))
    try:
        reader.feed(text)
        reader.close()
    except Exception:  # noqa: BLE001 - a page html.parser gives up on still counts
        pass
    missing_maps = [(line, v) for line, v in reader.usemaps if v[1:] not in reader.maps]
    return reader.refs, reader.base, reader.anchors, missing_maps, reader.markup


# ---------------------------------------------------------------------------
# Resolution of one reference.

SCHEME = re.compile(r"^([A-Za-z][A-Za-z0-9+.\-]*):")
HEX = b"0123456789abcdefABCDEF"


def percent_decode(raw, slashes=True):
    """`slashes` False: "%2F" stays as written, as a browser leaves it in a file path."""
    out = bytearray()
    i = 0
    while i < len(raw):
        if (raw[i] == 0x25 and i + 2 < len(raw) and raw[i + 1] in HEX and raw[i + 2] in HEX
                and (slashes or raw[i + 1:i + 3].lower() != b"2f")):
            out.append(int(raw[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(raw[i])
            i += 1
    return bytes(out)


def remove_dots(path):
    """Lexical "." and ".." of an absolute path, never above "/"; keeps a
    trailing slash."""
    kept = []
    segments = path.split(b"/")
    for seg in segments:
        if seg in (b"", b"."):
            continue
        if seg == b"..":
            if kept:
                kept.pop()
            continue
        kept.append(seg)
    out = b"/" + b"/".join(kept)
    if kept and (path.endswith(b"/") or segments[-1] in (b".", b"..")):
        out += b"/"
    return out


def split_address(text):
    """(path, fragment or None) of a local address; the query is dropped."""
    fragment = None
    if "#" in text:
        text, fragment = text.split("#", 1)
    text = text.split("?", 1)[0]
    return text, fragment


class Target:
    """Where a reference leads: kind "external" (url), "local" (absolute
    path bytes, fragment bytes or None) or "self" (fragment)."""

    def __init__(self, kind, value=None, fragment=None, on_this_machine=False):
        self.kind = kind
        self.value = value
        self.fragment = fragment
        self.on_this_machine = on_this_machine


def clean(text):
    return text.replace("\t", "").replace("\r", "").replace("\n", "")


def join_external(base, ref):
    """A relative reference joined to an http/https/ftp base."""
    return urllib.parse.urljoin(base, ref)


def local_path(text):
    return percent_decode(text.replace("\\", "/").encode("utf-8", "surrogateescape"), False)


def resolve_base(base, page, root):
    """The base of a page: ("external", url), ("doc", absolute path bytes of the base
    document, a folder when it ends in "/") or None."""
    if base is None:
        return None
    base = clean(base)
    m = SCHEME.match(base)
    if m:
        if m.group(1).lower() in EXTERNAL_SCHEMES:
            return ("external", base)
        if m.group(1).lower() == "file":
            rest = base[5:].replace("\\", "/")
            if rest.startswith("//"):
                rest = rest[2:]
                rest = rest[rest.find("/"):] if "/" in rest else "/"
            path, _ = split_address(rest)
            return ("doc", remove_dots(local_path(path)))
        return None
    if base.startswith("//") or base.startswith("\\\\"):
        return ("external", base)
    path, _ = split_address(base.replace("\\", "/"))
    if not path:
        return None
    start = root if path.startswith("/") else page.rsplit(b"/", 1)[0]
    return ("doc", remove_dots(start + b"/" + local_path(path)))


def base_folder(base):
    return base[1] if base[1].endswith(b"/") else base[1].rsplit(b"/", 1)[0] + b"/"


def outside(path, root):
    """True when path is neither the root folder nor below it."""
    return not (path + b"/").startswith(root + b"/")


def resolve(text, page, root, base):
    """The Target of reference text written on page (absolute bytes) under
    root (absolute bytes, no trailing slash); None when not checked."""
    if text is EMPTY_SOURCE:
        return Target("empty")
    written = text
    text = clean(text)
    m = SCHEME.match(text)
    if m:
        scheme = m.group(1).lower()
        if scheme in EXTERNAL_SCHEMES:
            return Target("external", text)
        if base is not None and base[0] == "external":
            pass
        if len(scheme) == 1 and text.replace("\\", "/")[2:3] == "/":
            # A Windows drive path: it works on one machine only.
            return Target("local", os.fsencode(written), None, on_this_machine=True)
        if scheme == "file":
            rest = text[5:].replace("\\", "/")
            if rest.startswith("//"):
                rest = rest[2:]
                rest = rest[rest.find("/"):] if "/" in rest else "/"
            path, fragment = split_address(rest)
            t = local(remove_dots(local_path(path)), path.endswith("/"), fragment)
            t.on_this_machine = True
            return t
        return None
    if text.replace("\\", "/").startswith("//"):
        # Another host; under a web base it takes the base's scheme.
        if base is not None and base[0] == "external":
            return Target("external", base[1].split(":", 1)[0] + ":" + text)
        return Target("external", text)
    if base is not None and base[0] == "external":
        return Target("external", join_external(base[1], text))
    path, fragment = split_address(text.replace("\\", "/"))
    if not path:
        if base is not None:
            # An empty path leads to the base document, as in a browser.
            t = local(base[1], base[1].endswith(b"/"), fragment)
            t.on_this_machine = outside(t.value, root)
            return t
        if fragment is None:
            return Target("local", page, None)
        return Target("self", None, percent_decode(fragment.encode("utf-8", "surrogateescape")))
    if path.startswith("/"):
        start = root
    elif base is not None:
        start = base_folder(base).rstrip(b"/")
    else:
        start = page.rsplit(b"/", 1)[0]
    full = remove_dots(start + b"/" + local_path(path))
    t = local(full, path.endswith("/") or full.endswith(b"/"), fragment)
    t.on_this_machine = outside(t.value, root)
    return t


# --site-url for the site being compared: (scheme, host, path ending in "/") of each address.
SITE_URLS = []
DEFAULT_PORTS = {"http": ":80", "https": ":443"}


def web_address(url):
    """(scheme or "" for "//host/path", host, path, what follows the path) of a web address,
    the host lower-cased without its user or default port, the path's dot segments resolved."""
    parts = urllib.parse.urlsplit(url)
    host = parts.netloc.rsplit("@", 1)[-1].lower()
    if host.endswith(DEFAULT_PORTS.get(parts.scheme, "\0")):
        host = host[:-len(DEFAULT_PORTS[parts.scheme])]
    path = remove_dots((parts.path or "/").encode("utf-8", "surrogateescape"))
    tail = ("?" + parts.query if parts.query else "") + ("#" + parts.fragment if "#" in url else "")
    return parts.scheme, host, path.decode("utf-8", "surrogateescape"), tail


def own_site(t, page, root):
    """An external target at one of the site's own addresses is the file below the root that
    the rest of its path names, as if linked from the root; any other target as it is."""
    if t is None or t.kind != "external" or not SITE_URLS:
        return t
    scheme, host, path, tail = web_address(t.value)
    for own_scheme, own_host, prefix in SITE_URLS:
        if host != own_host or scheme not in ("", own_scheme):
            continue
        if path.startswith(prefix):
            return resolve("/" + path[len(prefix):] + tail, page, root, None)
        if path + "/" == prefix:
            return resolve("/" + tail, page, root, None)
    return t


def local(path, slash, fragment):
    if slash and not path.endswith(b"/"):
        path += b"/"
    if fragment is not None:
        fragment = percent_decode(fragment.encode("utf-8", "surrogateescape"))
    return Target("local", path, fragment)


# ---------------------------------------------------------------------------
# Landing a local target on the disk.

class Landing:
    """The file a target reaches (path as on disk) or its broken key, and
    the case entries (asked, on disk) met on the way."""

    def __init__(self):
        self.file = None
        self.broken = None
        self.case = []


def case_lookup(path):
    """The on-disk spelling of path matching ASCII-case-insensitively,
    component by component (exact name first, else the only match, else
    the first in byte order); None when some component has no match."""
    names_asked = [p for p in path.split(b"/") if p]
    current = b""
    for i, asked in enumerate(names_asked):
        folder = current or b"/"
        candidate = current + b"/" + asked
        if not os.path.lexists(candidate):
            try:
                names = sorted(n for n in os.listdir(folder) if n.lower() == asked.lower())
            except OSError:
                return None
            if not names:
                return None
            candidate = current + b"/" + names[0]
        if i < len(names_asked) - 1 and not is_folder(candidate):
            return None
        current = candidate
    return current or b"/"


# --clean-urls for the site being compared: "about" and "about/" are served by about.html.
CLEAN_URLS = False
ROOT_NOW = b""


def land(path, start_name):
    out = Landing()
    if CLEAN_URLS and path.rstrip(b"/") + b"/" != ROOT_NOW + b"/":
        candidates = ([] if path.endswith(b"/") else [path]) + [path.rstrip(b"/") + b".html"]
        for p in candidates:
            if is_regular(p):
                out.file = p
                return out
            found = case_lookup(p)
            if found is not None and is_regular(found):
                out.file = found
                out.case.append((p, found))
                return out
    if path.endswith(b"/") and path != b"/":
        land_folder(path[:-1], path, start_name, out)
        return out
    if path == b"/":
        land_folder(b"", path, start_name, out)
        return out
    if is_regular(path):
        out.file = path
        return out
    if is_folder(path):
        land_folder(path, path, start_name, out)
        return out
    found = case_lookup(path)
    if found is not None and is_regular(found):
        out.file = found
        out.case.append((path, found))
        return out
    if found is not None and is_folder(found):
        land_folder(path, path, start_name, out)
        return out
    out.broken = path
    return out


def land_folder(folder, written, start_name, out):
    """A folder link: satisfied by the folder's start file."""
    if not is_folder(folder or b"/"):
        found = case_lookup(folder) if folder else None
        if found is None or not is_folder(found):
            out.broken = written
            return
        out.case.append((written, found + b"/"))
        folder = found
    names = []
    for n in (start_name, b"index.html", b"index.htm"):
        if n not in names:
            names.append(n)
    for n in names:
        if is_regular(folder + b"/" + n):
            out.file = folder + b"/" + n
            return
    try:
        entries = sorted(os.listdir(folder or b"/"))
    except OSError:
        entries = []
    for n in names:
        for e in entries:
            if e.lower() == n.lower() and is_regular(folder + b"/" + e):
                out.file = folder + b"/" + e
                out.case.append((folder + b"/" + n, out.file))
                return
    out.broken = folder + b"/" + start_name


# ---------------------------------------------------------------------------
# The check.

def fragment_lands(fragment, anchors):
    if fragment == b"" or fragment.lower() == b"top":
        return True
    return fragment.decode("utf-8", "surrogateescape") in anchors


def walk_files(root):
    """Regular files under root, hidden entries and site maps aside,
    symbolic links to folders not followed."""
    out = []
    try:
        names = sorted(os.listdir(root))
    except OSError:
        return out
    for n in names:
        if n.startswith(b"."):
            continue
        p = root + b"/" + n
        try:
            lst = os.lstat(p)
        except OSError:
            continue
        if stat.S_ISDIR(lst.st_mode):
            out.extend(walk_files(p))
            continue
        st = stat_or_none(p)
        if st is None or not stat.S_ISREG(st.st_mode) or n == SITE_MAP_NAME:
            continue
        out.append((p, st.st_size))
    return out


def check(start, root, start_name=b"index.htm"):
    """The reports for the site, shaped as tavisk-scan's JSON (paths below the root)."""
    start = os.path.abspath(start)
    root = os.path.abspath(root).rstrip(b"/")

    def rel(path):
        """A path as the reports give it: below the root, or whole when it lies elsewhere."""
        return fs(path[len(root) + 1:] if path.startswith(root + b"/") else path)

    broken = collections.defaultdict(list)
    anchors_missing_maps = collections.defaultdict(list)
    case = {}
    case_refs = collections.defaultdict(list)
    external = collections.defaultdict(list)
    on_this_machine = collections.defaultdict(list)
    markup = collections.defaultdict(list)
    referred = {file_key(start)}
    read = {file_key(start): start}
    queue = collections.deque([start])
    page_anchors = {}
    fragment_checks = []

    while queue:
        page = queue.popleft()
        got = read_page(page) if is_regular(page) else None
        if got is None:
            continue
        refs, base, anchors, missing_maps, hiding = got
        for (line, column), tag in hiding:
            markup[page].append({"page": rel(page), "line": line, "column": column, "ref": tag})
        for (line, column), value in missing_maps:
            anchors_missing_maps[page + os.fsencode(value)].append(
                {"page": rel(page), "line": line, "column": column, "ref": value})
        page_anchors[file_key(page)] = anchors
        written_base = base
        base = resolve_base(base, page, root) if not is_style_sheet(page) else None
        for (line, column), text, opens, own in refs:
            referrer = {"page": rel(page), "line": line, "column": column,
                        "ref": 'src=""' if text is EMPTY_SOURCE else text}
            t = own_site(resolve(text, page, root, base if own is None else
                                 resolve_base(srcdoc_base(written_base, own), page, root)),
                         page, root)
            if t is None:
                continue
            if t.kind == "empty":
                broken[EMPTY_SOURCE_KEY.encode()].append(referrer)
                continue
            if t.kind == "local" and t.on_this_machine:
                on_this_machine[t.value].append(referrer)
                continue
            if t.kind == "external":
                external[t.value].append(referrer)
                continue
            if t.kind == "self":
                if not is_style_sheet(page):
                    fragment_checks.append((page, t.fragment, referrer))
                continue
            landing = land(t.value, start_name)
            for asked, on_disk in landing.case:
                case[asked] = on_disk
                case_refs[asked].append(referrer)
            if landing.broken is not None:
                broken[landing.broken].append(referrer)
                continue
            target = landing.file
            key = file_key(target)
            referred.add(key)
            if os.path.islink(target):
                # Deleting the file a symbolic link names breaks the link: it is in use.
                referred.add(file_key(os.path.realpath(target)))
            svg_document = opens and is_svg(target)
            if key not in read and (is_page(target) or is_style_sheet(target) or svg_document):
                read[key] = target
                queue.append(target)
            if (t.fragment is not None and (is_page(target) or svg_document)
                    and not is_style_sheet(page)):
                fragment_checks.append((target, t.fragment, referrer))

    anchors_out = collections.defaultdict(list, anchors_missing_maps)
    for target, fragment, referrer in fragment_checks:
        have = page_anchors.get(file_key(target), set())
        if not fragment_lands(fragment, have):
            anchors_out[target + b"#" + fragment].append(referrer)

    # Orphans, and which orphans refer to them.
    orphans = [(p, size) for p, size in walk_files(root)
               if file_key(p) not in referred
               and not (p.rsplit(b"/", 1)[0] == root and p.rsplit(b"/", 1)[1] in WELL_KNOWN)]
    orphan_keys = {file_key(p): p for p, _ in orphans}
    linked = collections.defaultdict(set)
    for p, _ in orphans:
        if not (is_page(p) or is_style_sheet(p)):
            continue
        got = read_page(p)
        if got is None:
            continue
        refs, base, _, _, _ = got
        written_base = base
        base = resolve_base(base, p, root) if not is_style_sheet(p) else None
        for _, text, _, own in refs:
            t = own_site(resolve(text, p, root, base if own is None else
                                 resolve_base(srcdoc_base(written_base, own), p, root)),
                         p, root)
            if t is None or t.kind != "local" or t.on_this_machine:
                continue
            landing = land(t.value, start_name)
            if landing.file is not None:
                k = file_key(landing.file)
                if k in orphan_keys and k != file_key(p):
                    linked[k].add(p)

    def listing(table, extra=None):
        out = []
        for k in sorted(table):
            entry = {"target": rel(k) if isinstance(k, bytes) else k}
            if extra is not None:
                entry["onDisk"] = rel(extra[k])
            entry["referrers"] = table[k]
            out.append(entry)
        return out

    return {
        "broken": listing(broken),
        "anchors": listing(anchors_out),
        "orphans": [{"path": rel(p), "size": size,
                     "linkedFrom": sorted(rel(x) for x in linked.get(file_key(p), ()))}
                    for p, size in orphans],
        "case": listing(case_refs, case),
        "external": listing(external),
        "local": listing(on_this_machine),
        "markup": listing(markup),
    }


# The addresses given as --site-url to the fixtures whose label ends in "+site-url".
OWN_ADDRESSES = ("https://example.org/docs/",)


def fs(b):
    return os.fsdecode(b)


# ---------------------------------------------------------------------------
# Comparison.

def run_scan(scan, start, root, options=()):
    cmd = [scan, "--check", "--format", "json", "--report", REPORTS, *options,
           start, root.rstrip("/") + "/"]
    p = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=TIMEOUT)
    try:
        return json.loads(p.stdout.decode("utf-8", "surrogateescape")), p
    except ValueError:
        return None, p


def show(s):
    return s.encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")


def pages_of(referrers):
    return collections.Counter(r["page"] for r in referrers)


def compare(label, model, theirs, lines=False):
    """Every difference between the model's reports and tavisk's, as text."""
    diffs = []
    notes = []

    def referrer_report(name, key="target", also=None):
        mine = {e[key]: e for e in model[name]}
        other = {e[key]: e for e in theirs.get(name, [])}
        for k in sorted(mine.keys() - other.keys()):
            diffs.append("%s: only the model lists %s (from %s)" % (
                name, show(k), ", ".join(show(p) for p in pages_of(mine[k]["referrers"]))))
        for k in sorted(other.keys() - mine.keys()):
            diffs.append("%s: only tavisk lists %s (from %s)" % (
                name, show(k), ", ".join(show(p) for p in pages_of(other[k]["referrers"]))))
        for k in sorted(mine.keys() & other.keys()):
            if also and mine[k][also] != other[k][also]:
                diffs.append("%s: %s %s: model %s, tavisk %s" % (
                    name, show(k), also, show(mine[k][also]), show(other[k][also])))
            a, b = pages_of(mine[k]["referrers"]), pages_of(other[k]["referrers"])
            if a != b:
                diffs.append("%s: %s referrers: model %s, tavisk %s" % (
                    name, show(k), fmt_counter(a), fmt_counter(b)))
                continue
            ca = collections.Counter((r["page"], r["ref"], r["column"])
                                     for r in mine[k]["referrers"])
            cb = collections.Counter((r["page"], r["ref"], r.get("column"))
                                     for r in other[k]["referrers"])
            if ca != cb:
                diffs.append("%s: %s columns: model %s, tavisk %s" % (
                    name, show(k), fmt_columns(ca - cb), fmt_columns(cb - ca)))
            if lines:
                la = sorted((r["page"], r["ref"], r["line"]) for r in mine[k]["referrers"])
                lb = sorted((r["page"], r["ref"], r["line"]) for r in other[k]["referrers"])
                if la != lb:
                    notes.append("%s: %s lines: model %s, tavisk %s" % (
                        name, show(k), [x[2] for x in la], [x[2] for x in lb]))

    referrer_report("broken")
    referrer_report("anchors")
    referrer_report("case", also="onDisk")
    referrer_report("external")
    referrer_report("local")
    referrer_report("markup")
    mine = {e["path"]: e for e in model["orphans"]}
    other = {e["path"]: e for e in theirs.get("orphans", [])}
    for k in sorted(mine.keys() - other.keys()):
        diffs.append("orphans: only the model lists %s" % show(k))
    for k in sorted(other.keys() - mine.keys()):
        diffs.append("orphans: only tavisk lists %s" % show(k))
    for k in sorted(mine.keys() & other.keys()):
        if mine[k]["size"] != other[k]["size"]:
            diffs.append("orphans: %s size: model %d, tavisk %d" % (
                show(k), mine[k]["size"], other[k]["size"]))
        if set(mine[k]["linkedFrom"]) != set(other[k]["linkedFrom"]):
            diffs.append("orphans: %s linked from: model %s, tavisk %s" % (
                show(k), sorted(map(show, mine[k]["linkedFrom"])),
                sorted(map(show, other[k]["linkedFrom"]))))
    return ["[%s] %s" % (label, d) for d in diffs], ["[%s] %s" % (label, n) for n in notes]


NAME_KEYS = ("target", "page", "onDisk", "path", "linkedFrom")


def hex_problems(label, theirs):
    """A name that is no UTF-8 must have its bytes in hex beside it ("pathHex" for "path"),
    and only such a name."""
    problems = []

    def names(value):
        return value if isinstance(value, list) else [value]

    def look(where, obj):
        for key in NAME_KEYS:
            if key not in obj:
                continue
            hexes = obj.get(key + "Hex")
            values = names(obj[key])
            if hexes is not None:
                hexes = names(hexes)
            for i, value in enumerate(values):
                raw = value.encode("utf-8", "surrogateescape")
                valid = not any("\udc80" <= ch <= "\udcff" for ch in value)
                got = hexes[i] if hexes is not None and i < len(hexes) else None
                if valid and got is not None:
                    problems.append("[%s] %s %s %s: hex beside a UTF-8 name" % (
                        label, where, key, show(value)))
                elif not valid and (got is None or bytes.fromhex(got) != raw):
                    problems.append("[%s] %s %s %s: hex %s, bytes %s" % (
                        label, where, key, show(value), got, raw.hex()))

    for report, entries in theirs.items():
        if not isinstance(entries, list):
            continue
        for entry in entries:
            look(report, entry)
            for r in entry.get("referrers", []):
                look(report + " referrer", r)
    return problems


def fmt_columns(c):
    return ", ".join("%s %s column %s" % (show(p), show(r), col)
                     for (p, r, col) in sorted(c.elements(), key=repr)) or "-"


def fmt_counter(c):
    return "{%s}" % ", ".join("%s x%d" % (show(k), n) if n > 1 else show(k)
                              for k, n in sorted(c.items()))


# ---------------------------------------------------------------------------
# Fixture sites: each a table of path -> content (str written as UTF-8, or
# bytes), and a function for what a table cannot hold (links, FIFOs).

def fixture_sites(tmp):
    """(label, start, root) of every fixture, built under tmp, and the
    repository's example sites."""
    sites = []

    def site(name, files, start="index.htm", extra=None):
        root = os.path.join(tmp, name)
        for rel, content in files.items():
            p = os.path.join(os.fsencode(root), os.fsencode(rel) if isinstance(rel, str) else rel)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            if isinstance(content, str):
                content = content.encode("utf-8")
            with open(p, "wb") as f:
                f.write(content)
        if extra:
            extra(os.fsencode(root))
        sites.append((name, os.path.join(root, start), root))
        return root

    # Mixed case on disk, folders served by index.html only, several
    # case-insensitive candidates, and folder links that fail.
    site("case", {
        "index.htm": """<html><body>
<a href="IMG/Logo.PNG">picture, folder and name in another case</a>
<a href="Docs/">folder with another case</a>
<a href="Docs/#intro">folder and fragment</a>
<a href="guide/">folder holding index.html only</a>
<a href="guide">the same without its slash</a>
<a href="manual/">folder holding Index.HTML only</a>
<a href="empty/">folder without a start file</a>
<a href="empty">and without its slash</a>
<a href="nofolder/">folder that does not exist</a>
<a href="twice.htm">two spellings on disk, neither exact</a>
<a href="Exact.htm">an exact spelling beside another</a>
<a href="docs/MISSING.htm">missing below a folder</a>
<a href="Docs/Missing.htm">missing below a case-matched folder</a>
<a href="docs/intro.HTM#sec2">case-reached page, missing anchor</a>
<a href="docs/intro.HTM#sec1">case-reached page, anchor there</a>
<a href="index.htm/">a file written as a folder</a>
</body></html>
""",
        "img/logo.png": "png",
        "docs/index.htm": '<html><body><h1 id="intro">Docs</h1></body></html>\n',
        "docs/intro.htm": '<html><body><h2 id="sec1">One</h2></body></html>\n',
        "guide/index.html": "<html><body>guide</body></html>\n",
        "manual/Index.HTML": "<html><body>manual</body></html>\n",
        "empty/readme.txt": "nothing to serve\n",
        "TWICE.htm": "<p>upper</p>\n",
        "Twice.htm": "<p>mixed</p>\n",
        "Exact.htm": "<p>exact</p>\n",
        "exact.htm": "<p>lower</p>\n",
    })

    # Columns: in bytes of the tag's "<" on pages (after several-byte characters, in legacy
    # encodings, after a BOM and bytes that are not UTF-8), and so of the CSS token in style
    # sheets and <style> elements; lines end at LF, CR LF or a lone CR; in UTF-16, two bytes a code unit.
    site("columns", {
        "index.htm": ('<a href="a.htm"></a> <img src="b.png">\r<a\n href="c.htm">\r\n'
                      '<p style="background:url(d.png)"><style>b{background:url(e.png)}'
                      '\r\nc{background:url(f.png)}</style><a href="css.css">\n'
                      '\t<p>\u00e9\u20ac\U0001F600</p><a href="g.htm"><img src="h.png">\n'
                      '<p>\u00e9</p><style>x{}\u00e9\u00e9{background:url(i.png)}</style>\r\r'
                      '<iframe srcdoc="<p>\u00e9<a href=&quot;j.htm&quot;>"></iframe>'
                      '<img usemap="#nomap" src="k.png">\n'
                      '<a href="latin.htm"></a><a href="bom.htm"></a><a href="wide.htm"></a>'
                      '<a href="widebe.htm">'
                      '<a href="sjis.htm"></a><a href="bad.htm"></a>\n'
                      '\u00e9 <style/>'),
        "css.css": "x{}\n  y{background:url(l.png)}\r\u00e9\u00e9 z{background:url(m.png)}",
        "latin.htm": b'<p>caf\xe9</p> <a href="n.htm">\n',
        "bom.htm": codecs.BOM_UTF8 + '<a href="o.htm"> \u00e9 <a href="p.htm">'.encode(),
        "wide.htm": codecs.BOM_UTF16_LE + ('<p>\r\n<a href="q.htm"> \u00e9\U0001F600'
                                           '<img src="q.png"><style>\u00e9{background:url(q.css)}\r\n'
                                           'x{background:url(q.gif)}</style>\r</html>'
                                           '<a href="q2.htm">').encode("utf-16-le"),
        "widebe.htm": codecs.BOM_UTF16_BE + '<a href="q3.htm"></a>'.encode("utf-16-be"),
        "sjis.htm": ('<meta charset="shift_jis"><p>\u65e5\u672c</p><a href="r.htm">'
                     .encode("shift_jis")),
        "bad.htm": b'<meta charset="utf-8"><p>\xff\xe2\x82 x</p><a href="s.htm">\n',
    })

    # The first <base href> applies to the whole page, even before it.
    site("base", {
        "index.htm": """<html><head>
<link rel="stylesheet" href="style.css">
</head><body>
<a href="page.htm">before the base: sub/page.htm</a>
<base href="sub/">
<base href="other/">
<a href="missing.htm">after the base: sub/missing.htm</a>
<a href="/top.htm">from the root, base or not</a>
<a href="../up.htm">above the base</a>
<a href="ext.htm">a page with an external base</a>
<a href="../deep/inner/index.htm">a page with a base from the root</a>
</body></html>
""",
        "sub/style.css": "body { background: url(paper.png) }\n",
        "sub/paper.png": "png",
        "sub/page.htm": "<p>page</p>\n",
        "top.htm": "<p>top</p>\n",
        "up.htm": "<p>up</p>\n",
        "sub/ext.htm": """<html><head><base href="http://example.com/dir/"></head><body>
<a href="p.htm">relative, joined to the base</a>
<a href="/r.htm">from the root of the base's host</a>
<a href="../q.htm">above the base's folder</a>
<a href="https://other.example.org/x">already absolute</a>
<a href="mailto:someone@example.com">not checked</a>
</body></html>
""",
        "deep/inner/index.htm": """<html><head><base href="/sub/"></head><body>
<a href="page.htm">the root's sub/page.htm</a>
<a href="nothere.htm">missing in sub/</a>
</body></html>
""",
        "other/page.htm": "<p>never reached: the second base is ignored</p>\n",
    })

    # Every kind of reference a page holds, and the traps that are none.
    outside = os.path.join(tmp, "outside.htm")
    with open(outside, "w") as f:
        f.write("<p>beside the root</p>\n")
    refs_root = os.path.join(tmp, "refs")
    site("refs", {
        "index.htm": """<!DOCTYPE html>
<html><head>
<meta charset="utf-8">
<title>Title <a href="in-title.htm"></title>
<meta http-equiv="Refresh" content="10; URL='refresh.htm'">
<style>
/* body { background: url(in-style-comment.png) } */
body { background: url("style-element.png") }
p { background: url( 'style-quoted.png' ) }
</style>
</head>
<body id="top">
<!-- <a href="in-comment.htm"> -->
<script>var s = '<a href="in-script.htm">'; img.src = "script-src.png";</script>
<script src="lib.js"></script>
<img srcset="a1.png 1x,  a2.png   2x ,missing-3x.png 3x" src="  a1.png  ">
<img srcset="w1.png 100w">
<form action="form.htm"><input type="image" src="button.png"></form>
<table background="table.png"><tr><td>x</td></tr></table>
<video poster="poster.png" src="movie.webm"></video>
<object data="object.svg"></object><embed data="embed-data-is-nothing.svg">
<svg><a xlink:href="svg-link.htm"><text>x</text></a></svg>
<p style="background: url(attr.png) /* url(attr-comment.png) */">styled</p>
<iframe src="frame.htm"><a href="in-iframe.htm"></a></iframe>
<textarea id="ta"><a href="in-textarea.htm"></a></textarea>
<xmp><a href="in-xmp.htm"></a></xmp>
<noembed><a href="in-noembed.htm"></a></noembed>
<noframes><a href="in-noframes.htm"></a></noframes>
<a name="named"></a><span id="spanned"></span>
<a href="#top">top</a> <a href="#TOP">TOP</a> <a href="#">empty</a>
<a href="#named">a name</a> <a href="#spanned">an id</a> <a href="#nowhere">missing</a>
<a href="#ta">the id of a text-only element</a>
<a href="frame.htm#in-title-id">an id only inside a title</a>
<a href="frame.htm#f1">id in the frame page</a> <a href="frame.htm#F1">wrong case</a>
<a href="frame.htm?x=1#f1">query and fragment</a>
<a href="frame.htm#caf%C3%A9">encoded fragment</a>
<a href="frame.htm#t%C3%B4t">encoded fragment, missing</a>
<a href="picture.png#x">fragment on a picture</a>
<a href="?only-a-query">the page itself</a>
<a href="//cdn.example.org/lib.js">another host</a>
<a href="http://example.com/">http</a> <a href="HTTPS://Example.com/Page">https</a>
<a href="ftp://example.com/file.zip">ftp</a>
<a href="mailto:a@example.com">mail</a> <a href="javascript:void(0)">js</a>
<a href="tel:+15550100">tel</a> <a href="data:text/plain,x">data</a>
<a href="news:comp.lang">another scheme</a>
<a href="file://REFSROOT/file-url.htm">a file URL</a>
<a href="file://REFSROOT/file-url-missing.htm">a missing file URL</a>
<a href="../outside.htm">beside the root</a>
<a href="../../../../../../../../../../../../../../../../beyond.htm">above the file-system root</a>
<a href="/../../abs-up.htm">from the root, then up</a>
<a href="  spaced.htm  ">spaces around</a>
<a href="ta&#9;b.htm">a tab inside</a>
<a href="sub\\back.htm">a backslash</a>
<a href="sub/./../sub//dots.htm">dot segments</a>
<a href="my%20files/notes.htm">an encoded space</a>
<a href="100%.htm">a bad escape</a> <a href="%zz.htm">another</a>
<a href="a&amp;b.htm">an entity</a>
<a href="caf\u00e9.htm">written in UTF-8</a>
<a href="caf%C3%A9.htm">the same, encoded</a>
<a href="%E9t%E9.htm">a Latin-1 name on disk</a>
<a href="%FF-missing.htm">a missing name that is not UTF-8</a>
<a href="latin1.htm">a Latin-1 page</a>
<a href="xml.xhtml">an XHTML page</a>
<a href="bad-utf8.htm">a page that is not UTF-8 and says nothing</a>
<a href="no-charset.htm">a UTF-8 page that does not say so</a>
<A HREF="upper-attr.htm">upper case</A> <IMG SRC=unquoted.png ALT=x>
<a href="first.htm" href="second-is-ignored.htm">the first of two</a>
<a href="Page.HTML#deep">a page with a capital ending</a>
<a href="">empty</a> <a href="   ">blank</a>
<a href="missing.htm">missing</a> <a href="missing.htm">missing again</a>
<plaintext><a href="in-plaintext.htm">
""".replace("REFSROOT", refs_root),
        "refresh.htm": "<p>refresh</p>\n",
        "style-element.png": "png", "style-quoted.png": "png", "a1.png": "png",
        "a2.png": "png", "w1.png": "png", "form.htm": "<p>form</p>\n", "button.png": "png",
        "table.png": "png", "poster.png": "png", "movie.webm": "webm", "object.svg": "svg",
        "svg-link.htm": "<p>svg</p>\n", "attr.png": "png", "lib.js": "//\n",
        "frame.htm": '<p id="f1">frame</p><p id="caf\u00e9">caf\u00e9</p>'
                     '<title><b id="in-title-id"></b></title>\n',
        "picture.png": "png", "file-url.htm": "<p>file</p>\n", "spaced.htm": "<p>s</p>\n",
        "tab.htm": "<p>tab</p>\n", "sub/back.htm": "<p>back</p>\n",
        "sub/dots.htm": "<p>dots</p>\n", "my files/notes.htm": "<p>notes</p>\n",
        "a&b.htm": "<p>amp</p>\n", "caf\u00e9.htm": "<p>utf-8 name</p>\n",
        b"\xe9t\xe9.htm": "<p>latin-1 name</p>\n",
        "latin1.htm": b'<html><head><meta http-equiv="Content-Type" '
                      b'content="text/html; charset=iso-8859-1"></head><body>\n'
                      b'<a href="na\xefve.htm">decoded from Latin-1</a>\n'
                      b'<a href="gar\xe7on-missing.htm">missing, Latin-1</a>\n'
                      b'</body></html>\n',
        "na\u00efve.htm": "<p>naive</p>\n",
        "xml.xhtml": '<?xml version="1.0" encoding="ISO-8859-1"?>\n'
                     '<html xmlns="http://www.w3.org/1999/xhtml"><body>\n'
                     '<a href="xhtml-\xe0.htm">\xe0 from an XML declaration</a>\n'
                     '<p id="x1">x</p></body></html>\n'.encode("latin-1"),
        "xhtml-\u00e0.htm": '<a href="xml.xhtml#x1">back</a><a href="xml.xhtml#x2">no</a>\n',
        "bad-utf8.htm": b'<p>no charset, a byte that is not UTF-8:</p>'
                        b'<a href="caf\xe9-raw.htm">read as Latin-1</a>\n',
        "no-charset.htm": '<html><head><title>t</title></head><body>'
                          '<a href="caf\u00e9.htm">UTF-8, undeclared</a></body></html>\n',
        "upper-attr.htm": "<p>u</p>\n", "unquoted.png": "png", "first.htm": "<p>1</p>\n",
        "second-is-ignored.htm": "<p>orphan: the second href is dropped</p>\n",
        "Page.HTML": '<META HTTP-EQUIV="REFRESH" CONTENT="0;url=refresh-upper-missing.htm">'
                     '<a href="from-capital-page-missing.htm">x</a>\n',
        "never.htm": "<p>orphan</p>\n",
    })

    # Style sheets: @import in both quotes, url() with and without quotes,
    # comments, fragments (ignored), nested imports from another folder.
    site("css", {
        "index.htm": """<html><head>
<link rel="stylesheet" href="css/main.css">
<link rel="stylesheet" href="css/Missing.css">
<link rel="stylesheet" href="css/upper.CSS">
</head><body><p>x</p></body></html>
""",
        "css/main.css": """@import "second.css";
@import 'third.css';
@import url(fourth.css);
@import "missing-import.css";
/* @import "in-comment.css"; url(in-comment.png) */
body { background: url(../img/bg.png) }
h1 { background: url( "../img/h1.png" ) }
h2 { background: url('../img/missing.png') }
h3 { filter: url(#no-such-filter) }
h4 { behavior: url(../index.htm#not-an-anchor-check) }
/* a comment
   over lines url(../img/hidden.png) */
h5 { background: url(data:image/png;base64,AAAA) }
""",
        "css/second.css": "p { background: url(../img/p.png) }\n",
        "css/third.css": "@import \"deeper/fifth.css\";\n",
        "css/deeper/fifth.css": "q { background: url(../../img/q.png) }\n"
                                "r { background: url(gone.png) }\n",
        "css/fourth.css": "s { color: red }\n",
        "css/upper.CSS": "u { background: url(missing-from-upper.png) }\n",
        "img/bg.png": "png", "img/h1.png": "png", "img/p.png": "png", "img/q.png": "png",
        "img/hidden.png": "png: only a comment refers to it",
        "css/in-comment.css": "t { color: blue }\n",
    })

    # Symbolic links: a loop back to the root, a link to a file, one that
    # leads nowhere, and a FIFO named like a page.
    def links(root):
        os.symlink(b".", root + b"/loop")
        os.symlink(b"../..", root + b"/sub/deeper/up")
        os.symlink(b"real.htm", root + b"/alias.htm")
        os.symlink(b"nowhere.htm", root + b"/dangling.htm")
        os.mkfifo(root + b"/pipe.htm")
        os.mkfifo(root + b"/sub/orphan-pipe.htm")
    site("links", {
        "index.htm": """<html><body>
<a href="loop/index.htm">the start page again, through the loop</a>
<a href="loop/loop/page.htm">a page through the loop twice</a>
<a href="sub/deeper/up/sub/inner.htm">a page through a link upwards</a>
<a href="alias.htm">a link to a file</a>
<a href="dangling.htm">a link to nothing</a>
<a href="pipe.htm">a FIFO named like a page</a>
</body></html>
""",
        "page.htm": '<a href="missing-from-page.htm">x</a><a href="index.htm#nope">y</a>\n',
        "sub/inner.htm": '<a href="../sub/deeper/gone.htm">x</a>\n',
        "sub/deeper/keep.txt": "orphan below the link\n",
        "real.htm": "<p>reached only through alias.htm</p>\n",
    }, extra=links)

    # Orphans: pages and style sheets that only orphans refer to, hidden
    # entries and site maps that are never orphans.
    site("orphans", {
        "index.htm": """<html><body>
<!-- <a href="old/one.htm"> a comment is no reference -->
<a href="kept.htm">kept</a>
</body></html>
""",
        "kept.htm": "<p>kept</p>\n",
        "old/one.htm": '<html><body><a href="two.htm">two</a>'
                       '<a href="../img/unused.png">img</a>'
                       '<a href="../kept.htm">a reached page is no orphan</a>'
                       '<a href="gone.htm">missing, yet not reported</a></body></html>\n',
        "old/two.htm": '<html><body><a href="ONE.HTM">back, another case</a>'
                       '<link rel="stylesheet" href="old.css"></body></html>\n',
        "old/old.css": "body { background: url(../img/unused.png) }\n"
                       "@import \"../img/not-a-sheet.png\";\n",
        "old/three.htm": '<base href="../img/"><a href="unused.png">through a base</a>\n',
        "img/unused.png": "unused",
        "img/not-a-sheet.png": "x",
        "img/lonely.png": "lonely!",
        "SiteMap.html": "<p>the site map</p>\n",
        "sub/SiteMap.html": "<p>a site map below</p>\n",
        "sub/sitemap.html": "<p>not the site map's spelling</p>\n",
        ".hidden.htm": "<p>hidden</p>\n",
        ".git/config": "hidden folder\n",
        "sub/.cache/x.htm": "<p>below a hidden folder</p>\n",
        "empty.txt": "",
    })

    # Names that are no UTF-8, in every place a report gives a name.
    site("names", {
        "index.htm": '<html><body><a href="caf%E9.htm">reached</a>'
                     '<a href="gone%FF/x.htm#a">broken</a><a href="CAF%E9.HTM">case</a>'
                     '<a href="caf%E9.htm#nowhere">anchor</a></body></html>\n',
        b"caf\xe9.htm": '<a href="missing.htm">from a name in Latin-1</a>\n',
        b"old\xff.htm": '<a href="stray%FE.png">only from an orphan</a>\n',
        b"stray\xfe.png": "x",
    })

    # Start file below the root, and the root's own start file.
    site("below", {
        "index.htm": "<p>the root's start page</p>\n",
        "docs/start.htm": """<html><body>
<a href="/">the root folder</a>
<a href="../">the folder above</a>
<a href="/docs/">this folder: no index.htm</a>
<a href="/docs/start.htm#go">itself by path</a>
</body></html>
""",
    }, start="docs/start.htm")

    # Content after </html> still belongs to the body for a browser.
    site("after-end", {
        "index.htm": """<html><body>
<a href="one.htm">inside the body</a>
</body></html>
<a href="two.htm">after the end tag</a><a href="gone-after-end.htm">missing</a>
""",
        "one.htm": "<p>one</p>\n",
        "two.htm": "<p>two</p>\n",
    })

    # A "//host" reference under an external base stays an address of that host.
    site("host-base", {
        "index.htm": """<html><head><base href="http://example.com/dir/"></head><body>
<a href="//cdn.example.org/lib.js">another host</a>
</body></html>
""",
    })

    # Static hosts' clean URLs: extensionless links and folder links served by NAME.html.
    # Image maps: usemap names a <map> of the same page by name or id.
    site("usemap", {
        "index.htm": """<html><body>
<img src="a.png" usemap="#nav"><img src="a.png" usemap="#byid"><img src="a.png" usemap="#nomap">
<img src="a.png" usemap="#Nav"><map name="nav"></map><map id="byid"></map>
</body></html>
""",
        "a.png": "png",
    })

    # CDATA sections: bogus comments in HTML (to the first ">"), text inside SVG and MathML.
    site("cdata", {
        "index.htm": """<html><body><p><![CDATA[ <a href="in-cdata.htm"> ]]>
<a href="after-cdata.htm">read</a> <![CDATA[ x > <a href="after-gt.htm">read</a> ]]>
<! other <a href="in-bogus.htm"> <a href="after-bogus.htm">read</a>
<svg><text><![CDATA[ <a href="in-svg.htm"> > <img src="in-svg.png"> ]]></text></svg>
<math><![CDATA[ <a href="in-math.htm"> ]]></math><svg/><![CDATA[ <a href="after-svg.htm"> ]]>
<script>//<![CDATA[
var a = '<a href="in-script.htm">';
//]]></script><a href="after-script.htm">read</a>
</p></body></html>
""",
    })

    # Legacy references without ";" in attribute values.
    site("entities", {
        "index.htm": """<html><body>
<a href="a&amp.htm">decoded</a> <a href="b&amp">decoded at the end</a>
<a href="c&ampx.htm">a letter follows</a> <a href="d&amp=e.htm">"=" follows</a>
<img src="e&copy.png"> <img src="f&AMP;g.png"> <img src="h&lt;&amp;i&gt.png">
<a href=j&notin.htm>unquoted</a> <a href="k&#38l&#x26;m.htm">numeric</a>
<a href="n&amp;amp.htm">once only</a> <a href="o.htm#x&amp">a fragment</a><p id="x&">
<a href="p&lpar;1&rpar;.htm">names of the whole table</a> <a href="o.htm&num;y&period;">a
fragment</a> <a href="q&sol;r&NewLine;s.htm">"/" and a line break</a> <img src="&lang;&rang;t.png">
<a href="&DoubleLongLeftRightArrow;&notit;&notin;&Bar;&bar;.htm">long names, a legacy prefix</a>
<p style="background: url(u&sol;v&period;png)">x</p>
<iframe srcdoc="<a href=&quot;w&lpar;&rpar;.htm&quot;>x</a>"></iframe>
</body></html>
""",
        "o.htm": "<p id='y.'>o</p>\n",
        "p(1).htm": "<p>p</p>\n",
    })

    # SVG documents: read where a page opens them (object, embed, iframe, a link, <use>), not
    # where it shows them as images; ids of an SVG document checked for <use>.
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">'
           '<style><![CDATA[ rect{fill:url(%(n)s-style.png)} ]]></style>'
           '<image href="%(n)s-image.png"/><image xlink:href="%(n)s-ximage.png"/>'
           '<a href="%(n)s-link.htm"><rect id="r"/></a><use href="#r"/><use href="#gone"/></svg>\n')
    site("svg", dict({
        "index.htm": """<html><body>
<object data="obj.svg"></object><embed src="emb.svg"><iframe src="ifr.svg"></iframe>
<a href="linked.svg">a link</a> <img src="img.svg"> <p style="background: url(css.svg)">x</p>
<svg><use href="icons.svg#yes"/><use xlink:href="icons.svg#no"></use><image href="img.svg#no"/>
</svg>
</body></html>
""",
        "icons.svg": '<svg xmlns="http://www.w3.org/2000/svg"><symbol id="yes"/></svg>\n',
        "img-image.png": "png: only an SVG shown as an image refers to it",
    }, **{n + ".svg": svg % {"n": n} for n in ("obj", "emb", "ifr", "linked", "img", "css")}))

    # <iframe srcdoc>: a document whose references take the page's base, or its own.
    site("srcdoc", {
        "index.htm": """<html><head><base href="sub/"></head><body>
<iframe srcdoc="<a href=&quot;in-srcdoc.htm&quot;>x</a><img src='srcdoc.png'>"></iframe>
<iframe srcdoc='<base href="other/"><a href="own-base.htm">x</a><a href="/top.htm">y</a>'>
</iframe><iframe srcdoc="<a href='found.htm'>z</a>"></iframe>
<iframe src="never.htm" srcdoc="<a href='shown.htm'>z</a>"></iframe>
<iframe srcdoc="" src="unasked.htm"></iframe><iframe srcdoc src=""></iframe>
<frame src="frame.htm" srcdoc="<a href='frame-srcdoc.htm'>">
</body></html>
""",
        "sub/found.htm": "<p>found</p>\n",
        "sub/never.htm": "<p>an orphan: the srcdoc is shown</p>\n",
        "sub/unasked.htm": "<p>an orphan</p>\n",
    })

    # Comments as a browser's tokenizer ends them: "<!-->" and "<!--->" are whole, "--!>" ends
    # one too; a "/" in a tag that closes nothing parts attributes.
    site("comments", {
        "index.htm": """<html><body><p><!--><a href="after-abrupt.htm">x</a><!-- y -->
<!---><a href="after-abrupt2.htm">x</a><!-- <a href="in-comment.htm"> --><!--><!--->
<!-- x --!><a href="after-bang.htm">x</a><!----><a href="after-empty.htm">y</a>
<a/href="slash1.htm">a "/" parts attributes</a><img src="slash2.png"/alt="x"><a href=slash3.htm/>
<img/src="slash4.png"/><a title="t"/href="slash5.htm">b</a><a href="slash6.htm" / >c</a>
</body></html>
""",
    })

    # Self-closed elements that hide the rest of the page in a browser.
    site("markup", {
        "index.htm": """<html><head><title/></head><body>
<iframe/><a href="after-iframe.htm">still read</a>
<script src="s.js"/><textarea /><br/><img src="i.png"/>
</body></html>
""",
    })

    site("clean+clean-urls", {
        "index.htm": """<html><body>
<a href="about">about.html</a> <a href="about/">about.html too</a>
<a href="docs">docs/index.htm, no docs.html</a> <a href="Team">team.html, case only</a>
<a href="gone">missing</a> <a href="gone/">missing folder</a>
<a href="about.html">as written</a> <a href="/">the root</a>
</body></html>
""",
        "about.html": "<p>about</p>\n",
        "about/index.htm": "<p>never reached: about.html comes first</p>\n",
        "docs/index.htm": "<p>docs</p>\n",
        "team.html": "<p>team</p>\n",
    })

    # Links to the site's own address (OWN_ADDRESSES): files below the root, in any report.
    site("own+site-url", {
        "index.htm": """<html><body>
<a href="https://Example.ORG/docs/sub/page.htm#x">own page, scheme and host in capitals</a>
<a href="https://example.org:443/docs/sub/page.htm#nowhere">the default port, a missing anchor</a>
<a href="https://example.org/docs/gone.htm">broken</a>
<a href="https://example.org/docs/SUB/Page.htm">case</a>
<a href="https://example.org/docs">the root folder without its slash</a>
<a href="https://example.org/docs/?q=1">the root folder with a query</a>
<a href="http://example.org/docs/sub/page.htm">http: not given, so another site</a>
<a href="https://example.org/Docs/sub/page.htm">the path in another case: another site</a>
<a href="https://example.org/docs/../other/x.htm">a path that leaves the site's</a>
<a href="https://example.org/docsx/y.htm">a longer name than the site's folder</a>
<a href="//example.org/docs/sub/">scheme-relative: the site's scheme</a>
<a href="https://user@example.org/docs/sub/page.htm">with a user</a>
<a href="https://www.example.org/docs/x.htm">another host</a>
<a href="base.htm">a page with a base at the site's address</a>
</body></html>
""",
        "sub/page.htm": '<p id="x">page</p>\n',
        "sub/lone.htm": "<p>reached only through the base</p>\n",
        "base.htm": '<base href="https://example.org/docs/sub/"><a href="lone.htm">l</a>'
                    '<a href="#x">the base document</a><a href="../../elsewhere.htm">x</a>\n',
        "orphan.htm": '<a href="https://example.org/docs/sub/never.htm">from an orphan</a>\n',
    })

    for name in ("faults", "site"):
        start = os.path.join(REPO, "examples", name, "index.htm")
        if os.path.exists(start):
            sites.append(("examples/" + name, start, os.path.dirname(start)))
    return sites


# ---------------------------------------------------------------------------

def parse_site(arg):
    if ":" in arg and not os.path.exists(arg):
        start, root = arg.rsplit(":", 1)
    else:
        start, root = arg, os.path.dirname(os.path.abspath(arg))
    return start, start, root


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--scan", required=True, help="path to tavisk-scan")
    ap.add_argument("--sites-from-system", action="store_true",
                    help="also the HTML manuals installed on this machine")
    ap.add_argument("--manuals-only", action="store_true",
                    help="with --sites-from-system: the manuals alone, no fixtures; exit 77 "
                    "when none is installed")
    ap.add_argument("--lines", action="store_true", help="note line-number differences")
    ap.add_argument("--keep", action="store_true", help="keep the fixture folder for a look")
    ap.add_argument("sites", nargs="*", metavar="SITE_START")
    args = ap.parse_args()

    tmp = None
    sites = [parse_site(s) for s in args.sites]
    if not sites and not args.manuals_only:
        tmp = tempfile.mkdtemp(prefix="tavisk-check-model-")
        sites = fixture_sites(tmp)
    if args.sites_from_system:
        sites += [(s, s, os.path.dirname(s)) for s in SYSTEM_SITES if os.path.exists(s)]
    if not sites:
        print("no HTML manual installed: " + ", ".join(SYSTEM_SITES))
        return 77

    differences = []
    notes = []
    try:
        global CLEAN_URLS, ROOT_NOW, SITE_URLS
        for label, start, root in sites:
            CLEAN_URLS = label.endswith("+clean-urls")
            ROOT_NOW = os.fsencode(os.path.abspath(root)).rstrip(b"/")
            options = ["--clean-urls"] if CLEAN_URLS else []
            SITE_URLS = []
            if label.endswith("+site-url"):
                for url in OWN_ADDRESSES:
                    options += ["--site-url", url]
                    scheme, host, path, _ = web_address(url)
                    SITE_URLS.append((scheme, host, path.rstrip("/") + "/"))
            theirs, proc = run_scan(args.scan, start, root, options)
            if theirs is None:
                differences.append("[%s] tavisk-scan wrote no JSON (exit %d): %s" % (
                    label, proc.returncode, proc.stderr.decode("utf-8", "replace")[:300]))
                continue
            mine = check(os.fsencode(start), os.fsencode(root))
            d, n = compare(label, mine, theirs, args.lines)
            differences += d + hex_problems(label, theirs)
            notes += n
    finally:
        if tmp is not None:
            if args.keep:
                print("fixtures kept in %s" % tmp)
            else:
                shutil.rmtree(tmp, ignore_errors=True)
    for line in differences:
        print(line)
    for line in notes:
        print("note: " + line)
    print("%d sites compared, %d differences" % (len(sites), len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
