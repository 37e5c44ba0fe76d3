"""Reference model of the HTML site map.

One table row per node in id order, indented by the node's level with empty
cells and padded to the tree's maximum level, coloured by the node's own
kind; a repeat is filtered by the kind of the accepted node of its path and
written in italics.  Names and links are HTML-escaped; a local target that
exists is linked as it is spelt on disk, relative to the root folder when
the root occurs in its path.  Every line feed is written as CR LF, and the
last line has no line break.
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


def href(node, root, disk, absolute):
    path = node.path
    local = path != b"#" and not path.startswith(model.EXTERNAL_PREFIXES)
    if local and disk.exists(path):
        path = disk.on_disk(path)
    if absolute:
        return path
    if root not in node.path:
        return path
    return path[len(root):]


def site_map(nodes, root, disk, absolute=False):
    """The site map's bytes for `nodes` listed in id order (pre-order)."""
    top = max((n.level for n in nodes), default=0)
    first_accepted = {n.path for n in nodes if n.scanned}
    rows = []
    for n in nodes:
        repeat = n.kind == model.KIND_REPEAT
        if repeat and n.path not in first_accepted:
            continue
        rows.append(b"".join((
            b"<tr> ", FILLER * n.level,
            b'<td bgcolor="', COLOURS[n.kind], b'"> ',
            b"<i> " if repeat else b" ",
            b' <a href="', escape(href(n, root, disk, absolute)), b'">  ',
            escape(n.name), b" </a> ",
            b"</i> " if repeat else b" ",
            b" </td> ", FILLER * (top - n.level), b"</tr>\n")))
    return (HEADER + b"".join(rows)).replace(b"\n", b"\r\n") + FOOTER
