#!/usr/bin/env python3
"""Builds hplane_cases.txt: exact expected results of the plane intersections, the location
codes on segments, the clipping of a segment end into a box and the overlap of two triangles.

Every input is a small multiple of 1/2 (exact as a double). The expected values are computed in
exact rational arithmetic (fractions) from the geometry, never from the library: two lines cross
where the 2x2 system of their parametric forms has its solution; they are parallel when its
determinant is 0 and collinear when, besides, the second line's point lies on the first; the
location of a point on a segment comes from its parameter t along it (t < 0, t = 0, 0 < t < 1,
t = 1, t > 1 give 1 to 5); two closed triangles overlap when an edge of one meets an edge of the
other or a vertex of one lies in the other. Clipping moves the end p along the line pq onto the
violated side of the box, x first, then y from where the x step left it. With such inputs every
quantity is either exactly zero or far above the tolerances (1e-10 and 1e-20) that the library
compares with, so the exact classification is the one the library must find; the expected
points are written rounded to the nearest double.

Usage: gen_hplane.py [output file]   (default: hplane_cases.txt beside this script)

Line formats (fields separated by blanks; '#' starts a comment):
  segments a.x a.y b.x b.y c.x c.y d.x d.y
           h600:status x y  h600a:status x y  m4045:status code1 code2  h607:status t1 t2
  lines    A1 B1 C1 A2 B2 C2  status x y          (lines A x + B y = C)
  clip702  p.x p.y q.x q.y xlo ylo xhi yhi  status x y
  clip703  p.x p.y q.x q.y xlo xhi ylo yhi  status x y
  triangles x1 y1 x2 y2 x3 y3  u1 v1 u2 v2 u3 v3  overlap
Values not defined by a status (the point of parallel lines, say) are written as 0.
"""
import os
import random
import sys
from fractions import Fraction as F

HERE = os.path.dirname(os.path.abspath(__file__))


def num(v):
    """A value as the nearest double, written so that strtod reads it back exactly."""
    return repr(float(v))


def text(v):
    """A field: a number as num() writes it, a status or code as an integer."""
    return num(v) if isinstance(v, F) else str(v)


def half(rng, lo, hi):
    return F(rng.randint(2 * lo, 2 * hi), 2)


def cross(u, v):
    return u[0] * v[1] - u[1] * v[0]


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def location(t):
    if t < 0:
        return 1
    if t == 0:
        return 2
    if t < 1:
        return 3
    if t == 1:
        return 4
    return 5


def segment_pair(a, b, c, d):
    """Expected fields of the 'segments' line."""
    ab, cd, ca = sub(b, a), sub(d, c), sub(c, a)
    det = cross(ab, cd)  # a + t ab = c + s cd  <=>  t ab - s cd = ca
    if det != 0:
        t = cross(ca, cd) / det
        s = cross(ca, ab) / det
        x = (a[0] + t * ab[0], a[1] + t * ab[1])
        assert x == (c[0] + s * cd[0], c[1] + s * cd[1])
    degenerate = ab == (0, 0) or cd == (0, 0)
    if det != 0:
        h600 = [2, x[0], x[1]]
        h600a = [2, x[0], x[1]]
        m4045 = [2, location(t), location(s)]
        h607 = [1, t, s]
    else:
        collinear = not degenerate and cross(ab, ca) == 0
        h600 = [1, 0, 0]
        h600a = [4 if collinear else 1, 0, 0]
        m4045 = [1, 0, 0]
        h607 = [0, 0, 0]
    return h600 + h600a + m4045 + h607


def segments(rng):
    rows = [
        # crossing at both midpoints
        ((0, 0), (2, 2), (0, 2), (2, 0)),
        # collinear and overlapping
        ((0, 0), (4, 0), (2, 0), (6, 0)),
        # parallel, apart
        ((0, 0), (4, 0), (0, 1), (4, 1)),
        # meeting at an end of each (a1 = b2 point)
        ((1, 1), (3, 2), (-1, 4), (1, 1)),
        # T: the second starts on the inside of the first
        ((0, 0), (4, 0), (2, 0), (2, 3)),
        # crossing beyond both ends
        ((0, 0), (1, 0), (3, -1), (3, -2)),
        # a zero-length second segment on the first
        ((0, 0), (4, 0), (1, 0), (1, 0)),
        # a zero-length first segment
        ((2, 2), (2, 2), (0, 0), (5, 5)),
    ]
    rows = [tuple((F(p[0]), F(p[1])) for p in r) for r in rows]
    while len(rows) < 200:
        pts = [(half(rng, -6, 6), half(rng, -6, 6)) for _ in range(4)]
        kind = rng.random()
        if kind < 0.1:  # parallel or collinear on purpose
            k = F(rng.choice([-2, -1, 1, 2, 3]), 2)
            ab = sub(pts[1], pts[0])
            shift = (0, 0) if rng.random() < 0.5 else (half(rng, -3, 3), half(rng, -3, 3))
            pts[2] = (pts[0][0] + shift[0] + ab[0] * rng.randint(-2, 2),
                      pts[0][1] + shift[1] + ab[1] * rng.randint(-2, 2))
            pts[3] = (pts[2][0] + k * ab[0], pts[2][1] + k * ab[1])
        elif kind < 0.2:  # an end of one segment on the other
            t = F(rng.randint(0, 4), 4)
            ab = sub(pts[1], pts[0])
            pts[2] = (pts[0][0] + t * ab[0], pts[0][1] + t * ab[1])
        rows.append(tuple(pts))
    out = []
    for a, b, c, d in rows:
        fields = [a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1]] + segment_pair(a, b, c, d)
        out.append("segments " + " ".join(text(v) for v in fields))
    return out


def lines(rng):
    out = []
    for i in range(80):
        l1 = [F(rng.randint(-5, 5)) for _ in range(3)]
        if i % 5 == 0:  # parallel: a multiple of the first line's normal
            k = F(rng.choice([-2, -1, 1, 3]), 2)
            l2 = [k * l1[0], k * l1[1], F(rng.randint(-5, 5))]
        else:
            l2 = [F(rng.randint(-5, 5)) for _ in range(3)]
        det = l1[0] * l2[1] - l1[1] * l2[0]
        if det == 0:
            res = [1, 0, 0]
        else:
            x = (l2[1] * l1[2] - l1[1] * l2[2]) / det
            y = (l1[0] * l2[2] - l1[2] * l2[0]) / det
            assert l1[0] * x + l1[1] * y == l1[2] and l2[0] * x + l2[1] * y == l2[2]
            res = [2, x, y]
        fields = l1 + l2 + res
        out.append("lines " + " ".join(text(v) for v in fields))
    return out


def clip(p, q, lo, hi, snapping):
    """The end p moved along pq into the box, x first; None when a move has no direction."""
    p = list(p)
    status = 1
    for k in (0, 1):
        o = 1 - k
        if p[k] < lo[k] or p[k] > hi[k]:
            bound = lo[k] if p[k] < lo[k] else hi[k]
            dk, do = q[k] - p[k], q[o] - p[o]
            if dk == 0 and not snapping:
                return None  # the library keeps a zero direction off zero: no exact answer
            status = 3 if snapping else 2
            delta = bound - p[k]
            p[k] = bound
            if dk != 0:
                p[o] += delta * do / dk
                direction = (dk, do) if k == 0 else (do, dk)
                assert cross(sub(p, q), direction) == 0  # still on the line pq
        elif snapping and (p[k] == lo[k] or p[k] == hi[k]):
            if status != 3:
                status = 2
    return status, p


def clipping(rng):
    out = []
    specials = [  # p, q, lo, hi
        ((1, 1), (0, 0), (-2, -2), (2, 2)),   # inside
        ((5, 4), (0, 0), (-2, -2), (2, 2)),   # beyond xhi and yhi: both clipped
        ((5, 0), (5, 1), (-2, -2), (2, 2)),   # vertical segment out in x
        ((2, 1), (0, 0), (-2, -2), (2, 2)),   # on the xhi side
        ((-2, 2), (0, 0), (-2, -2), (2, 2)),  # on a corner
        ((-3, 1), (1, 3), (-2, -2), (2, 2)),  # below xlo
    ]
    cases = [tuple((F(v[0]), F(v[1])) for v in s) for s in specials]
    while len(cases) < 120:
        lo = (half(rng, -4, 0), half(rng, -4, 0))
        hi = (lo[0] + half(rng, 1, 5), lo[1] + half(rng, 1, 5))
        p = (half(rng, -8, 8), half(rng, -8, 8))
        q = (half(rng, -8, 8), half(rng, -8, 8))
        cases.append((p, q, lo, hi))
    for p, q, lo, hi in cases:
        r702 = clip(p, q, lo, hi, snapping=False)
        if r702 is not None:
            st, x = r702
            fields = [p[0], p[1], q[0], q[1], lo[0], lo[1], hi[0], hi[1], st, x[0], x[1]]
            out.append("clip702 " + " ".join(text(v) for v in fields))
        st, x = clip(p, q, lo, hi, snapping=True)
        fields = [p[0], p[1], q[0], q[1], lo[0], hi[0], lo[1], hi[1], st, x[0], x[1]]
        out.append("clip703 " + " ".join(text(v) for v in fields))
    return out


def orientation(a, b, c):
    v = cross(sub(b, a), sub(c, a))
    return (v > 0) - (v < 0)


def on_segment(p, a, b):
    return (orientation(a, b, p) == 0 and min(a[0], b[0]) <= p[0] <= max(a[0], b[0])
            and min(a[1], b[1]) <= p[1] <= max(a[1], b[1]))


def segments_meet(a, b, c, d):
    o1, o2 = orientation(a, b, c), orientation(a, b, d)
    o3, o4 = orientation(c, d, a), orientation(c, d, b)
    if o1 * o2 < 0 and o3 * o4 < 0:
        return True
    return on_segment(c, a, b) or on_segment(d, a, b) or on_segment(a, c, d) or on_segment(b, c, d)


def in_triangle(p, t):
    s = [orientation(t[i], t[(i + 1) % 3], p) for i in range(3)]
    return not (min(s) < 0 < max(s))


def triangles_overlap(t, u):
    for i in range(3):
        for j in range(3):
            if segments_meet(t[i], t[(i + 1) % 3], u[j], u[(j + 1) % 3]):
                return True
    return any(in_triangle(p, u) for p in t) or any(in_triangle(p, t) for p in u)


def triangles(rng):
    specials = [
        (((0, 0), (2, 0), (0, 2)), ((2, 0), (0, 2), (2, 2))),   # sharing an edge
        (((0, 0), (2, 0), (0, 2)), ((2, 0), (4, 0), (3, 1))),   # sharing a vertex
        (((0, 0), (2, 0), (0, 2)), ((3, 3), (5, 3), (3, 5))),   # apart
        (((0, 0), (6, 0), (0, 6)), ((1, 1), (2, 1), (1, 2))),   # one inside the other
        (((0, 0), (4, 0), (2, 4)), ((0, 3), (4, 3), (2, -1))),  # star of David
    ]
    cases = [tuple(tuple((F(x), F(y)) for x, y in tri) for tri in s) for s in specials]
    while len(cases) < 300:
        tri = [tuple((half(rng, -3, 3), half(rng, -3, 3)) for _ in range(3)) for _ in range(2)]
        if any(orientation(*t) == 0 for t in tri):
            continue  # no degenerate triangles
        cases.append(tuple(tri))
    out = []
    for t, u in cases:
        fields = [v for p in t + u for v in p] + [1 if triangles_overlap(t, u) else 0]
        out.append("triangles " + " ".join(text(v) for v in fields))
    return out


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "hplane_cases.txt")
    rng = random.Random(31)
    body = ["# Generated by gen_hplane.py; do not edit."]
    body += segments(rng) + lines(rng) + clipping(rng) + triangles(rng)
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(body) + "\n")


if __name__ == "__main__":
    main()
