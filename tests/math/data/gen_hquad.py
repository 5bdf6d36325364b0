#!/usr/bin/env python3
"""Builds hquad_cases.txt: exact solutions of the intersection of two quadratic 2D arcs.

Each arc runs through three points, its start at parameter 0, its middle point at 1/2 and its end
at 1; its parametric form x(p) = x2 p^2 + x1 p + x0 (and y likewise) follows from the three
points in exact rational arithmetic (fractions). A straight arc (middle point at the midpoint of
the chord) has the distance ratio along its chord as parameter, as its parametric form gives it.

The real solutions (s, t) of A(s) = B(t) are found without floating point and without the
method of the library:
  - t is eliminated by the resultant of the two equations, each a quadratic in t whose
    coefficients are polynomials in s; the resultant is a polynomial of degree 4 at most in s;
  - its real roots are isolated with a Sturm sequence of its square-free part and bisected, in
    rational arithmetic, to a width below 2^-100 (a root met exactly is kept exactly);
  - each root s gives t from the combination of the two equations that is linear in t, or, when
    that combination vanishes, from the quadratic in t (square root to 60 digits), keeping the t
    that solve both equations.
Expected values are the nearest doubles. Two straight arcs are two segments: their crossing is
counted only when it lies on both chords (n = 0 otherwise), overlapping collinear chords give
n = -1 and parallel ones apart n = 0. Two curved arcs whose x- or y-equation is degenerate (the
determinant 4 A B E - A D^2 - B C^2 of its coefficients of s^2, t^2, s, t, 1 is 0) give n = -1.
The parameters are not clipped to [0, 1]. Cases are chosen without tangencies (every solution
simple), so the count of real solutions is the count the library must report.

Usage: gen_hquad.py [output file]   (default: hquad_cases.txt beside this script)

Line format (blank-separated; '#' starts a comment):
  arcs A0 A1 A2 B0 B1 B2  cA (6)  cB (6)  n  s1 t1 ... sn tn
with the points as x y pairs, cA and cB the parametric forms in the order x2 y2 x1 y1 x0 y0
(as the work block holds them), and the pairs sorted by s then t.
"""
import decimal
import os
import sys
from fractions import Fraction as F

HERE = os.path.dirname(os.path.abspath(__file__))


def num(v):
    return repr(float(v))


# ---- polynomials over the rationals: coefficient lists, ascending ---------------------------------

def trim(p):
    p = list(p)
    while p and p[-1] == 0:
        p.pop()
    return p


def padd(p, q):
    n = max(len(p), len(q))
    return trim([(p[i] if i < len(p) else 0) + (q[i] if i < len(q) else 0) for i in range(n)])


def pneg(p):
    return [-c for c in p]


def pmul(p, q):
    if not p or not q:
        return []
    out = [F(0)] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        for j, b in enumerate(q):
            out[i + j] += a * b
    return trim(out)


def pdivmod(p, q):
    p, q = trim(p), trim(q)
    quot = [F(0)] * max(len(p) - len(q) + 1, 1)
    r = list(p)
    while len(trim(r)) >= len(q):
        r = trim(r)
        k = len(r) - len(q)
        c = r[-1] / q[-1]
        quot[k] = c
        for i, b in enumerate(q):
            r[i + k] -= c * b
        r = trim(r)
        if not r:
            break
    return trim(quot), trim(r)


def pderiv(p):
    return trim([i * p[i] for i in range(1, len(p))])


def pgcd(p, q):
    p, q = trim(p), trim(q)
    while q:
        _, r = pdivmod(p, q)
        p, q = q, r
    return [c / p[-1] for c in p]


def peval(p, x):
    v = F(0)
    for c in reversed(p):
        v = v * x + c
    return v


def sturm_chain(p):
    chain = [p, pderiv(p)]
    while True:
        _, r = pdivmod(chain[-2], chain[-1])
        if not r:
            return chain
        chain.append(pneg(r))


def sign_changes(chain, x):
    signs = [v for v in (peval(q, x) for q in chain) if v != 0]
    return sum(1 for a, b in zip(signs, signs[1:]) if (a < 0) != (b < 0))


def real_roots(p):
    """The real roots of p (no repeated roots kept), each exact or within 2^-100."""
    p = trim(p)
    if len(p) <= 1:
        return []
    g = pgcd(p, pderiv(p))
    if len(g) > 1:
        p, _ = pdivmod(p, g)
    chain = sturm_chain(p)
    bound = 1 + max(abs(c / p[-1]) for c in p[:-1])
    roots = []

    def isolate(lo, hi):
        count = sign_changes(chain, lo) - sign_changes(chain, hi)
        if count == 0:
            return
        if count == 1:
            roots.append(refine(lo, hi))
            return
        mid = (lo + hi) / 2
        if peval(p, mid) == 0:
            roots.append(mid)
            isolate(lo, mid - (mid - lo) / 1024)
            isolate(mid, hi)
        else:
            isolate(lo, mid)
            isolate(mid, hi)

    def refine(lo, hi):
        # One root in (lo, hi]; p(hi) may be 0.
        if peval(p, hi) == 0:
            return hi
        slo = peval(p, lo) < 0
        while hi - lo > F(1, 2 ** 100):
            mid = (lo + hi) / 2
            v = peval(p, mid)
            if v == 0:
                return mid
            if (v < 0) == slo:
                lo = mid
            else:
                hi = mid
        return (lo + hi) / 2

    isolate(-bound, bound)
    return sorted(roots)


# ---- arcs ----------------------------------------------------------------------------------------

def form(p0, p1, p2):
    """x2 y2 x1 y1 x0 y0 of the quadratic through p0 (0), p1 (1/2), p2 (1)."""
    out = []
    for k in (0, 1):
        out.append((2 * p0[k] - 4 * p1[k] + 2 * p2[k], -3 * p0[k] + 4 * p1[k] - p2[k], p0[k]))
    (x2, x1, x0), (y2, y1, y0) = out
    return [x2, y2, x1, y1, x0, y0]


def equations(ca, cb):
    """For x and y: (coefficient polynomial in s of t^0, t^1, t^2) of A(s) - B(t) = 0."""
    eqs = []
    for k in (0, 1):
        a2, a1, a0 = ca[k], ca[2 + k], ca[4 + k]
        b2, b1, b0 = cb[k], cb[2 + k], cb[4 + k]
        eqs.append((trim([a0 - b0, a1, a2]), trim([-b1]), trim([-b2])))
    return eqs


def determinant(ca, cb, k):
    A, B, C, D, E = ca[k], -cb[k], ca[2 + k], -cb[2 + k], ca[4 + k] - cb[4 + k]
    return 4 * A * B * E - A * D * D - B * C * C


def sqrt_fraction(x):
    decimal.getcontext().prec = 60
    d = decimal.Decimal(x.numerator) / decimal.Decimal(x.denominator)
    return F(d.sqrt())


def solve(ca, cb):
    (p0, p1, p2), (q0, q1, q2) = equations(ca, cb)
    # Resultant of p2 t^2 + p1 t + p0 and q2 t^2 + q1 t + q0 (p1, p2, q1, q2 constants).
    P2, P1, Q2, Q1 = [c[0] if c else F(0) for c in (p2, p1, q2, q1)]
    if P2 == 0 and Q2 == 0:
        # Both linear in t: P1 t + p0 = 0, Q1 t + q0 = 0.
        res = padd(pmul([P1], q0), pneg(pmul([Q1], p0)))
    else:
        u = padd(pmul([P2], q0), pneg(pmul([Q2], p0)))
        v = P2 * Q1 - P1 * Q2
        w = padd(pmul([P1], q0), pneg(pmul([Q1], p0)))
        res = padd(pmul(u, u), pneg(pmul([v], w)))
    assert res, "the arcs share a component"
    pairs = []
    for s in real_roots(res):
        c0, d0 = peval(p0, s), peval(q0, s)
        lin = Q2 * P1 - P2 * Q1
        if lin != 0:
            ts = [-(Q2 * c0 - P2 * d0) / lin]
        else:
            a, b, c = (P2, P1, c0) if (P2 != 0 or P1 != 0) else (Q2, Q1, d0)
            if a == 0:
                ts = [-c / b]
            else:
                disc = b * b - 4 * a * c
                assert disc > 0, "tangency"
                r = sqrt_fraction(disc)
                ts = [(-b + r) / (2 * a), (-b - r) / (2 * a)]
        for t in ts:
            if abs(P2 * t * t + P1 * t + c0) < F(1, 10 ** 20) and \
               abs(Q2 * t * t + Q1 * t + d0) < F(1, 10 ** 20):
                pairs.append((s, t))
    return pairs


def straight(p0, p1, p2):
    return p1 == ((p0[0] + p2[0]) / 2, (p0[1] + p2[1]) / 2)


def segments(a0, a2, b0, b2):
    """The count and pairs of two straight arcs as segments."""
    ux, uy = a2[0] - a0[0], a2[1] - a0[1]
    vx, vy = b2[0] - b0[0], b2[1] - b0[1]
    det = ux * vy - uy * vx
    wx, wy = b0[0] - a0[0], b0[1] - a0[1]
    if det == 0:
        if wx * uy - wy * ux != 0:
            return 0, []
        # Collinear: B's ends as parameters along A.
        uu = ux * ux + uy * uy
        t0 = (wx * ux + wy * uy) / uu
        t1 = ((b2[0] - a0[0]) * ux + (b2[1] - a0[1]) * uy) / uu
        if (t0 < 0 and t1 < 0) or (t0 > 1 and t1 > 1):
            return 0, []
        return -1, []
    s = (wx * vy - wy * vx) / det
    t = (wx * uy - wy * ux) / det
    if not (0 <= s <= 1 and 0 <= t <= 1):
        return 0, []
    return 1, [(s, t)]


def case(a, b):
    a = [tuple(F(x) for x in p) for p in a]
    b = [tuple(F(x) for x in p) for p in b]
    ca, cb = form(*a), form(*b)
    sa, sb = straight(*a), straight(*b)
    if sa and sb:
        n, pairs = segments(a[0], a[2], b[0], b[2])
    elif not sa and not sb and (determinant(ca, cb, 0) == 0 or determinant(ca, cb, 1) == 0):
        n, pairs = -1, []
    else:
        pairs = sorted(solve(ca, cb))
        n = len(pairs)
    fields = [x for p in a for x in p] + [x for p in b for x in p] + ca + cb
    line = "arcs " + " ".join(num(v) for v in fields) + " " + str(n)
    for s, t in pairs:
        line += " " + num(s) + " " + num(t)
    return line


CASES = [
    # The parabola y = x^2 and the line y = 1/4: s = t = 1/4 and 3/4.
    (((-1, 1), (0, 0), (1, 1)), ((-1, F(1, 4)), (0, F(1, 4)), (1, F(1, 4)))),
    # The same line as arc A (A straight).
    (((-1, F(1, 4)), (0, F(1, 4)), (1, F(1, 4))), ((-1, 1), (0, 0), (1, 1))),
    # A line missing the parabola, and one meeting it beyond the arc's ends.
    (((-1, 1), (0, 0), (1, 1)), ((-1, -1), (0, F(-1, 2)), (1, 0))),
    (((-1, 1), (0, 0), (1, 1)), ((-3, 4), (0, 4), (3, 4))),
    # A slanted line through the parabola.
    (((-1, 1), (0, 0), (1, 1)), ((-2, 0), (0, 1), (2, 2))),
    # Two curved arcs: parabolas opening along y and along x (four, two, two and no crossings).
    (((-2, 2), (0, -2), (2, 2)), ((2, -2), (-2, 0), (2, 2))),
    (((-2, 4), (0, 0), (2, 4)), ((4, -2), (0, 0), (4, 2))),
    (((-2, 4), (0, 0), (2, 4)), ((3, -2), (F(1, 2), 0), (3, 2))),
    (((-2, 4), (0, 0), (2, 4)), ((6, -2), (4, 0), (6, 2))),
    # A circle-like arc against a parabola, and two skew quadratics.
    (((-1, 0), (0, 1), (1, 0)), ((-2, F(1, 2)), (1, F(-1, 2)), (2, F(3, 2)))),
    (((0, 0), (1, 2), (3, 1)), ((0, 2), (2, -1), (3, 3))),
    (((-1, -1), (F(1, 2), 2), (2, 0)), ((-2, 1), (0, F(-3, 2)), (3, F(5, 2)))),
    # Degenerate equations: both arcs with x linear in their parameter.
    (((-1, 1), (0, 0), (1, 1)), ((-1, 2), (0, -1), (1, 2))),
    # Two straight arcs: crossing at their middles, at A's end, outside B; parallel apart;
    # collinear overlapping; collinear apart.
    (((-1, -1), (0, 0), (1, 1)), ((-1, 1), (0, 0), (1, -1))),
    (((0, 0), (1, 0), (2, 0)), ((2, -1), (2, 0), (2, 1))),
    (((0, 0), (1, 0), (2, 0)), ((1, 1), (1, 2), (1, 3))),
    (((0, 0), (1, 0), (2, 0)), ((0, 1), (1, 1), (2, 1))),
    (((0, 0), (1, 0), (2, 0)), ((1, 0), (2, 0), (3, 0))),
    (((0, 0), (1, 0), (2, 0)), ((3, 0), (4, 0), (5, 0))),
]


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "hquad_cases.txt")
    body = ["# Generated by gen_hquad.py; do not edit."]
    body += [case(a, b) for a, b in CASES]
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(body) + "\n")


if __name__ == "__main__":
    main()
