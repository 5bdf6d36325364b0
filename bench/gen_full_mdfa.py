#!/usr/bin/env python3
"""Writes a full ASCII machine data file (.mdfa) to standard output, for the batch conversion
benchmark: every entry of every array is set, to values that stay in their valid ranges.

- I(1..8107): small integers; the families keep their meaning: 75 word-address formats with
  sensible digits, decimals, suppressions, address lengths and keys; 600 output codes with
  G/M texts, their lengths, types, modality and groups 1..20 (every group valid); the output
  sequence is a full permutation of the 675 items (the default order reversed); the data
  version is the current 1603; a mill in inches.
- R(1..1309) and M(1..98): distinct values that ten decimals hold exactly.
- L(1..967): every logical true (inches stays true).
- C(1..1109): every field filled to its full width with printable characters; the long fields
  (initial code lines, user texts, the 240-character field) are written over two lines joined
  by the continuation rule (a line ending with a comma goes on in the next line).
- H(1..999): the whole revision history.
"""
import sys

NI, NR, NM, NL, NC, NH = 8107, 1309, 98, 967, 1109, 999

C_WIDTHS = [
    (1, 3, 132), (4, 4, 10), (5, 5, 6), (6, 6, 50), (7, 7, 132), (8, 8, 3), (9, 83, 12),
    (84, 84, 1), (85, 85, 7), (86, 86, 5), (87, 89, 1), (90, 94, 12), (95, 104, 24),
    (105, 110, 12), (111, 111, 3), (112, 112, 9), (113, 187, 5), (188, 316, 12),
    (317, 341, 5), (342, 417, 12), (418, 418, 24), (419, 420, 4), (421, 422, 24),
    (423, 423, 1), (424, 424, 25), (425, 484, 66), (485, 488, 24), (489, 490, 6),
    (491, 492, 66), (493, 493, 25), (494, 1093, 24), (1094, 1094, 240), (1095, 1105, 80),
    (1106, 1106, 1), (1107, 1108, 80), (1109, 1109, 95),
]
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def c_width(n):
    for a, b, w in C_WIDTHS:
        if a <= n <= b:
            return w
    raise ValueError(n)


def integers():
    i = [0] * (NI + 1)
    for n in range(1, NI + 1):
        i[n] = n % 7 + 2
    i[1] = 1          # mill
    i[1300] = 0       # not a production centre
    for n in range(752, 878):
        i[n] = n % 3 + 1  # major word validity 1..3
    for k in range(1, 76):
        digits = k % 10 + 1
        i[138 + k] = digits
        i[213 + k] = min(k % 4, digits)
        i[288 + k] = k % 4
        i[363 + k] = k % 3
        i[438 + k] = k
        i[513 + k] = k % 3 + 1
        i[878 + k] = 1 if k % 2 else 2
        i[1213 + k] = k % 36 + 1
    for n in range(1, 601):
        ctype = 1 if n % 2 else 2
        i[2173 + n] = n % 20 + 1          # functional group
        i[2773 + n] = n % 2 + 1           # modality
        i[3473 + n] = 1 if n % 3 else 0   # validity
        i[4073 + n] = 4                   # text length of "G123" / "M123"
        i[4673 + n] = ctype
        i[5273 + n] = 0
        i[5948 + n] = n % 130 + 1
    for g in range(1, 101):
        i[3373 + g] = 1
        i[7904 + g] = 0
    i[7901] = 675
    for j in range(1, 676):
        i[6548 + j] = 676 - j
    for p in range(1, 676):
        i[7223 + p] = 676 - p
    i[1752] = 8
    i[8005] = 1603
    i[8014] = 46
    return i


def c_text(n, w):
    if 494 <= n <= 1093:
        code = n - 493
        return ("G" if code % 2 else "M") + "%03d" % code
    seed = "%s%d-" % (LETTERS[n % 26], n)
    return (seed * (w // len(seed) + 1))[:w]


def real(n, scale):
    return "%.4f" % (n * scale + 0.5)


def pad4(line):
    if isinstance(line, tuple):
        return line[0]
    return line + " " * ((-len(line)) % 4)


def main():
    out = []
    out.append("C0,$$ZARV REL = 16.0.3, DATA UNITS = inches")
    ints = integers()
    for n in range(1, NI + 1):
        out.append("I%d,%d" % (n, ints[n]))
    for n in range(1, NR + 1):
        out.append("R%d,%s" % (n, real(n, 0.125)))
    for n in range(1, NC + 1):
        w = c_width(n)
        text = c_text(n, w)
        if w >= 66:
            # Two lines joined by the continuation rule: the first ends with the comma.
            half = w // 2
            # The first line is not padded: its last character must stay the comma.
            out.append(("C%d,%s," % (n, text[: half - 1]), False))
            out.append(text[half:])
        else:
            out.append("C%d,%s" % (n, text))
    for n in range(1, NL + 1):
        out.append("L%d,T" % n)
    for n in range(1, NM + 1):
        out.append("M%d,%s" % (n, real(n, 0.25)))
    for n in range(1, NH + 1):
        line = "%03d ZARVBENCH 14DEC26 12:00 16.0.3 bench     revision %-15d" % (n % 1000, n)
        out.append("H%d,%s" % (n, line[:70]))
    sys.stdout.write("".join(pad4(line) + "\n" for line in out))


if __name__ == "__main__":
    main()
