#!/usr/bin/env python3
"""Builds hspace_cases.txt: exact expected results of the space geometry of lines, segments
and planes (crossings of two lines and of two segments, a line against a plane, two and three
planes, closest points and distances of two lines, the distance between a segment and a line).

Every input is a small multiple of 1/2 or 1/4 (exact as a double), except the unit directions of
the segment-line rows, which are rational unit vectors (3/5, 4/5, 0) and the like. The expected
values are computed in exact rational arithmetic (fractions) from the geometry, never from the
library:
  - two lines a + s u, c + t v (u = b - a, v = d - c) are parallel when u x v = 0, and then
    coincide when a - c is parallel to v; otherwise they meet when (c - a) . (u x v) = 0, at the
    solution of a + s u = c + t v, and are skew otherwise, when the answer is the point of the
    second line nearest the first (from the 2x2 normal equations of min abs(a + s u - c - t v)^2);
  - the segment test takes that point inside both segments when (b - x).(a - x) <= 0 and
    (d - x).(c - x) <= 0; for parallel lines the first of a, b, c whose projection lies between
    the ends of the other segment (dot products of differences <= 0) is the answer;
  - a line against a plane solves n . (a + t (b - a)) = n . q;
  - the common point or line of planes is found with the construction each routine names: the
    crossing of the line through p1 along n1 x (n1 x n2) with plane 2 is the point given for two
    planes; a point of the common line of planes 1 and 2 against plane 3 for three;
  - the squared distance of a segment from a line with unit direction u is that of the closest
    segment point: the line-line closest point when its segment parameter lies in [0, 1], else
    the nearer end (b for a segment parallel to the line).
With such inputs every quantity a routine compares with a tolerance is either exactly zero or far
above the tolerances (1e-10, 1e-20) of the library, so the exact classification is the one the
library must find; cases where a sign test meets an exact zero at a computed (rounded) point are
not drawn. Expected points are written rounded to the nearest double.

Usage: gen_hspace.py [output file]   (default: hspace_cases.txt beside this script)

Line formats (fields separated by blanks; '#' starts a comment):
  lines     a b c d  h630:status x y z  h631:status x y z       (points as 3 numbers)
  lineplane a b q n  kind x y z t      kind 1 crossing (x at t), 2 in the plane, 3 parallel
  planes2   p1 n1 p2 n2  status x y z  dir                (dir: n1 x n2, not unit)
  planes3   p1 n1 p2 n2 p3 n3  status x y z  dir         (dir: not unit; 0 when not given)
  closest   a u c v  t1 t2  p1 p2  dist
  segline   a b p u  d2
Values not defined by a status are written as 0.
"""
import math
import os
import random
import sys
from fractions import Fraction as F

HERE = os.path.dirname(os.path.abspath(__file__))
ZERO = (F(0), F(0), F(0))


def num(v):
    """A value as the nearest double, written so that strtod reads it back exactly."""
    return repr(float(v))


def text(v):
    if isinstance(v, (F, float)):
        return num(v)
    return str(v)


def flat(*items):
    out = []
    for it in items:
        if isinstance(it, (tuple, list)):
            out.extend(it)
        else:
            out.append(it)
    return out


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def mul(k, a):
    return tuple(k * x for x in a)


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def half(rng, lo, hi):
    return F(rng.randint(2 * lo, 2 * hi), 2)


def point(rng, lo=-6, hi=6):
    return (half(rng, lo, hi), half(rng, lo, hi), half(rng, lo, hi))


def small_vec(rng):
    while True:
        v = tuple(F(rng.randint(-4, 4), 2) for _ in range(3))
        if v != ZERO:
            return v


def line_params(a, u, c, v):
    """(s, t) minimising abs(a + s u - c - t v)^2; u x v != 0."""
    w = sub(a, c)
    A, B, C = dot(u, u), dot(u, v), dot(v, v)
    D = A * C - B * B
    e, f = -dot(w, u), -dot(w, v)
    return (e * C - f * B) / D, (e * B - f * A) / D


# ---- two lines and two segments ------------------------------------------------------------------

def two_lines(a, b, c, d):
    """h630_ status and point, h631_ status and point; None when a sign test is ambiguous."""
    u, v = sub(b, a), sub(d, c)
    n = cross(u, v)
    if n == ZERO:
        k = 2 if cross(sub(a, c), v) == ZERO else 1
        x = ZERO
    else:
        s, t = line_params(a, u, c, v)
        x = add(c, mul(t, v))
        k = 4 if dot(sub(c, a), n) == 0 else 3
        if k == 4:
            assert add(a, mul(s, u)) == x
    if k < 3:
        if dot(sub(d, a), sub(c, a)) <= 0:
            s631, p631 = 2, a
        elif dot(sub(d, b), sub(c, b)) <= 0:
            s631, p631 = 2, b
        elif dot(sub(c, b), sub(c, a)) <= 0:
            s631, p631 = 2, c
        else:
            s631, p631 = 0, ZERO
    else:
        t1, t2 = dot(sub(b, x), sub(a, x)), dot(sub(d, x), sub(c, x))
        if t1 == 0 or t2 == 0:
            return None
        s631, p631 = (1 if t1 < 0 and t2 < 0 else 0), x
    return [k, x, s631, p631]


def lines(rng):
    specials = [
        # crossing at the origin, inside both segments
        ((-1, 0, 0), (1, 0, 0), (0, -1, 0), (0, 1, 0)),
        # skew: x axis and a line along y at height 1
        ((-1, 0, 0), (1, 0, 0), (0, -1, 1), (0, 1, 1)),
        # parallel, apart
        ((0, 0, 0), (2, 0, 0), (0, 1, 0), (2, 1, 0)),
        # collinear, overlapping: b inside cd
        ((0, 0, 0), (2, 0, 0), (1, 0, 0), (4, 0, 0)),
        # collinear, apart
        ((0, 0, 0), (1, 0, 0), (3, 0, 0), (5, 0, 0)),
        # collinear, cd inside ab: c is the answer
        ((0, 0, 0), (6, 0, 0), (2, 0, 0), (3, 0, 0)),
        # meeting beyond the second segment
        ((0, 0, 0), (2, 2, 2), (1, 1, 0), (1, 1, 0.5)),
        # a zero-length first segment on the second line, and off it
        ((1, 1, 1), (1, 1, 1), (0, 0, 0), (2, 2, 2)),
        ((1, 1, 2), (1, 1, 2), (0, 0, 0), (2, 2, 2)),
    ]
    cases = [tuple(tuple(F(x) for x in p) for p in s) for s in specials]
    while len(cases) < 160:
        a, c = point(rng), point(rng)
        u, v = small_vec(rng), small_vec(rng)
        kind = rng.random()
        if kind < 0.2:  # meeting lines: c on a line through a point of the first
            x = add(a, mul(F(rng.randint(-6, 6), 4), u))
            c = sub(x, mul(F(rng.randint(-6, 6), 2), v))
        elif kind < 0.35:  # segments that cross inside both
            x = add(a, mul(F(rng.randint(1, 3), 4), u))
            c = sub(x, mul(F(rng.randint(1, 3), 4), v))
        elif kind < 0.5:  # parallel or coincident
            v = mul(F(rng.choice([-3, -2, -1, 1, 2, 3]), 2), u)
            if rng.random() < 0.5:
                c = add(a, mul(F(rng.randint(-4, 4), 2), u))
        cases.append((a, add(a, u), c, add(c, v)))
    out = []
    for a, b, c, d in cases:
        r = two_lines(a, b, c, d)
        if r is None:
            continue
        out.append("lines " + " ".join(text(v) for v in flat(a, b, c, d, *r)))
    return out


# ---- line and plane ---------------------------------------------------------------------------

def line_plane(a, b, q, n):
    d = sub(b, a)
    den, num_ = dot(n, d), dot(n, sub(q, a))
    if den == 0:
        return [2 if num_ == 0 else 3, ZERO, 0]
    t = num_ / den
    return [1, add(a, mul(t, d)), t]


def lineplanes(rng):
    specials = [
        ((0, 0, 1), (0, 0, -1), (0, 0, 0), (0, 0, 2)),   # z axis through the XY plane
        ((0, 0, 0), (1, 1, 0), (5, 5, 0), (0, 0, 1)),    # lying in the plane
        ((0, 0, 1), (1, 1, 1), (5, 5, 0), (0, 0, 1)),    # parallel above it
    ]
    cases = [tuple(tuple(F(x) for x in p) for p in s) for s in specials]
    while len(cases) < 80:
        a, q, n = point(rng), point(rng), small_vec(rng)
        d = small_vec(rng)
        if rng.random() < 0.2:  # parallel, in the plane or not
            d = cross(n, small_vec(rng))
            if d == ZERO:
                continue
            if rng.random() < 0.5:
                a = add(q, cross(n, small_vec(rng)))
        cases.append((a, add(a, d), q, n))
    return ["lineplane " + " ".join(text(v) for v in flat(a, b, q, n, *line_plane(a, b, q, n)))
            for a, b, q, n in cases]


# ---- planes -----------------------------------------------------------------------------------

def line_against_plane(p, u, q, n):
    """The crossing of the line (p, u) with the plane (q, n); None when parallel."""
    den = dot(n, u)
    if den == 0:
        return None
    return add(p, mul(dot(n, sub(q, p)) / den, u))


def two_planes(p1, n1, p2, n2):
    d = cross(n1, n2)
    if d != ZERO:
        return [2, line_against_plane(p1, cross(n1, d), p2, n2), d]
    return [3 if dot(n1, sub(p2, p1)) == 0 else 1, ZERO, ZERO]


def three_planes(p1, n1, p2, n2, p3, n3):
    d = cross(n1, n2)
    if d != ZERO:
        X = line_against_plane(p1, cross(n1, d), p2, n2)
        Y = line_against_plane(X, d, p3, n3)
        if Y is not None:
            return [1, Y, ZERO]
        if dot(n3, sub(p3, X)) == 0:
            return [2, X, d]
        return [3, ZERO, ZERO]
    if dot(n1, sub(p2, p1)) != 0:
        return [3, ZERO, ZERO]
    e = cross(n1, n3)
    if e != ZERO:
        return [2, line_against_plane(p1, cross(n1, e), p3, n3), e]
    if dot(n1, sub(p3, p1)) == 0:
        return [2, p1, ZERO]
    return [3, ZERO, ZERO]


def planes(rng):
    out = []
    two = [((0, 0, 0), (0, 0, 1), (0, 0, 0), (1, 0, 0)),   # XY and YZ planes: the y axis
           ((0, 0, 0), (0, 0, 1), (3, 1, 0), (0, 0, -2)),  # coinciding
           ((0, 0, 0), (0, 0, 1), (3, 1, 1), (0, 0, 2))]   # parallel apart
    cases = [tuple(tuple(F(x) for x in p) for p in s) for s in two]
    while len(cases) < 60:
        p1, n1, p2, n2 = point(rng), small_vec(rng), point(rng), small_vec(rng)
        if rng.random() < 0.2:
            n2 = mul(F(rng.choice([-2, -1, 1, 3]), 2), n1)
            if rng.random() < 0.5:
                p2 = add(p1, cross(n1, small_vec(rng)))
        cases.append((p1, n1, p2, n2))
    for c in cases:
        out.append("planes2 " + " ".join(text(v) for v in flat(*c, *two_planes(*c))))

    three = [((0, 0, 0), (1, 0, 0), (0, 0, 0), (0, 1, 0), (0, 0, 0), (0, 0, 1)),  # origin
             ((1, 2, 3), (1, 0, 0), (1, 2, 3), (0, 1, 0), (1, 2, 3), (0, 0, 1)),  # (1, 2, 3)
             # planes 1, 2 meet on the z axis, which lies in plane 3
             ((0, 0, 0), (1, 0, 0), (0, 0, 0), (0, 1, 0), (0, 0, 0), (1, 1, 0)),
             # the z axis parallel to plane 3, apart
             ((0, 0, 0), (1, 0, 0), (0, 0, 0), (0, 1, 0), (1, 0, 0), (1, 1, 0)),
             # planes 1 and 2 coincide, plane 3 crosses them
             ((0, 0, 1), (0, 0, 1), (5, 5, 1), (0, 0, 2), (2, 0, 0), (1, 0, 0)),
             # all three coincide
             ((0, 0, 1), (0, 0, 1), (5, 5, 1), (0, 0, 2), (1, 7, 1), (0, 0, -1)),
             # 1 and 2 coincide, 3 parallel apart
             ((0, 0, 1), (0, 0, 1), (5, 5, 1), (0, 0, 2), (1, 7, 2), (0, 0, -1)),
             # 1 and 2 parallel apart
             ((0, 0, 1), (0, 0, 1), (5, 5, 2), (0, 0, 2), (1, 7, 2), (1, 0, 0))]
    cases = [tuple(tuple(F(x) for x in p) for p in s) for s in three]
    while len(cases) < 100:
        c = [point(rng), small_vec(rng), point(rng), small_vec(rng), point(rng), small_vec(rng)]
        if rng.random() < 0.25:  # plane 3 parallel to the common line of 1 and 2
            c[5] = cross(cross(c[1], c[3]), small_vec(rng))
            if c[5] == ZERO:
                continue
        cases.append(tuple(c))
    for c in cases:
        out.append("planes3 " + " ".join(text(v) for v in flat(*c, *three_planes(*c))))
    return out


# ---- closest points and segment against line ----------------------------------------------------

def closest(rng):
    out = []
    while len(out) < 60:
        a, c, u, v = point(rng), point(rng), small_vec(rng), small_vec(rng)
        if cross(u, v) == ZERO:
            continue
        t1, t2 = line_params(a, u, c, v)
        p1, p2 = add(a, mul(t1, u)), add(c, mul(t2, v))
        dist = math.sqrt(dot(sub(p1, p2), sub(p1, p2)))
        out.append("closest " + " ".join(text(x) for x in flat(a, u, c, v, t1, t2, p1, p2,
                                                                dist)))
    return out


UNITS = [(1, 0, 0), (0, 0, 1), (F(3, 5), F(4, 5), 0), (F(2, 3), F(1, 3), F(2, 3)),
         (F(-2, 7), F(3, 7), F(6, 7)), (0, F(-12, 13), F(5, 13))]


def end_d2(e, p, u):
    g = sub(e, p)
    r = sub(mul(dot(g, u), u), g)
    return dot(r, r)


def segment_line(a, b, p, u):
    """None when the segment parameter of the closest point is exactly 0 or 1."""
    d = sub(b, a)
    if cross(d, u) == ZERO:
        return end_d2(b, p, u)
    s, t = line_params(a, d, p, u)
    if s in (0, 1):
        return None
    if s < 0:
        return end_d2(a, p, u)
    if s > 1:
        return end_d2(b, p, u)
    r = sub(add(a, mul(s, d)), add(p, mul(t, u)))
    return dot(r, r)


def seglines(rng):
    specials = [((-1, 0, 1), (1, 0, -1), (0, -3, 0), (0, 1, 0)),  # crossing the line: 0
                ((0, 0, 0), (2, 0, 0), (0, 3, 4), (1, 0, 0)),    # parallel: b's distance 25
                ((2, 0, 0), (4, 0, 0), (0, -1, 1), (0, 1, 0))]   # the nearest point is a
    cases = [tuple(tuple(F(x) for x in p) for p in s) for s in specials]
    while len(cases) < 80:
        u = tuple(F(x) for x in rng.choice(UNITS))
        if rng.random() < 0.5:
            u = mul(-1, u)
        a, p = point(rng), point(rng)
        d = small_vec(rng) if rng.random() > 0.15 else mul(F(rng.randint(1, 4)), u)
        cases.append((a, add(a, d), p, u))
    out = []
    for a, b, p, u in cases:
        d2 = segment_line(a, b, p, u)
        if d2 is not None:
            out.append("segline " + " ".join(text(v) for v in flat(a, b, p, u, d2)))
    return out


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "hspace_cases.txt")
    rng = random.Random(163)
    body = ["# Generated by gen_hspace.py; do not edit."]
    body += lines(rng) + lineplanes(rng) + planes(rng) + closest(rng) + seglines(rng)
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(body) + "\n")


if __name__ == "__main__":
    main()
