#!/usr/bin/env python3
"""Draws every picture of the tavisk window and writes it as PNG next to this script.

    python3 res/make_images.py          write the pictures
    python3 res/make_images.py --check  redraw them in memory and compare with the files
    python3 res/make_images.py --sheet /tmp/sheet.png
                                        the small pictures enlarged 8 times on one sheet

Only the standard library is used: the shapes are signed distance functions, so every
edge gets one sample per pixel of anti-aliasing, and the PNG files are put together by
hand with zlib and struct. The output is the same on every run and every machine.

Transparency: the kind pictures, the toolbar buttons and the icons carry an alpha channel.
Every fully transparent pixel is stored as white (255, 255, 255, 0) and no opaque pixel is
pure white, so a reader that keys white out as the mask colour sees the same picture as a
reader that uses the alpha channel.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Kind colours, the same hues the HTML site map writes for each kind.
SILVER = (192, 192, 192)
GOLD = (255, 215, 0)
ORANGE = (255, 165, 0)
PINK = (255, 160, 185)      # a shade deeper than the site map's pink, to stand out on white
RED = (235, 0, 0)
PURPLE = (128, 0, 128)
YELLOW = (255, 240, 0)
KIND_HUES = [SILVER, GOLD, ORANGE, PINK, RED, PURPLE, YELLOW]

NEAR_WHITE = (250, 250, 250)  # "white" that must stay opaque
BLACK = (0, 0, 0)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(c0, c1, t):
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def shade(c, f):
    """f < 1 darkens, f > 1 lightens towards white."""
    if f <= 1:
        return tuple(v * f for v in c)
    return mix(c, (255, 255, 255), f - 1)


# ---------------------------------------------------------------------------
# Shapes: a shape is a function (x, y) -> signed distance in pixels (negative
# inside) with an attribute bbox = (x0, y0, x1, y1) that bounds its inside.

def _shape(f, bbox):
    f.bbox = bbox
    return f


def rect(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r
    return _shape(f, (x0, y0, x1, y1))


def circle(cx, cy, r):
    return _shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ellipse(cx, cy, rx, ry):
    m = min(rx, ry)

    def f(x, y):
        return (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * m
    return _shape(f, (cx - rx, cy - ry, cx + rx, cy + ry))


def _seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    t = 0.0 if ll == 0 else clamp(((px - ax) * dx + (py - ay) * dy) / ll)
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def stroke(points, w):
    """A polyline of width w with round caps and joins."""
    pts = list(points)
    segs = list(zip(pts, pts[1:])) or [(pts[0], pts[0])]
    h = w / 2

    def f(x, y):
        return min(_seg_dist(x, y, a[0], a[1], b[0], b[1]) for a, b in segs) - h
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return _shape(f, (min(xs) - h, min(ys) - h, max(xs) + h, max(ys) + h))


def bar(x0, y0, x1, y1, w):
    """A straight stroke with flat ends exactly at its two points."""
    dx, dy = x1 - x0, y1 - y0
    ln = math.hypot(dx, dy)
    ux, uy = dx / ln, dy / ln
    mx, my = (x0 + x1) / 2, (y0 + y1) / 2
    hl, hw = ln / 2, w / 2

    def f(x, y):
        u = (x - mx) * ux + (y - my) * uy
        v = -(x - mx) * uy + (y - my) * ux
        qx, qy = abs(u) - hl, abs(v) - hw
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0)
    return _shape(f, (min(x0, x1) - hw, min(y0, y1) - hw, max(x0, x1) + hw, max(y0, y1) + hw))


def arc_points(cx, cy, rx, ry, a0, a1, n=None):
    """Points of an elliptic arc; angles in degrees, y grows downwards (90 is the bottom)."""
    if n is None:
        n = max(4, int(abs(a1 - a0) / 9))
    out = []
    for i in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * i / n)
        out.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return out


def polygon(points):
    pts = list(points)
    n = len(pts)

    def f(x, y):
        d = min(_seg_dist(x, y, pts[i][0], pts[i][1], pts[(i + 1) % n][0], pts[(i + 1) % n][1])
                for i in range(n))
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return -d if inside else d
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return _shape(f, (min(xs), min(ys), max(xs), max(ys)))


def union(*shapes):
    def f(x, y):
        return min(s(x, y) for s in shapes)
    b = [s.bbox for s in shapes]
    return _shape(f, (min(v[0] for v in b), min(v[1] for v in b),
                      max(v[2] for v in b), max(v[3] for v in b)))


def minus(a, b):
    return _shape(lambda x, y: max(a(x, y), -b(x, y)), a.bbox)


def ring(s, w):
    """The outline of shape s, w wide, centred on its edge."""
    x0, y0, x1, y1 = s.bbox
    h = w / 2
    return _shape(lambda x, y: abs(s(x, y)) - h, (x0 - h, y0 - h, x1 + h, y1 + h))


def scaled(s, k, ox=0.0, oy=0.0):
    """Shape s drawn k times larger and moved by (ox, oy)."""
    x0, y0, x1, y1 = s.bbox
    return _shape(lambda x, y: s((x - ox) / k, (y - oy) / k) * k,
                  (x0 * k + ox, y0 * k + oy, x1 * k + ox, y1 * k + oy))


# ---------------------------------------------------------------------------
# Canvas

class Canvas:
    def __init__(self, w, h, bg=None):
        self.w, self.h = w, h
        if bg is None:
            self.px = [[255.0, 255.0, 255.0, 0.0] for _ in range(w * h)]
        else:
            self.px = [[float(bg[0]), float(bg[1]), float(bg[2]), 1.0] for _ in range(w * h)]

    def blend(self, x, y, c, a):
        if a <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        p = self.px[y * self.w + x]
        if a >= 1:
            p[0], p[1], p[2], p[3] = float(c[0]), float(c[1]), float(c[2]), 1.0
            return
        k = p[3] * (1 - a)
        oa = a + k
        p[0] = (c[0] * a + p[0] * k) / oa
        p[1] = (c[1] * a + p[1] * k) / oa
        p[2] = (c[2] * a + p[2] * k) / oa
        p[3] = oa

    def fill(self, shape, paint, alpha=1.0):
        """paint: an (r, g, b) colour or a function (x, y) -> (r, g, b)."""
        x0, y0, x1, y1 = shape.bbox
        xa, ya = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        xb, yb = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        flat = not callable(paint)
        for y in range(ya, yb):
            cy = y + 0.5
            for x in range(xa, xb):
                cx = x + 0.5
                cov = clamp(0.5 - shape(cx, cy))
                if cov > 0:
                    self.blend(x, y, paint if flat else paint(cx, cy), cov * alpha)

    def paint_all(self, paint):
        for y in range(self.h):
            for x in range(self.w):
                self.blend(x, y, paint(x + 0.5, y + 0.5), 1.0)

    def bitmap(self, x0, y0, rows, c):
        """Sets the '#' cells of a small hand-drawn bitmap, crisp, one pixel each."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch == '#':
                    self.blend(x0 + i, y0 + j, c, 1.0)


# ---------------------------------------------------------------------------
# PNG

def _chunk(tag, data):
    return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF)


def _png(w, h, colour_type, depth, rows, palette=None):
    raw = b''.join(b'\x00' + r for r in rows)
    out = [b'\x89PNG\r\n\x1a\n', _chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour_type, 0, 0, 0))]
    if palette is not None:
        out.append(_chunk(b'PLTE', b''.join(bytes(c) for c in palette)))
    out.append(_chunk(b'IDAT', zlib.compress(raw, 9)))
    out.append(_chunk(b'IEND', b''))
    return b''.join(out)


def _byte(v):
    return max(0, min(255, int(v + 0.5)))


def png_rgba(cv):
    rows = []
    for y in range(cv.h):
        r = bytearray()
        for x in range(cv.w):
            p = cv.px[y * cv.w + x]
            a = _byte(p[3] * 255)
            if a == 0:
                r += b'\xff\xff\xff\x00'
                continue
            c = [_byte(p[0]), _byte(p[1]), _byte(p[2])]
            if c == [255, 255, 255]:
                c = [254, 254, 254]   # keep it out of the white mask
            r += bytes(c + [a])
        rows.append(bytes(r))
    return _png(cv.w, cv.h, 6, 8, rows)


def _opaque_rgb(cv):
    out = []
    for p in cv.px:
        a = p[3]
        out.append(tuple(_byte(p[i] * a + 255 * (1 - a)) for i in range(3)))
    return out


def png_rgb(cv):
    pix = _opaque_rgb(cv)
    rows = [b''.join(bytes(pix[y * cv.w + x]) for x in range(cv.w)) for y in range(cv.h)]
    return _png(cv.w, cv.h, 2, 8, rows)


def png_indexed(cv, max_colours):
    """A palette PNG; the picture must hold no more than max_colours colours (16 or 256)."""
    pix = _opaque_rgb(cv)
    palette = sorted(set(pix))
    if len(palette) > max_colours:
        raise SystemExit('%d colours where at most %d are allowed' % (len(palette), max_colours))
    index = {c: i for i, c in enumerate(palette)}
    depth = 4 if max_colours <= 16 else 8
    rows = []
    for y in range(cv.h):
        idx = [index[pix[y * cv.w + x]] for x in range(cv.w)]
        if depth == 8:
            rows.append(bytes(idx))
        else:
            idx += [0] * (len(idx) % 2)
            rows.append(bytes((idx[i] << 4) | idx[i + 1] for i in range(0, len(idx), 2)))
    return _png(cv.w, cv.h, 3, depth, rows, palette)


# ---------------------------------------------------------------------------
# Stroke lettering for the large words: glyphs on a unit grid, y down, the
# baseline at y = 1, the x-height (or the cap height) at y = 0.

def _glyphs(sw):
    """Glyph shapes for stroke width sw (in units): letter -> (advance, [shapes])."""
    g = {}
    g['t'] = (0.78, [stroke([(0.22, -0.42), (0.22, 0.68)] + arc_points(0.52, 0.68, 0.30, 0.32, 180, 90)
                            + [(0.62, 1.0)], sw),
                     stroke([(0.0, 0.02), (0.58, 0.02)], sw)])
    g['a'] = (1.12, [stroke(arc_points(0.44, 0.5, 0.44, 0.5, 0, 360, 48), sw),
                     stroke([(0.88, 0.0), (0.88, 1.0)], sw)])
    g['v'] = (1.0, [stroke([(0.0, 0.0), (0.42, 1.0), (0.84, 0.0)], sw)])
    g['i'] = (0.42, [stroke([(0.1, 0.0), (0.1, 1.0)], sw), circle(0.1, -0.36, sw * 0.68)])
    g['s'] = (0.86, [stroke(arc_points(0.36, 0.255, 0.33, 0.255, 335, 90, 30)
                            + arc_points(0.36, 0.745, 0.36, 0.255, -90, 155, 30), sw)])
    g['k'] = (0.9, [stroke([(0.0, -0.45), (0.0, 1.0)], sw),
                    stroke([(0.74, 0.0), (0.03, 0.62)], sw),
                    stroke([(0.28, 0.40), (0.78, 1.0)], sw)])
    g['A'] = (0.92, [stroke([(0.0, 1.0), (0.4, 0.0), (0.8, 1.0)], sw),
                     stroke([(0.17, 0.64), (0.63, 0.64)], sw)])
    g['B'] = (0.85, [stroke([(0.33, 0.0), (0.0, 0.0), (0.0, 1.0), (0.38, 1.0)], sw),
                     stroke([(0.3, 0.0)] + arc_points(0.33, 0.24, 0.26, 0.24, -90, 90) + [(0.0, 0.48)], sw),
                     stroke([(0.0, 0.48), (0.35, 0.48)] + arc_points(0.37, 0.74, 0.3, 0.26, -90, 90)
                            + [(0.3, 1.0)], sw)])
    return g


def word_shapes(text, size, x, baseline, sw, tracking=0.08):
    """Shapes of text whose x-height (or cap height) is size pixels, starting at x."""
    g = _glyphs(sw)
    out = []
    pen = 0.0
    for ch in text:
        adv, shapes = g[ch]
        out.append(union(*[scaled(s, size, x + pen * size, baseline - size) for s in shapes]))
        pen += adv + tracking
    return out, (pen - tracking) * size


def word_width(text, sw, tracking=0.08):
    g = _glyphs(sw)
    return sum(g[c][0] for c in text) + tracking * (len(text) - 1)


# ---------------------------------------------------------------------------
# Small vector symbols shared by the kind pictures and the cover, drawn in a
# box of the given centre and size (size = height in pixels).

def sym_return_arrow(cx, cy, s, w):
    """A U-turn arrow: out to the right along the top, round, back to the left with a head."""
    r = s * 0.3
    x_turn = cx + s * 0.32
    x_end = cx - s * 0.42
    top, bot = cy - r, cy + r
    body = stroke([(x_end + s * 0.25, top), (x_turn, top)] + arc_points(x_turn, cy, r, r, -90, 90)
                  + [(x_end + s * 0.2, bot)], w)
    hs = s * 0.3
    head = polygon([(x_end, bot), (x_end + hs * 1.05, bot - hs), (x_end + hs * 1.05, bot + hs)])
    return union(body, head)


def sym_right_arrow(cx, cy, s, w):
    hs = s * 0.38
    tip = cx + s * 0.6
    shaft = bar(cx - s * 0.6, cy, tip - hs * 0.9, cy, w)
    head = polygon([(tip, cy), (tip - hs * 1.15, cy - hs), (tip - hs * 1.15, cy + hs)])
    return union(shaft, head)


def sym_folder(x0, y0, x1, y1):
    """Folder body with its tab on the upper left; returns (back, front)."""
    w, h = x1 - x0, y1 - y0
    tab = h * 0.22
    back = polygon([(x0, y0 + tab), (x0, y0 + 0.5), (x0 + 0.5, y0), (x0 + w * 0.36, y0),
                    (x0 + w * 0.45, y0 + tab), (x1, y0 + tab), (x1, y1), (x0, y1)])
    front = polygon([(x0 + w * 0.08, y0 + tab * 2.1), (x1 + 0.0, y0 + tab * 2.1), (x1, y1), (x0, y1)])
    return back, front


# ---------------------------------------------------------------------------
# The 14 pictures of the tree view, 30 x 20: index k is the coloured picture of
# kind k, index k + 7 its grey twin (other, page, picture, repeat, external,
# anchor, folder). Each plate has its own face and sign, and the coloured ones
# are framed in the kind's site map hue, so a row in the tree and a row in the
# site map of the same file carry the same colour.

Q_MARK = [
    ".#####.",
    "##...##",
    "##...##",
    ".....##",
    "....##.",
    "...##..",
    "..##...",
    "..##...",
    ".......",
    "..##...",
    "..##...",
]
H_LETTER = [
    "##....##",
] * 5 + ["########"] * 2 + ["##....##"] * 5
HASH = [
    "..##..##..",
    "..##..##..",
    "..##..##..",
    "##########",
    "##########",
    "..##..##..",
    "..##..##..",
    "##########",
    "##########",
    "..##..##..",
    "..##..##..",
    "..##..##..",
]
IMG = [
    "##.##.....##..#####.",
    "##.###...###.##...##",
    "##.####.####.##.....",
    "##.##.###.##.##.....",
    "##.##..#..##.##..###",
    "##.##.....##.##...##",
    "##.##.....##.##...##",
    "##.##.....##.##...##",
    "##.##.....##..#####.",
]

GREEN = (110, 205, 95)
CYAN = (0, 225, 235)
BADGE_RED = (210, 0, 0)
BADGE_YELLOW = (255, 235, 40)
GREY = (160, 160, 160)
GREY_FRAME = (112, 112, 112)


def _badge(cv, face, frame):
    """A rounded plate filling the 30 x 20 picture: a 2 pixel frame around the face.

    face None leaves the inside transparent."""
    outer = rect(0.5, 0.5, 29.5, 19.5, 3.5)
    inner = rect(2.5, 2.5, 27.5, 17.5, 1.5)
    if face is not None:
        cv.fill(outer, face)
    cv.fill(minus(outer, inner), frame)


def _centre_bitmap(cv, rows, c, dy=0):
    w, h = len(rows[0]), len(rows)
    cv.bitmap((30 - w) // 2, (20 - h) // 2 + dy, rows, c)


def kind_picture(index):
    cv = Canvas(30, 20)
    kind, grey = index % 7, index >= 7
    frame = GREY_FRAME if grey else KIND_HUES[kind]
    if kind == 0:      # other file: question mark
        _badge(cv, GREY if grey else GREEN, frame)
        _centre_bitmap(cv, Q_MARK, BLACK if grey else (0, 40, 215))
    elif kind == 1:    # page: letter H
        _badge(cv, GREY if grey else BADGE_RED, frame)
        _centre_bitmap(cv, H_LETTER, NEAR_WHITE)
    elif kind == 2:    # picture: IMG
        _badge(cv, GREY if grey else BADGE_YELLOW, frame)
        _centre_bitmap(cv, IMG, BLACK)
    elif kind == 3:    # repeat: return arrow
        _badge(cv, GREY if grey else None, frame)
        cv.fill(sym_return_arrow(15.5, 10.0, 12.0, 2.2), NEAR_WHITE if grey else (220, 0, 0))
    elif kind == 4:    # external reference: right arrow
        _badge(cv, GREY if grey else GREEN, frame)
        cv.fill(sym_right_arrow(15.0, 10.0, 10.5, 3.0), BLACK)
    elif kind == 5:    # in-document reference: hash sign
        _badge(cv, GREY if grey else CYAN, frame)
        _centre_bitmap(cv, HASH, BLACK)
    else:              # folder
        body = NEAR_WHITE if grey else YELLOW
        edge = (96, 96, 96) if grey else (176, 132, 0)
        back, front = sym_folder(3.5, 2.5, 26.5, 17.5)
        cv.fill(back, shade(body, 0.86) if not grey else (228, 228, 228))
        cv.fill(ring(back, 1.0), edge)
        cv.fill(front, body)
        cv.fill(ring(front, 1.0), edge)
    return cv


# ---------------------------------------------------------------------------
# Toolbar buttons, 30 x 30, from the left: root file start (red ball), resize
# the tree column (vertical split), resize the rows (horizontal split), display
# font (AB), HTML site map (small tree).

def tool_ball():
    cv = Canvas(30, 30)
    cv.fill(ellipse(15.5, 26.2, 8.5, 2.2), (0, 0, 0), 0.22)
    cx, cy, r = 15.0, 14.0, 10.5
    hx, hy = 11.2, 10.0

    def paint(x, y):
        t = clamp(math.hypot(x - hx, y - hy) / (r * 1.55))
        if t < 0.45:
            return mix((255, 160, 150), (230, 25, 20), t / 0.45)
        return mix((230, 25, 20), (120, 0, 0), (t - 0.45) / 0.55)
    cv.fill(circle(cx, cy, r), paint)
    cv.fill(ellipse(11.5, 9.0, 3.6, 2.4), (255, 255, 255), 0.55)
    cv.fill(ring(circle(cx, cy, r), 1.0), (110, 0, 0), 0.6)
    return cv


def _window(cv):
    outer = rect(3, 4, 27, 26, 1.5)
    cv.fill(outer, (238, 242, 250))
    cv.fill(rect(3, 4, 27, 8.5, 1.5), (40, 80, 160))
    cv.fill(rect(3, 6, 27, 8.5), (40, 80, 160))
    cv.fill(ring(outer, 1.0), (50, 58, 80))


def tool_vsplit():
    cv = Canvas(30, 30)
    _window(cv)
    cv.fill(rect(4, 8.5, 14, 25.5), (255, 244, 190))   # the tree column
    cv.fill(rect(14, 8.5, 16, 25.5), (40, 80, 160))
    cv.fill(polygon([(5.5, 17), (10.5, 13), (10.5, 21)]), (200, 30, 30))
    cv.fill(polygon([(24.5, 17), (19.5, 13), (19.5, 21)]), (200, 30, 30))
    return cv


def tool_hsplit():
    cv = Canvas(30, 30)
    _window(cv)
    cv.fill(rect(4, 19, 26, 25.5), (255, 244, 190))    # the details row
    cv.fill(rect(4, 17, 26, 19), (40, 80, 160))
    cv.fill(polygon([(15, 9.8), (11, 14.8), (19, 14.8)]), (200, 30, 30))
    cv.fill(polygon([(15, 24.4), (11, 20.6), (19, 20.6)]), (200, 30, 30))
    cv.fill(rect(14, 14.5, 16, 17), (200, 30, 30))
    return cv


def tool_ab():
    cv = Canvas(30, 30)
    sw = 0.16
    size = 14.5
    shapes, _ = word_shapes('AB', size, 0.0, 22.5, sw, 0.2)
    ink = union(*shapes).bbox
    dx = (30 - (ink[2] - ink[0])) / 2 - ink[0]
    cv.fill(scaled(shapes[0], 1.0, dx, 0), (20, 40, 130))
    cv.fill(scaled(shapes[1], 1.0, dx, 0), (170, 10, 10))
    return cv


def _node(cv, x0, y0, x1, y1, colour, edge=None):
    box = rect(x0, y0, x1, y1, 1.2)
    cv.fill(box, colour)
    cv.fill(ring(box, 1.0), edge or shade(colour, 0.55))


def tool_tree():
    cv = Canvas(30, 30)
    line = (70, 80, 100)
    cv.fill(rect(7, 8, 8, 27), line)
    for y in (12.5, 19.5, 26.5):
        cv.fill(rect(7, y - 0.5, 13, y + 0.5), line)
    _node(cv, 2.5, 2.5, 13.5, 8.5, GOLD)
    _node(cv, 13.5, 10.5, 26.5, 15.5, ORANGE)
    _node(cv, 13.5, 17.5, 26.5, 22.5, YELLOW)
    _node(cv, 13.5, 24.5, 26.5, 29.0, RED)
    return cv


def tool_check():
    """Check site: a page under a magnifying glass."""
    cv = Canvas(30, 30)
    page = polygon([(4.5, 2.5), (17.5, 2.5), (22.5, 7.5), (22.5, 27.5), (4.5, 27.5)])
    cv.fill(page, (246, 246, 240))
    cv.fill(polygon([(17.5, 2.5), (17.5, 7.5), (22.5, 7.5)]), (205, 205, 198))
    cv.fill(ring(page, 1.0), (70, 80, 100))
    for y in (11.5, 15.5, 19.5):
        cv.fill(rect(7.5, y - 0.6, 19.5, y + 0.6), (150, 160, 180))
    cv.fill(bar(22.0, 22.0, 27.5, 27.5, 3.2), (90, 60, 30))
    lens = circle(18.0, 18.0, 6.0)
    cv.fill(lens, (190, 225, 250), 0.85)
    cv.fill(bar(14.8, 18.2, 17.2, 20.6, 1.6), (0, 150, 40))
    cv.fill(bar(16.6, 20.6, 21.4, 15.4, 1.6), (0, 150, 40))
    cv.fill(ring(lens, 1.4), (40, 50, 70))
    return cv


TOOLS = [tool_ball, tool_vsplit, tool_hsplit, tool_ab, tool_tree, tool_check]


# ---------------------------------------------------------------------------
# Marks laid over a tree item's icon, at its lower right corner, 12 x 12: a
# broken target (white cross on red), a case trap (black "!" on amber).

def mark_broken():
    cv = Canvas(12, 12)
    disc = circle(6.0, 6.0, 5.6)
    cv.fill(disc, (215, 20, 20))
    cv.fill(ring(disc, 0.9), (110, 0, 0))
    cv.fill(bar(3.6, 3.6, 8.4, 8.4, 1.8), NEAR_WHITE)
    cv.fill(bar(3.6, 8.4, 8.4, 3.6, 1.8), NEAR_WHITE)
    return cv


def mark_case():
    cv = Canvas(12, 12)
    tri = polygon([(6.0, 0.4), (11.7, 11.4), (0.3, 11.4)])
    cv.fill(tri, (255, 180, 0))
    cv.fill(ring(tri, 0.8), (120, 70, 0))
    cv.fill(bar(6.0, 3.8, 6.0, 7.8, 1.6), BLACK)
    cv.fill(circle(6.0, 9.5, 0.95), BLACK)
    return cv


def mark_moved():
    # An address moved for good: a white arrow on a blue disc.
    cv = Canvas(12, 12)
    disc = circle(6.0, 6.0, 5.6)
    cv.fill(disc, (30, 100, 210))
    cv.fill(ring(disc, 0.9), (10, 40, 110))
    cv.fill(bar(2.8, 6.0, 8.2, 6.0, 1.7), NEAR_WHITE)
    cv.fill(polygon([(9.6, 6.0), (6.2, 2.8), (6.2, 9.2)]), NEAR_WHITE)
    return cv


MARKS = {'mark_broken.png': mark_broken, 'mark_case.png': mark_case, 'mark_moved.png': mark_moved}


# ---------------------------------------------------------------------------
# The program's icon: a site tree (a page linking to a picture, a folder and
# an external reference) on a blue tile. Drawn on a 64 unit grid.

ICON_TILE = (2, 2, 62, 62, 12)
ICON_TOP, ICON_BOTTOM, ICON_EDGE = (60, 110, 185), (18, 38, 90), (10, 24, 60)
ICON_LINE = (225, 234, 248)
ICON_BARS = [(32, 22, 32, 32), (13, 32, 51, 32), (13, 32, 13, 41), (32, 32, 32, 41), (51, 32, 51, 41)]
ICON_BOXES = [((21, 8, 43, 23), GOLD), ((5, 40, 21, 55), ORANGE),
              ((24, 40, 40, 55), YELLOW), ((43, 40, 59, 55), RED)]
ICON_TEXT = [(26, 13.5, 38), (26, 17.5, 34)]   # the page's two lines of text: x0, y, x1
ICON_TEXT_INK = (120, 80, 0)


def icon(size):
    cv = Canvas(size, size)
    k = size / 64.0
    tile = scaled(rect(*ICON_TILE), k)

    def bg(x, y):
        return mix(ICON_TOP, ICON_BOTTOM, clamp(y / size))
    cv.fill(tile, bg)
    cv.fill(ring(tile, max(1.0, 1.5 * k)), ICON_EDGE, 0.9)
    lw = 3.0
    if size <= 16:
        lw = 4.0     # one pixel at 16 x 16
    for b in ICON_BARS:
        cv.fill(scaled(bar(*b, lw), k), ICON_LINE)
    for (x0, y0, x1, y1), c in ICON_BOXES:
        b = scaled(rect(x0, y0, x1, y1, 3), k)
        cv.fill(b, lambda x, y, c=c, y0=y0, y1=y1: mix(shade(c, 1.25), c, clamp((y / k - y0) / (y1 - y0))))
        cv.fill(ring(b, max(1.0, k)), shade(c, 0.5))
    if size >= 32:
        for x0, y, x1 in ICON_TEXT:
            cv.fill(scaled(bar(x0, y, x1, y, 2.0), k), ICON_TEXT_INK)
    return cv


def icon_svg():
    """The icon as SVG, for the desktop's scalable icon: the same shapes on the same 64 grid."""
    def hexc(c):
        return '#%02x%02x%02x' % tuple(int(round(v)) for v in c)
    x0, y0, x1, y1, r = ICON_TILE
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">',
           '<defs>',
           '<linearGradient id="tile" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="64">'
           '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
           % (hexc(ICON_TOP), hexc(ICON_BOTTOM))]
    for i, ((bx0, by0, bx1, by1), c) in enumerate(ICON_BOXES):
        out.append('<linearGradient id="box%d" gradientUnits="userSpaceOnUse" x1="0" y1="%g" x2="0" '
                   'y2="%g"><stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
                   '</linearGradient>' % (i, by0, by1, hexc(shade(c, 1.25)), hexc(c)))
    out.append('</defs>')
    out.append('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="url(#tile)" stroke="%s" '
               'stroke-width="1.5" stroke-opacity="0.9"/>'
               % (x0, y0, x1 - x0, y1 - y0, r, hexc(ICON_EDGE)))
    for bx0, by0, bx1, by1 in ICON_BARS:
        out.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="3"/>'
                   % (bx0, by0, bx1, by1, hexc(ICON_LINE)))
    for i, ((bx0, by0, bx1, by1), c) in enumerate(ICON_BOXES):
        out.append('<rect x="%g" y="%g" width="%g" height="%g" rx="3" fill="url(#box%d)" '
                   'stroke="%s" stroke-width="1"/>'
                   % (bx0, by0, bx1 - bx0, by1 - by0, i, hexc(shade(c, 0.5))))
    for tx0, ty, tx1 in ICON_TEXT:
        out.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="2"/>'
                   % (tx0, ty, tx1, ty, hexc(ICON_TEXT_INK)))
    out.append('</svg>')
    return ('\n'.join(out) + '\n').encode('ascii')


# ---------------------------------------------------------------------------
# Background tiles. Both repeat without seams and stay light, so the black
# text drawn over them keeps its contrast.

def _noise(seed):
    state = [seed]

    def nxt():
        state[0] = (state[0] * 1103515245 + 12345) & 0x7FFFFFFF
        return state[0] / 0x7FFFFFFF
    return nxt


INK_BLUE = (196, 212, 234)


def fondo():
    """Link map tile, 80 x 80, at most 256 colours: warm paper ruled in pale blue every 20 pixels."""
    cv = Canvas(80, 80)
    rnd = _noise(4711)
    base = (247, 245, 237)
    for y in range(80):
        for x in range(80):
            n = int(rnd() * 4) - 2
            c = (base[0] + n, base[1] + n, base[2] + n)
            t = 0.0
            if x % 20 == 0 or y % 20 == 0:
                t = 0.28
            if x % 20 == 0 and y % 20 == 0:
                t = 0.45
            cv.blend(x, y, mix(c, INK_BLUE, t), 1.0)
    return cv


def fondoc():
    """Details pane tile, 32 x 32, at most 16 colours: the same paper with a fine diagonal weave."""
    cv = Canvas(32, 32)
    base = (247, 245, 237)
    for y in range(32):
        for x in range(32):
            t = 0.0
            if (x + y) % 16 == 0:
                t = 0.22
            elif (x - y) % 16 == 0:
                t = 0.14
            cv.blend(x, y, mix(base, INK_BLUE, t), 1.0)
    return cv


# ---------------------------------------------------------------------------
# Cover of the splash window, 434 x 457. The program writes the owner line at
# (20, 415) in light blue with a black shadow, so the band below y = 400 is
# left dark and empty.

def _cover_node(cv, cx, cy, kind):
    w, h = (72, 34) if kind == 'root' else (46, 28)
    x0, y0, x1, y1 = cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2
    c = {'root': GOLD, 'page': GOLD, 'picture': ORANGE, 'external': RED, 'anchor': PURPLE,
         'folder': YELLOW, 'other': SILVER, 'repeat': PINK}[kind]
    cv.fill(rect(x0 + 3, y0 + 4, x1 + 3, y1 + 4, 6), (0, 0, 0), 0.35)
    box = rect(x0, y0, x1, y1, 6)
    cv.fill(box, lambda x, y: mix(shade(c, 1.3), c, clamp((y - y0) / h)))
    cv.fill(ring(box, 1.5), shade(c, 0.45))
    ink = (255, 255, 255) if kind in ('external', 'anchor') else (40, 32, 20)
    if kind in ('root', 'page'):
        n = 3 if kind == 'root' else 2
        gap = (h - 10) / (n + 1)
        for i in range(n):
            y = y0 + 5 + gap * (i + 1)
            cv.fill(bar(x0 + 9, y, x1 - 9 - (10 if i == n - 1 else 0), y, 2.4), shade(c, 0.4))
    elif kind == 'picture':
        cv.fill(circle(cx + 9, cy - 5, 3.2), (255, 250, 220))
        cv.fill(polygon([(x0 + 9, y1 - 6), (cx - 4, cy - 5), (cx + 3, cy + 2), (cx + 7, cy - 1),
                         (x1 - 9, y1 - 6)]), (120, 70, 0))
    elif kind == 'external':
        cv.fill(sym_right_arrow(cx, cy, 16, 3.6), ink)
    elif kind == 'anchor':
        for dx in (-3.5, 3.5):
            cv.fill(bar(cx + dx + 1.2, cy - 8, cx + dx - 1.2, cy + 8, 2.6), ink)
        for dy in (-3.2, 3.2):
            cv.fill(bar(cx - 8.5, cy + dy, cx + 8.5, cy + dy, 2.6), ink)
    elif kind == 'folder':
        back, front = sym_folder(cx - 11, cy - 8, cx + 11, cy + 8)
        cv.fill(back, (200, 150, 0))
        cv.fill(front, (255, 215, 60))
        cv.fill(ring(front, 1.0), (150, 105, 0))
    elif kind == 'other':
        cv.fill(stroke(arc_points(cx, cy - 3.5, 5.2, 4.6, 190, 400) + [(cx, cy + 3.5)], 3.0), ink)
        cv.fill(circle(cx, cy + 8.2, 1.9), ink)
    elif kind == 'repeat':
        cv.fill(sym_return_arrow(cx + 1, cy, 18, 3.2), (190, 20, 70))
    return (cx, y0, y1)


def cover():
    W, H = 434, 457
    cv = Canvas(W, H)

    def sky(x, y):
        t = clamp(y / 400.0)
        c = mix((34, 60, 110), (12, 24, 52), t)
        glow = clamp(1 - math.hypot((x - 217) / 260.0, (y - 110) / 150.0))
        return mix(c, (70, 110, 175), glow * glow * 0.6)
    cv.paint_all(sky)

    # faint points of a grid, like a sheet of squared paper under the map
    for gy in range(14, 398, 16):
        for gx in range(9, W, 16):
            cv.blend(gx, gy, (255, 255, 255), 0.07)

    # the word
    sw = 0.2
    size = 66.0
    width = word_width('tavisk', sw) * size
    x = (W - width) / 2
    base = 150.0
    shapes, _ = word_shapes('tavisk', size, x, base, sw)
    for s in shapes:
        cv.fill(scaled(s, 1.0, 4, 5), (0, 0, 0), 0.45)
    top, bot = base - size * 1.45, base + size * sw

    def gold(x, y):
        return mix((255, 236, 120), (255, 146, 10), clamp((y - top) / (bot - top)))
    for s in shapes:
        cv.fill(s, gold)
    for s in shapes:
        cv.fill(ring(s, 1.2), (120, 60, 0), 0.7)
    cv.fill(bar(70, 186, 364, 186, 1.6), GOLD, 0.55)

    # the site tree
    link = (160, 185, 225)
    root = (217, 228)
    mids = [(105, 298, 'page'), (217, 298, 'folder'), (329, 298, 'page')]
    leaves = [[(49, 364, 'picture'), (105, 364, 'external'), (161, 364, 'other')],
              [(217, 364, 'page')],
              [(273, 364, 'anchor'), (329, 364, 'repeat'), (385, 364, 'picture')]]
    bus1 = 263
    cv.fill(bar(root[0], root[1] + 17, root[0], bus1, 2.5), link)
    cv.fill(bar(mids[0][0], bus1, mids[-1][0], bus1, 2.5), link)
    for mx, my, _ in mids:
        cv.fill(bar(mx, bus1, mx, my - 14, 2.5), link)
    for (mx, my, _), kids in zip(mids, leaves):
        bus2 = my + 14 + 8
        cv.fill(bar(mx, my + 14, mx, bus2, 2.5), link)
        if len(kids) > 1:
            cv.fill(bar(kids[0][0], bus2, kids[-1][0], bus2, 2.5), link)
        for kx, ky, _ in kids:
            cv.fill(bar(kx, bus2, kx, ky - 14, 2.5), link)
    _cover_node(cv, root[0], root[1], 'root')
    for mx, my, kind in mids:
        _cover_node(cv, mx, my, kind)
    for kids in leaves:
        for kx, ky, kind in kids:
            _cover_node(cv, kx, ky, kind)

    # the band for the owner line
    cv.fill(rect(0, 400, W, H), (9, 16, 36))
    cv.fill(rect(0, 400, W, 402), GOLD, 0.8)
    return cv


# ---------------------------------------------------------------------------

def render():
    """All pictures: file name -> PNG bytes."""
    out = {}
    for i in range(14):
        out['kind_%02d.png' % i] = png_rgba(kind_picture(i))
    for i, f in enumerate(TOOLS):
        out['tool_%d.png' % i] = png_rgba(f())
    for name, f in MARKS.items():
        out[name] = png_rgba(f())
    for s in (16, 32, 48):
        out['ICONA_%d.png' % s] = png_rgba(icon(s))
    out['tavisk.png'] = png_rgba(icon(64))
    for s in (128, 256):    # the larger sizes the desktop shows in its launchers and software centre
        out['tavisk_%d.png' % s] = png_rgba(icon(s))
    out['tavisk.svg'] = icon_svg()
    out['FONDO.png'] = png_indexed(fondo(), 256)
    out['FONDOC.png'] = png_indexed(fondoc(), 16)
    out['COVER.png'] = png_rgb(cover())
    return out


def contact_sheet(path, k=8):
    """Writes the small pictures enlarged k times on one sheet, for looking at them.

    A light checker shows through wherever a picture is transparent."""
    smalls = [kind_picture(i) for i in range(14)]
    rows = [smalls[:7], smalls[7:], [f() for f in TOOLS] + [f() for f in MARKS.values()],
            [icon(s) for s in (16, 32, 48, 64)]]
    gap = 12
    sheet_w = max(sum(c.w * k + gap for c in r) for r in rows) + gap
    sheet_h = sum(max(c.h for c in r) * k + gap for r in rows) + gap
    sheet = Canvas(sheet_w, sheet_h, (255, 255, 255))
    y = gap
    for r in rows:
        x = gap
        for c in r:
            for j in range(c.h * k):
                for i in range(c.w * k):
                    p = c.px[(j // k) * c.w + i // k]
                    if ((i // k) + (j // k)) % 2:
                        sheet.blend(x + i, y + j, (222, 222, 234), 1.0)
                    sheet.blend(x + i, y + j, p[:3], p[3])
            x += c.w * k + gap
        y += max(c.h for c in r) * k + gap
    with open(path, 'wb') as f:
        f.write(png_rgb(sheet))


def main(argv):
    if len(argv) > 1 and argv[1] == '--sheet':
        contact_sheet(argv[2] if len(argv) > 2 else '/tmp/tavisk-sheet.png')
        return 0
    images = render()
    if len(argv) > 1 and argv[1] == '--check':
        bad = []
        for name, data in sorted(images.items()):
            path = os.path.join(HERE, name)
            try:
                with open(path, 'rb') as f:
                    if f.read() != data:
                        bad.append(name)
            except OSError:
                bad.append(name)
        for name in bad:
            print('differs: res/%s' % name)
        return 1 if bad else 0
    for name, data in sorted(images.items()):
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
