#!/usr/bin/env python3
"""Builds bcdf_derivatives.txt: expected automatic derivatives of B-curve defining data and
expected quadratic fits.

The automatic derivative at a defining point is read from a quadratic q(t) = a t^2 + b t + c
(per coordinate) fitted to three conditions near the point, each a value q(t) = P or a
derivative q'(t) = S:
  - inside the point list: the point and its two neighbours, read at the point;
  - at the first point of an open record: the first three points, or, when point 1 carries a
    slope S of type 1 or 3, the values at points 0 and 1 and the derivative S at point 1;
  - at the last point: the mirror image (the last three points, or the value at n-2, the
    derivative S at n-2 and the value at n-1);
  - at the first point of a periodic record: the points n-2, 0 and 1, with point n-2 taken one
    period back (at t(n-2) - t(n-1));
  - with exactly two points: the chord (P1 - P0) / (t1 - t0), second derivative zero;
  - when the neighbour's slope S has type 2, 4 or 5: the first derivative is S reflected about
    the chord d between the end and its neighbour (M = 2 (S.d) d / |d|^2 - S), the second is
    M x w / |w| with w = D x M, where D = P1 - P0 at the first point and D = P(n-2) - P(n-1)
    at the last.
Each system is solved here in exact rational arithmetic (fractions), never by the library; the
only inexact step is the division by |w| of the shaped ends (math.sqrt of the exact square).
Coordinates are multiples of 1/4 and parameters increasing multiples of 1/4.

Usage: gen_bcdf.py [output file]   (default: bcdf_derivatives.txt beside this script)

Line formats (fields separated by blanks; '#' starts a comment):
  quad mode t0 t1 t2 A(3) B(3) C(3) s  value(3) d1(3) d2(3)
       mode 0: A, B, C values at t0, t1, t2; mode 1: C the derivative at t2; mode 2: B the
       derivative at t1
  auto periodic n  (x y z t) x n  slopes  (point type sx sy sz) x slopes  index  d1(3) d2(3)
"""
import math
import os
import random
import sys
from fractions import Fraction as F

HERE = os.path.dirname(os.path.abspath(__file__))


def num(v):
    """A value as the nearest double, written so that strtod reads it back exactly."""
    return repr(float(v))


def solve3(M, r):
    """Solves the 3x3 system M x = r exactly (Gauss-Jordan with fractions); None if singular."""
    A = [list(M[i]) + [r[i]] for i in range(3)]
    for col in range(3):
        piv = next((i for i in range(col, 3) if A[i][col] != 0), None)
        if piv is None:
            return None
        A[col], A[piv] = A[piv], A[col]
        for i in range(3):
            if i != col and A[i][col] != 0:
                f = A[i][col] / A[col][col]
                A[i] = [A[i][k] - f * A[col][k] for k in range(4)]
    return [A[i][3] / A[i][i] for i in range(3)]


def quadratic(conditions, s):
    """conditions: three (kind, t, vector) with kind 'v' (value) or 'd' (derivative).
    Returns value, d1, d2 at s (exact), or None when singular."""
    rows = [[t * t, t, F(1)] if kind == 'v' else [2 * t, F(1), F(0)] for kind, t, _ in conditions]
    value, d1, d2 = [], [], []
    for k in range(3):
        x = solve3(rows, [vec[k] for _, _, vec in conditions])
        if x is None:
            return None
        a, b, c = x
        value.append((s * a + b) * s + c)
        d1.append(2 * s * a + b)
        d2.append(2 * a)
    return value, d1, d2


def sub(a, b):
    return [a[k] - b[k] for k in range(3)]


def dot(a, b):
    return sum(a[k] * b[k] for k in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def shaped(S, a, b, D):
    """An end whose neighbour has a shaped slope S: M = S reflected about the chord from a to
    b, and the unit-bent second derivative M x (D x M) / |D x M| (zero when that is null)."""
    u = sub(b, a)
    M = [2 * dot(S, u) / dot(u, u) * u[k] - S[k] for k in range(3)]
    w = cross(D, M)
    ww = dot(w, w)
    if ww == 0:
        return M, [F(0)] * 3
    l = math.sqrt(ww)
    c = cross(M, w)
    return M, [float(c[k]) / l for k in range(3)]


def automatic(P, t, periodic, slopes, i):
    """The automatic first and second derivative at point i (slopes: point -> (type, S))."""
    n = len(P)
    zero = [F(0)] * 3
    if i == 0 and periodic:
        q = quadratic([('v', t[n - 2] - t[n - 1], P[n - 2]), ('v', t[0], P[0]), ('v', t[1], P[1])], t[0])
        return (q[1], q[2]) if q else (zero, zero)
    if 0 < i < n - 1:
        q = quadratic([('v', t[i - 1], P[i - 1]), ('v', t[i], P[i]), ('v', t[i + 1], P[i + 1])], t[i])
        return (q[1], q[2]) if q else (zero, zero)
    if n == 2:
        return [(P[1][k] - P[0][k]) / (t[1] - t[0]) for k in range(3)], zero
    if i == 0:
        if 1 not in slopes:
            q = quadratic([('v', t[0], P[0]), ('v', t[1], P[1]), ('v', t[2], P[2])], t[0])
        else:
            typ, S = slopes[1]
            if typ in (2, 4, 5):
                return shaped(S, P[0], P[1], sub(P[1], P[0]))
            q = quadratic([('v', t[0], P[0]), ('v', t[1], P[1]), ('d', t[1], S)], t[0])
        return (q[1], q[2]) if q else (zero, zero)
    if n - 2 not in slopes:
        q = quadratic([('v', t[n - 3], P[n - 3]), ('v', t[n - 2], P[n - 2]), ('v', t[n - 1], P[n - 1])],
                      t[n - 1])
    else:
        typ, S = slopes[n - 2]
        if typ in (2, 4, 5):
            return shaped(S, P[n - 2], P[n - 1], sub(P[n - 2], P[n - 1]))
        q = quadratic([('v', t[n - 2], P[n - 2]), ('d', t[n - 2], S), ('v', t[n - 1], P[n - 1])], t[n - 1])
    return (q[1], q[2]) if q else (zero, zero)


def quarter(rng, lo, hi):
    return F(rng.randint(4 * lo, 4 * hi), 4)


def vec(rng, lo=-8, hi=8):
    return [quarter(rng, lo, hi) for _ in range(3)]


def params(rng, n):
    t = [quarter(rng, -2, 2)]
    for _ in range(n - 1):
        t.append(t[-1] + F(rng.randint(1, 12), 4))
    return t


def auto_line(P, t, periodic, slopes, i):
    d1, d2 = automatic(P, t, periodic, slopes, i)
    fields = ['auto', str(periodic), str(len(P))]
    for p, ti in zip(P, t):
        fields += [num(x) for x in p] + [num(ti)]
    fields.append(str(len(slopes)))
    for point in sorted(slopes):
        typ, S = slopes[point]
        fields += [str(point), str(typ)] + [num(x) for x in S]
    fields.append(str(i))
    fields += [num(x) for x in d1] + [num(x) for x in d2]
    return ' '.join(fields)


def quad_line(mode, t, A, B, C, s):
    kinds = {0: 'vvv', 1: 'vvd', 2: 'vdv'}[mode]
    q = quadratic([(kinds[0], t[0], A), (kinds[1], t[1], B), (kinds[2], t[2], C)], s)
    fields = ['quad', str(mode)] + [num(x) for x in t] + [num(x) for x in A + B + C] + [num(s)]
    fields += [num(x) for part in q for x in part]
    return ' '.join(fields)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, 'bcdf_derivatives.txt')
    rng = random.Random(35)
    lines = ['# Generated by gen_bcdf.py; do not edit.']
    for mode in (0, 1, 2):
        for _ in range(6):
            t = params(rng, 3)
            if mode == 1:
                t[2] = t[1]
            lines.append(quad_line(mode, t, vec(rng), vec(rng), vec(rng), quarter(rng, -3, 3)))
    # Interior, start, end and periodic rules without slopes.
    for n in (3, 4, 6):
        for periodic in (0, 1):
            for _ in range(3):
                P = [vec(rng) for _ in range(n)]
                if periodic:
                    P[-1] = list(P[0])
                t = params(rng, n)
                for i in range(n):
                    lines.append(auto_line(P, t, periodic, {}, i))
    # Two points: the chord at both ends.
    for _ in range(3):
        P = [vec(rng), vec(rng)]
        t = params(rng, 2)
        lines.append(auto_line(P, t, 0, {}, 0))
        lines.append(auto_line(P, t, 0, {}, 1))
    # A slope at the neighbour of an end, of every type.
    for typ in (0, 1, 2, 3, 4, 5):
        for _ in range(2):
            n = rng.choice((3, 5))
            P = [vec(rng) for _ in range(n)]
            t = params(rng, n)
            slopes = {1: (typ, vec(rng, -4, 4)), n - 2: (typ, vec(rng, -4, 4))}
            lines.append(auto_line(P, t, 0, slopes, 0))
            lines.append(auto_line(P, t, 0, slopes, n - 1))
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
