"""Reference model of the HTML site map.

One table row per node in id order, indented by the node's level with empty
cells and padded to the tree's maximum level, coloured by the node's own
kind and named by the node's name (its path when it has none); a repeat is
filtered by the kind of the accepted node of its path and written in
italics.  Names and links are HTML-escaped; a local target that exists is
linked as it is spelt on disk, relative to the root folder when its path
begins with the root; a target whose scheme is not http, https, ftp or file
is written as text, not as a link.  Every line feed is written as CR LF,
and the last line has no line break.
"""

import model

COLOURS = (b"silver", b"gold", b"orange", b"pink", b"red", b"purple", b"yellow")
HEADER = (b"<html><head>\n<title> Site Map </title>\n"
          b"<!---- automatic site map generaret by\n"
          b"tavisk -->"
          b'<body bgcolor="#D3C59B" link="black" vlink="gray" alink="white" text="cyan" >\n'
          b"<table cellspacing=1 cellpadding=2 NOBORDER >\n")
FOOTER = b"</table></body></html>"
FILLER = b"<td> &nbsp; </td>"


def escape(b):
    return (b.replace(b"&", b"&amp;").replace(b"<", b"&lt;")
            .replace(b">", b"&gt;").replace(b'"', b"&quot;"))


SCHEME_CHARS = frozenset(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.")
LINKED_SCHEMES = (b"", b"http", b"https", b"ftp", b"file")


def scheme(href):
    """The scheme a browser reads at the start of `href` (lower case), or
    b"": blanks and control bytes before it skipped, tabs and line breaks
    inside it dropped."""
    text = href.lstrip(bytes(range(0x21)))
    text = text.replace(b"\t", b"").replace(b"\n", b"").replace(b"\r", b"")
    colon = text.find(b":")
    name = text[:colon]
    if colon < 1 or not name[:1].isalpha() or not all(c in SCHEME_CHARS for c in name):
        return b""
    return name.lower()


def href(node, root, disk, absolute):
    path = node.path
    local = path != b"#" and not path.startswith(model.EXTERNAL_PREFIXES)
    exists = local and disk.exists(path)
    if exists:
        path = disk.on_disk(path)
    if absolute or not node.path.startswith(root):
        return path
    path = path[len(root):]
    if exists and scheme(path):
        path = b"./" + path     # a file named like "mailto:x.htm" is linked as a path
    return path


def site_map(nodes, root, disk, absolute=False):
    """The site map's bytes for `nodes` listed in id order (pre-order)."""
    top = max((n.level for n in nodes), default=0)
    first_accepted = {n.path for n in nodes if n.scanned}
    rows = []
    for n in nodes:
        repeat = n.kind == model.KIND_REPEAT
        if repeat and n.path not in first_accepted:
            continue
        target = href(n, root, disk, absolute)
        shown = n.name or n.path    # a folder named with its "/" has no name of its own
        if scheme(target) in LINKED_SCHEMES:
            name = b' <a href="' + escape(target) + b'">  ' + escape(shown) + b" </a> "
        else:       # a scheme that could run or open something: text, not a link
            name = b"   " + escape(shown) + b"  "
        rows.append(b"".join((
            b"<tr> ", FILLER * n.level,
            b'<td bgcolor="', COLOURS[n.kind], b'"> ',
            b"<i> " if repeat else b" ", name,
            b"</i> " if repeat else b" ",
            b" </td> ", FILLER * (top - n.level), b"</tr>\n")))
    return (HEADER + b"".join(rows)).replace(b"\n", b"\r\n") + FOOTER
