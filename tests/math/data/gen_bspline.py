#!/usr/bin/env python3
"""Builds bspline_basis.txt: exact B-spline basis values and derivatives for the basis routines
(mbasiseval, which returns the p + 1 functions of degree p that are non-zero on a span, and
h0916, which returns one function of order k and its derivatives).

Every knot and parameter is a multiple of 1/16 (exact as a double). The basis functions are
built as exact polynomials on each knot span by the Cox-de Boor recursion in rational
arithmetic (fractions), never from the library; a value at t is the polynomial of the span that
the routine's contract names, evaluated exactly and written rounded to the nearest double:
  - mbasiseval: the span is the last one whose start is at or below t, kept between p and
    m - p - 1 (m = n + 2p, the last knot's index), so the last knot belongs to the last span;
  - h0916: the span of the order-1 indicators, [knots[i], knots[i + 1]) holding t, or the last
    non-empty span when t is the last knot.
Derivatives are those of the span's polynomial.

Usage: gen_bspline.py [output file]   (default: bspline_basis.txt beside this script)

Line formats (fields separated by blanks; '#' starts a comment):
  mbasis p n knots(n + 2p + 1) t first values(p + 1)
  single N knots(N) j k t r values(r + 1)          (h0916: N(j, k) and derivatives 0..r)
"""
import os
import sys
from fractions import Fraction as F

HERE = os.path.dirname(os.path.abspath(__file__))


def num(v):
    """A value as the nearest double, written so that strtod reads it back exactly."""
    return repr(float(v))


def poly_mul_linear(poly, a, b):
    """poly * (a + b t) for a polynomial given by ascending coefficients."""
    out = [F(0)] * (len(poly) + 1)
    for i, c in enumerate(poly):
        out[i] += c * a
        out[i + 1] += c * b
    return out


def poly_add(p, q):
    n = max(len(p), len(q))
    return [(p[i] if i < len(p) else F(0)) + (q[i] if i < len(q) else F(0)) for i in range(n)]


def poly_eval(poly, t):
    v = F(0)
    for c in reversed(poly):
        v = v * t + c
    return v


def poly_derivative(poly):
    return [c * i for i, c in enumerate(poly)][1:] or [F(0)]


def basis_on_span(knots, j, order, span):
    """N(j, order) restricted to [knots[span], knots[span + 1]] as an exact polynomial."""
    if order == 1:
        return [F(1)] if j == span else [F(0)]
    out = [F(0)]
    dl = knots[j + order - 1] - knots[j]
    if dl != 0:
        # (t - knots[j]) / dl * N(j, order - 1)
        out = poly_add(out, poly_mul_linear(basis_on_span(knots, j, order - 1, span),
                                            -knots[j] / dl, 1 / dl))
    dr = knots[j + order] - knots[j + 1]
    if dr != 0:
        # (knots[j + order] - t) / dr * N(j + 1, order - 1)
        out = poly_add(out, poly_mul_linear(basis_on_span(knots, j + 1, order - 1, span),
                                            knots[j + order] / dr, -1 / dr))
    return out


def mbasis_rows():
    rows = []
    cases = [
        # (p, knots, parameters)
        (1, [0, 0, 1, 1], [F(1, 4), F(0), F(1), F(1, 2)]),
        (3, [0, 0, 0, 0, F(1, 4), F(1, 2), F(3, 4), 1, 1, 1, 1],
         [F(0), F(1, 16), F(1, 4), F(5, 16), F(1, 2), F(11, 16), F(15, 16), F(1)]),
        (3, [0, 0, 0, 0, F(1, 2), F(1, 2), 1, 1, 1, 1],
         [F(3, 8), F(1, 2), F(9, 16), F(1)]),
        (2, [0, 0, 0, F(1, 4), F(1, 4), F(3, 4), 1, 1, 1],
         [F(1, 8), F(1, 4), F(1, 2), F(13, 16), F(1)]),
        (3, [F(i) for i in range(-3, 9)],
         [F(0), F(1, 2), F(3), F(37, 16), F(5)]),
        (0, [0, F(1, 4), F(1, 2), 1], [F(0), F(1, 4), F(7, 16), F(1)]),
        (5, [0] * 6 + [F(1, 8), F(3, 8), F(1, 2), F(1, 2), F(13, 16)] + [1] * 6,
         [F(1, 16), F(3, 16), F(1, 2), F(5, 8), F(15, 16), F(1)]),
    ]
    for p, knots, params in cases:
        knots = [F(k) for k in knots]
        m = len(knots) - 1
        n = m - 2 * p
        for t in params:
            j = max(i for i in range(m) if knots[i] <= t) if t >= knots[0] else 0
            span = max(p, min(m - p - 1, j))
            first = span - p
            values = [poly_eval(basis_on_span(knots, first + i, p + 1, span), t)
                      for i in range(p + 1)]
            rows.append("mbasis %d %d %s %s %d %s" % (
                p, n, " ".join(num(k) for k in knots), num(t), first,
                " ".join(num(v) for v in values)))
    return rows


def single_rows():
    rows = []
    cases = [
        # (knots, order, parameters, highest derivative)
        ([0, 0, 0, 0, F(1, 4), F(1, 2), F(3, 4), 1, 1, 1, 1], 4,
         [F(0), F(3, 16), F(1, 4), F(9, 16), F(1)], 3),
        ([0, 0, 0, F(1, 2), F(1, 2), 1, 1, 1], 3, [F(1, 4), F(1, 2), F(3, 4), F(1)], 2),
        ([F(i, 4) for i in range(9)], 4, [F(3, 8), F(5, 8), F(1), F(17, 16)], 4),
        ([0, 0, F(1, 4), F(5, 8), 1, 1], 2, [F(1, 8), F(1, 4), F(1, 2), F(1)], 1),
        ([0, 0, 0, 0, 0, 0, F(1, 2), 1, 1, 1, 1, 1, 1], 6, [F(1, 16), F(1, 2), F(7, 8), F(1)], 5),
    ]
    for knots, k, params, rmax in cases:
        knots = [F(x) for x in knots]
        N = len(knots)
        nonempty = [i for i in range(N - 1) if knots[i] < knots[i + 1]]
        for t in params:
            if t == knots[-1]:
                span = nonempty[-1]
            else:
                holding = [i for i in nonempty if knots[i] <= t < knots[i + 1]]
                if not holding:
                    continue
                span = holding[0]
            for j in range(0, N - k):
                poly = basis_on_span(knots, j, k, span)
                values = []
                for _ in range(rmax + 1):
                    values.append(poly_eval(poly, t))
                    poly = poly_derivative(poly)
                rows.append("single %d %s %d %d %s %d %s" % (
                    N, " ".join(num(x) for x in knots), j, k, num(t), rmax,
                    " ".join(num(v) for v in values)))
    return rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "bspline_basis.txt")
    lines = ["# Generated by gen_bspline.py: exact B-spline basis values (see its docstring)."]
    lines += mbasis_rows()
    lines += single_rows()
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
