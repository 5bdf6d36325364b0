#!/usr/bin/env python3
"""Builds hconic_cases.txt: exact expected results for conics placed in the plane.

A conic is given by its type (1 and 2 an ellipse, 3 a parabola, 4 a hyperbola), its centre (the
vertex of a parabola) c, a, b and a rotation by theta whose cosine and sine are rational (from
Pythagorean triples), so that every point below is rational and is computed in exact rational
arithmetic (fractions) from the geometry, never from the library:
  - implicit: the local equation x^2/a^2 + y^2/b^2 = 1, y^2 = a x or x^2/a^2 - y^2/b^2 = 1, with
    x = (X - cx) cos + (Y - cy) sin and y = (Y - cy) cos - (X - cx) sin, expanded into
    A X^2 + B X Y + C Y^2 + D X + E Y + F (the ellipse and hyperbola as written, the parabola as
    y^2 - a x);
  - point: the local point at a parameter whose cosine and sine are rational, taken to the
    plane; its parameter t is the angle of (cos, sin) (ellipse), of (abs(cos), sin) (hyperbola)
    or the local y (parabola), from math.atan2 of the exact values;
  - tangent: the tangent points from p are the conic's points on the polar line of p
    (X x/a^2 + Y y/b^2 = 1, y Y = a (x + X)/2, X x/a^2 - Y y/b^2 = 1), for the hyperbola those
    on the branch x > 0; points are drawn where they are rational. Their order: for the ellipse
    the first lies farther along (a^2 Y, -b^2 X), for the parabola it has the larger y, for the
    hyperbola the larger y/x (the sign + of the square root of the closed forms comes first);
  - direction: the points where the tangent is parallel to a direction (u, v) in local axes,
    where the gradient (x/a^2, y/b^2), (-a, 2y) or (x/a^2, -y/b^2) is normal to it; the ellipse's
    first point has y < 0 and its second is its mirror about the centre; the hyperbola's point
    lies on the branch x > 0; a direction along the parabola's axis has no point, as has a
    direction of the hyperbola outside its asymptotes;
  - line: a line p0 + s d against the conic in its own frame: the real roots s of the line put
    into the local equation (rational by choice), kept for the parabola and hyperbola when
    x >= 0; t is the ellipse parameter (math.atan2) or the local y.
Points are chosen where no comparison of the library meets an exact zero at a rounded value,
and statuses are those of the geometry (4 on the conic, 1 no tangent, 2 or 3 points). Values
are written as the nearest doubles.

Usage: gen_hconic.py [output file]   (default: hconic_cases.txt beside this script)

Line formats (blank-separated; '#' starts a comment):
  implicit  type cx cy a b cs sn  A B C D E F
  point     type cx cy a b cs sn  u1 u2  x y  t
  tangent   type cx cy a b cs sn  px py  status  t1x t1y t2x t2y   (0 where not defined)
  direction type cx cy a b cs sn  dx dy  status  p1x p1y p2x p2y   (0 where not defined)
  line      type a b  x0 y0 dx dy  n  s1 t1 s2 t2                  (pairs sorted by s)
"""
import math
import os
import sys
from fractions import Fraction as F

HERE = os.path.dirname(os.path.abspath(__file__))

ROTATIONS = [(F(1), F(0)), (F(3, 5), F(4, 5)), (F(-5, 13), F(12, 13)), (F(0), F(-1)),
             (F(-4, 5), F(-3, 5))]
CENTRES = [(F(0), F(0)), (F(1), F(-2)), (F(-5, 2), F(3, 4))]


def num(v):
    return repr(float(v))


def kind(t):
    return "ellipse" if t < 3 else "parabola" if t == 3 else "hyperbola"


def to_plane(c, cs, sn, q):
    x, y = q
    return (c[0] + x * cs - y * sn, c[1] + x * sn + y * cs)


def to_local(c, cs, sn, p):
    dx, dy = p[0] - c[0], p[1] - c[1]
    return (dx * cs + dy * sn, dy * cs - dx * sn)


def rational_sqrt(x):
    """The rational square root of x >= 0, or None."""
    if x < 0:
        return None
    n, d = x.numerator, x.denominator
    rn, rd = math.isqrt(n), math.isqrt(d)
    if rn * rn == n and rd * rd == d:
        return F(rn, rd)
    return None


def angle(s, c):
    a = math.atan2(float(s), float(c))
    return a + 2 * math.pi if a < 0 else a


# ---- implicit equations --------------------------------------------------------------------------

def implicit(t, c, a, b, cs, sn):
    # Local x and y as linear forms (coefficients of X, Y, 1).
    x = (cs, sn, -(c[0] * cs + c[1] * sn))
    y = (-sn, cs, -(c[1] * cs - c[0] * sn))

    def square(f):
        p, q, r = f
        return {"XX": p * p, "XY": 2 * p * q, "YY": q * q, "X": 2 * p * r, "Y": 2 * q * r, "1": r * r}

    def lin(f):
        return {"X": f[0], "Y": f[1], "1": f[2]}

    def comb(*terms):
        out = {}
        for k, d in terms:
            for key, v in d.items():
                out[key] = out.get(key, 0) + k * v
        return out

    if kind(t) == "ellipse":
        e = comb((1 / (a * a), square(x)), (1 / (b * b), square(y)), (-1, {"1": F(1)}))
    elif kind(t) == "hyperbola":
        e = comb((1 / (a * a), square(x)), (-1 / (b * b), square(y)), (-1, {"1": F(1)}))
    else:
        e = comb((1, square(y)), (-a, lin(x)))
    return [e.get(k, F(0)) for k in ("XX", "XY", "YY", "X", "Y", "1")]


def implicits():
    out = []
    for t, a, b in ((1, F(2), F(1)), (2, F(3, 2), F(5, 2)), (3, F(2), F(0)), (3, F(-1, 2), F(0)),
                    (4, F(1), F(2)), (5, F(5, 2), F(1, 2))):
        for c in CENTRES:
            for cs, sn in ROTATIONS[:4]:
                co = implicit(t, c, a, b, cs, sn)
                out.append("implicit " + " ".join(num(v) for v in (t, c[0], c[1], a, b, cs, sn, *co)))
    return out


# ---- points at parameters ----------------------------------------------------------------------

def points():
    out = []
    trig = [(F(1), F(0)), (F(3, 5), F(4, 5)), (F(-12, 13), F(5, 13)), (F(-3, 5), F(-4, 5)),
            (F(8, 17), F(-15, 17))]
    for t, a, b in ((2, F(2), F(1)), (3, F(2), F(0)), (4, F(3, 2), F(1, 2))):
        for i, (co, si) in enumerate(trig):
            c = CENTRES[i % 3]
            cs, sn = ROTATIONS[(i + t) % 5]
            if kind(t) == "ellipse":
                q, u1, u2, tt = (a * co, b * si), co, si, angle(si, co)
            elif kind(t) == "parabola":
                u1 = F(co * 5)  # the parameter is the local y
                q, u2, tt = (u1 * u1 / a, u1), F(0), float(u1)
            else:
                if co < 0:
                    co = -co  # the branch x > 0
                q, u1, u2, tt = (a / co, b * si / co), co, si, angle(si, co)
            p = to_plane(c, cs, sn, q)
            out.append("point " + " ".join(num(v) for v in (t, c[0], c[1], a, b, cs, sn, u1, u2, *p)) +
                       " " + repr(tt))
    return out


# ---- tangent points from a point --------------------------------------------------------------

def tangent_local(t, a, b, X, Y):
    """(status, points) in local coordinates, or None when the points are not rational."""
    if kind(t) == "ellipse":
        v = X * X / (a * a) + Y * Y / (b * b) - 1
        if v == 0:
            return 4, []
        if v < 0:
            return 1, []
        # Polar line X x/a^2 + Y y/b^2 = 1 against the ellipse.
        pts = polar_meet(a, b, X, Y, 1)
        if pts is None:
            return None
        dirn = (a * a * Y, -b * b * X)
        pts.sort(key=lambda p: -(p[0] * dirn[0] + p[1] * dirn[1]))
        return 3, pts
    if kind(t) == "parabola":
        disc = Y * Y - a * X
        if disc == 0:
            return 4, []
        if disc < 0:
            return 1, []
        r = rational_sqrt(disc)
        if r is None:
            return None
        return 3, [((Y + r) ** 2 / a, Y + r), ((Y - r) ** 2 / a, Y - r)]
    v = X * X / (a * a) - Y * Y / (b * b) - 1
    if v == 0:
        return 4, []
    pts = polar_meet(a, b, X, Y, -1)
    if pts is None:
        return None
    pts = [p for p in pts if p[0] > 0]
    if not pts:
        return 1, []
    pts.sort(key=lambda p: -(p[1] / p[0]))
    return (2 if len(pts) == 1 else 3), pts


def polar_meet(a, b, X, Y, sign):
    """The points of x^2/a^2 + sign y^2/b^2 = 1 on the line X x/a^2 + sign Y y/b^2 = 1; None when
       irrational. Empty when none (or when the polar line is degenerate)."""
    a2, b2 = a * a, b * b
    if Y != 0:
        # y = (1 - X x/a^2) b^2/(sign Y): substitute.
        k0, k1 = b2 / (sign * Y), -X * b2 / (a2 * sign * Y)  # y = k0 + k1 x
        A = 1 / a2 + sign * k1 * k1 / b2
        B = sign * 2 * k0 * k1 / b2
        C = sign * k0 * k0 / b2 - 1
        disc = B * B - 4 * A * C
        if A == 0 or disc < 0:
            return []
        r = rational_sqrt(disc)
        if r is None:
            return None
        xs = [(-B + r) / (2 * A), (-B - r) / (2 * A)]
        return [(x, k0 + k1 * x) for x in xs]
    if X == 0:
        return []
    x = a2 / X
    y2 = (1 - x * x / a2) * b2 / sign
    if y2 < 0:
        return []
    r = rational_sqrt(y2)
    if r is None:
        return None
    return [(x, r), (x, -r)]


def tangents():
    out = []
    grid = [F(i, 2) for i in range(-8, 9)]
    shapes = ((1, F(1), F(1)), (2, F(2), F(1)), (3, F(2), F(0)), (4, F(1), F(1)), (4, F(2), F(3, 2)))
    for t, a, b in shapes:
        found = []
        for X in grid:
            for Y in grid:
                r = tangent_local(t, a, b, X, Y)
                if r is None:
                    continue
                found.append((X, Y, r))
        # A spread of each status, a few of each.
        chosen, per_status = [], {}
        for X, Y, r in found:
            if per_status.get(r[0], 0) < 4 and (X * 3 + Y * 7) % 2 in (0, F(1, 2), F(3, 2)):
                per_status[r[0]] = per_status.get(r[0], 0) + 1
                chosen.append((X, Y, r))
        for i, (X, Y, (status, pts)) in enumerate(chosen):
            c = CENTRES[i % 3]
            cs, sn = ROTATIONS[i % 5]
            p = to_plane(c, cs, sn, (X, Y))
            vals = [F(0)] * 4
            if status == 4:
                vals[0:2] = p
            for j, q in enumerate(pts):
                vals[2 * j:2 * j + 2] = to_plane(c, cs, sn, q)
            out.append("tangent " + " ".join(num(v) for v in (t, c[0], c[1], a, b, cs, sn, *p)) +
                       f" {status} " + " ".join(num(v) for v in vals))
    return out


# ---- points with a tangent direction ------------------------------------------------------------

def direction_local(t, a, b, u, v):
    if u == 0:
        if kind(t) == "ellipse":
            return 3, [(a, F(0)), (-a, F(0))]
        return 2, [(F(0), F(0)) if kind(t) == "parabola" else (a, F(0))]
    m = v / u
    if kind(t) == "ellipse":
        # x u/a^2 + y v/b^2 = 0 on the ellipse: y = -x u b^2/(v a^2) ...; the point with y < 0.
        w = rational_sqrt(m * m * a * a + b * b)
        if w is None:
            return None
        p = (m * a * a / w, -b * b / w)
        if p[1] > 0:
            p = (-p[0], -p[1])
        return 3, [p, (-p[0], -p[1])]
    if kind(t) == "parabola":
        if v == 0:
            return 1, []
        y = a / (2 * m)  # slope a/(2y) = m
        return 2, [(y * y / a, y)]
    w = m * m * a * a - b * b
    if w <= 0:
        return 1, []
    r = rational_sqrt(w)
    if r is None:
        return None
    # Slope b^2 x/(a^2 y) = m on the branch x > 0.
    x = abs(m) * a * a / r
    y = b * b * x / (a * a * m)
    return 2, [(x, y)]


def directions():
    out = []
    dirs = [(F(1), F(0)), (F(0), F(1)), (F(3), F(4)), (F(-4), F(3)), (F(5), F(-12)), (F(1), F(1)),
            (F(2), F(1)), (F(12), F(5)), (F(-1), F(3))]
    shapes = ((1, F(2), F(1)), (2, F(1), F(1)), (3, F(2), F(0)), (4, F(1), F(1)), (4, F(2), F(1)))
    for t, a, b in shapes:
        for i, (du, dv) in enumerate(dirs):
            r = direction_local(t, a, b, du, dv)
            if r is None:
                continue
            status, pts = r
            c = CENTRES[i % 3]
            cs, sn = ROTATIONS[(i + t) % 5]
            d = (du * cs - dv * sn, du * sn + dv * cs)  # the local direction in the plane
            vals = [F(0)] * 4
            if kind(t) == "ellipse" and status == 3:
                vals[0:2] = to_plane(c, cs, sn, pts[0])
                vals[2:4] = to_plane(c, cs, sn, pts[1])
            elif status == 2:
                vals[0:2] = to_plane(c, cs, sn, pts[0])
            out.append("direction " + " ".join(num(v) for v in (t, c[0], c[1], a, b, cs, sn, *d)) +
                       f" {status} " + " ".join(num(v) for v in vals))
    return out


# ---- lines in the conic's own frame ------------------------------------------------------------

def line_case(t, a, b, p0, d):
    x0, y0 = p0
    dx, dy = d
    if t > 4:
        return "line " + " ".join(num(v) for v in (t, a, b, x0, y0, dx, dy)) + " 0"
    if t <= 2:
        q = (y0 * y0 * a * a + x0 * x0 * b * b - a * a * b * b, 2 * (b * b * dx * x0 + a * a * dy * y0),
             dy * dy * a * a + dx * dx * b * b)
    elif t == 3:
        q = (y0 * y0 - a * x0, 2 * dy * y0 - a * dx, dy * dy)
    else:
        q = (x0 * x0 * b * b - y0 * y0 * a * a - a * a * b * b, 2 * (b * b * dx * x0 - a * a * dy * y0),
             dx * dx * b * b - dy * dy * a * a)
    c0, c1, c2 = q
    if c2 == 0:
        roots = [] if c1 == 0 else [-c0 / c1]
    else:
        disc = c1 * c1 - 4 * c2 * c0
        if disc < 0:
            roots = []
        else:
            r = rational_sqrt(disc)
            if r is None:
                return None
            roots = [(-c1 + r) / (2 * c2), (-c1 - r) / (2 * c2)]
    kept = []
    for s in sorted(roots):
        x, y = x0 + s * dx, y0 + s * dy
        if t <= 2:
            kept.append((s, angle(y / b, x / a)))
        elif x >= 0:
            kept.append((s, float(y)))
    fields = [t, a, b, x0, y0, dx, dy]
    line = "line " + " ".join(num(v) for v in fields) + f" {len(kept)}"
    for s, tt in kept:
        line += " " + num(s) + " " + repr(float(tt))
    return line


def lines():
    cases = [
        (1, F(1), F(1), (F(-2), F(0)), (F(1), F(0))),        # through the unit circle's centre
        (2, F(2), F(1), (F(0), F(-3)), (F(0), F(1))),        # along the minor axis
        (2, F(5), F(3), (F(-5), F(3)), (F(1), F(0))),        # tangent at (0, 3): a double root
        (2, F(2), F(1), (F(-4), F(2)), (F(1), F(0))),        # missing
        (1, F(5), F(5), (F(-11), F(8)), (F(8), F(-4))),      # a chord of the circle of radius 5
        (3, F(4), F(0), (F(1), F(-5)), (F(0), F(1))),        # x = 1 through y^2 = 4x: y = +-2
        (3, F(4), F(0), (F(-1), F(-5)), (F(0), F(1))),       # x = -1: no root
        (3, F(1), F(0), (F(0), F(-2)), (F(1), F(1))),        # y = x - 2 and y^2 = x: x = 1, 4
        (3, F(1), F(0), (F(-5), F(0)), (F(1), F(0))),        # along the axis: one root (degree 1)
        (4, F(1), F(1), (F(-3), F(0)), (F(1), F(0))),        # along the axis: x = +-1, one kept
        (4, F(3), F(4), (F(5), F(-8)), (F(0), F(1))),        # x = 5: y = +-16/3
        (4, F(1), F(2), (F(0), F(1)), (F(1), F(0))),         # y = 1: x = +-sqrt(5)/2: irrational
        (4, F(2), F(1), (F(4), F(0)), (F(2), F(1))),         # parallel to an asymptote
        (5, F(1), F(1), (F(0), F(0)), (F(1), F(0))),         # another type: nothing
    ]
    out = []
    for t, a, b, p0, d in cases:
        line = line_case(t, a, b, p0, d)
        if line is None:
            continue
        out.append(line)
    return out


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "hconic_cases.txt")
    body = ["# Generated by gen_hconic.py; do not edit."]
    body += implicits() + points() + tangents() + directions() + lines()
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(body) + "\n")


if __name__ == "__main__":
    main()
