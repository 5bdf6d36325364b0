#!/usr/bin/env python3
"""Builds the golden ASCII machine data files of a new machine data file created from the
built-in defaults (inch and millimetre) and saved without any edit.

The values come from ../defaults_reference.txt (the user documentation of the defaults) and from
the tables below (character field widths, what opening a new file and filing add). Nothing here
runs or reads the program: the generator models the data as the documentation describes them,
applies what creating and filing a file do (metric values, the MDFA name in C(6), blank codes
made invalid, the listing column layout, the version and date stamps), keeps the entries that
differ from the defaults and writes them as ASCII record lines.

Usage: gen_golden.py [output directory]   (default: the directory of this script)
What creating and upgrading make consistent (the rules of the editors' derivations) is modelled
below too (consistent).

Writes golden_inch.mdfa and golden_mm.mdfa, created under those names, and
golden_inch_loaded.mdfa and golden_mm_loaded.mdfa: the same files loaded again (or converted in
batch) and saved unchanged under the same names; and full_converted.mdfa, the batch conversion
of full_input.mdfa (made by bench/gen_full_mdfa.py: every array set) into full_converted.mdfa;
old_1108.mdfa, a metric file as release 11.0.8 wrote it, and old_1108_converted.mdfa, its batch
conversion (the upgrade of that version modelled below);
golden_inch_to_mm.mdfa, golden_inch.mdfa loaded, switched to millimetres and saved;
golden_history.mdfa and golden_history_2.mdfa, a new inch file saved with the revision history
kept, then loaded and saved again (the login, date and time of a history line are placeholders
that the test masks). The filing date C(112) is written as "DD MON YY"; the test masks it.
"""
import decimal
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "..", "defaults_reference.txt")

NI, NR, NM, NL, NC = 8107, 1309, 98, 967, 1109
VERSION_NUMBER = 1603
VERSION_TEXT = "16.0.3"
DATE_PLACEHOLDER = "DD MON YY"

# Character entry widths: (first, last, width).
C_WIDTHS = [
    (1, 3, 132), (4, 4, 10), (5, 5, 6), (6, 6, 50), (7, 7, 132), (8, 8, 3), (9, 83, 12),
    (84, 84, 1), (85, 85, 7), (86, 86, 5), (87, 89, 1), (90, 94, 12), (95, 104, 24),
    (105, 110, 12), (111, 111, 3), (112, 112, 9), (113, 187, 5), (188, 316, 12),
    (317, 341, 5), (342, 417, 12), (418, 418, 24), (419, 420, 4), (421, 422, 24),
    (423, 423, 1), (424, 424, 25), (425, 484, 66), (485, 488, 24), (489, 490, 6),
    (491, 492, 66), (493, 493, 25), (494, 1093, 24), (1094, 1094, 240), (1095, 1105, 80),
    (1106, 1106, 1), (1107, 1108, 80), (1109, 1109, 95),
]


def c_width(n):
    for a, b, w in C_WIDTHS:
        if a <= n <= b:
            return w
    raise ValueError(n)


def expand(spec):
    """'12..15' -> [12..15], '7' -> [7]."""
    if ".." in spec:
        a, b = spec.split("..")
        return list(range(int(a), int(b) + 1))
    return [int(spec)]


class Data:
    def __init__(self):
        self.I = [0] * (NI + 1)
        self.R = [0.0] * (NR + 1)
        self.M = [0.0] * (NM + 1)
        self.L = [False] * (NL + 1)
        self.C = [""] + [" " * c_width(n) for n in range(1, NC + 1)]
        self.H = []
        self.setc(489, VERSION_TEXT)  # the version text is set at the start of every pass

    def copy(self):
        d = Data()
        d.I, d.R, d.M, d.L, d.C = self.I[:], self.R[:], self.M[:], self.L[:], self.C[:]
        d.H = self.H[:]
        return d

    def setc(self, n, text):
        w = c_width(n)
        self.C[n] = (text + " " * w)[:w]


def parse_value(text):
    text = text.strip()
    m = re.match(r"^(-?[\d.]+)/([\d.]+)", text)
    if m:
        return float(m.group(1)) / float(m.group(2))
    return float(text)


def load_defaults():
    """The built-in defaults, from the reference text."""
    d = Data()
    lines = open(REFERENCE, encoding="ascii").read().splitlines()
    section = None
    formats, type_rows, mm_rows = [], [], []
    mm_integers = None
    code_texts = groups_line = None
    for line in lines:
        if line.startswith("#"):
            section = line
            continue
        if line.startswith("Major word validity slots") or line.startswith("Integer entries"):
            body = line.split(":", 1)[1]
            for m in re.finditer(r"I\((\d+(?:\.\.\d+)?)\) (-?\d+)", body):
                for n in expand(m.group(1)):
                    d.I[n] = int(m.group(2))
        elif line.startswith("Real entries"):
            body = line.split(":", 1)[1]
            for m in re.finditer(r"R\((\d+(?:\.\.\d+)?)\) (-?[\d./]+)", body):
                for n in expand(m.group(1)):
                    d.R[n] = parse_value(m.group(2))
        elif line.startswith("Dimensional entries"):
            body = line.split(":", 1)[1]
            for m in re.finditer(r"M\((\d+(?:\.\.\d+)?)\) (-?[\d./]+\d)", body):
                for n in expand(m.group(1)):
                    d.M[n] = parse_value(m.group(2))
        elif line.startswith("Logical entries that start true"):
            body = line.split(":", 1)[1]
            for m in re.finditer(r"L\((\d+(?:\.\.\d+)?)\)", body):
                for n in expand(m.group(1)):
                    d.L[n] = True
        elif line.startswith("Character entries"):
            body = line.split(":", 1)[1]
            for m in re.finditer(r'C\((\d+(?:\.\.\d+)?)\) "([^"]*)"', body):
                for n in expand(m.group(1)):
                    d.setc(n, m.group(2))
        elif line.startswith("Default code texts"):
            code_texts = line.split(":", 1)[1]
        elif line.startswith("Entries 5, 6 and 20"):
            groups_line = line
        elif line.startswith("and these integers"):
            mm_integers = line
        elif line.startswith("|") and section is not None:
            cells = [c.strip() for c in line.strip("|").split("|")]
            if section.startswith("# Word-address formats"):
                formats.append(cells)
            elif section.startswith("# Output codes: type"):
                type_rows.append(cells)
            elif section.startswith("# Millimetre values"):
                mm_rows.append(cells)

    # Word-address formats: every format has address length 1, blank trailing characters,
    # trailing characters not required and listing start column 0.
    assert len(formats) == 75
    for cells in formats:
        k = int(cells[0])
        d.setc(8 + k, "" if cells[1] == "blank" else cells[1].strip('"'))
        d.I[138 + k] = int(cells[2])
        d.I[213 + k] = int(cells[3])
        d.I[288 + k] = int(cells[4])
        d.I[363 + k] = int(cells[5])
        d.L[11 + k] = cells[6] == "yes"
        d.I[878 + k] = int(cells[7])
        d.I[1213 + k] = int(cells[8])
        d.I[513 + k] = 1
        d.I[438 + k] = 0
    d.I[8014] = 46

    # Output codes: every entry G, group 1, not modal, blank, not valid; then by range.
    for n in range(1, 601):
        d.I[4673 + n], d.I[2173 + n], d.I[2773 + n], d.I[3473 + n] = 1, 1, 1, 0
    for cells in type_rows:
        ctype = 1 if cells[1] == "G" else 2
        # 1 not modal; modal is stored as 0, the value the derived-code routine writes.
        modality = 1 if cells[2] == "not modal" else 0
        group = int(cells[3])
        for spec in cells[0].split(","):
            for n in expand(spec.strip()):
                d.I[4673 + n], d.I[2773 + n], d.I[2173 + n] = ctype, modality, group
    for piece in code_texts.strip().rstrip(".").split("; "):
        texts = re.findall(r'"([^"]*)"', piece)
        bare = re.sub(r'"[^"]*"', "", piece)
        nums = []
        for m in re.finditer(r"(\d+)(?: to (\d+))?", bare):
            a = int(m.group(1))
            b = int(m.group(2)) if m.group(2) else a
            nums.extend(range(a, b + 1))
        assert len(nums) % len(texts) == 0, piece
        valid = 0 if "not valid" in piece else 1
        for i, n in enumerate(nums):
            d.setc(493 + n, texts[i % len(texts)])
            d.I[3473 + n] = valid
    for n in re.findall(r"\d+", groups_line.split(" are valid with a blank text")[0]):
        d.I[3473 + int(n)] = 1
    assert "Groups 1, 2, 3, 8, 10 and 11 are valid" in groups_line
    for g in range(1, 101):
        d.I[3373 + g] = 1 if g in (1, 2, 3, 8, 10, 11) else 0
    for n in range(1, 601):
        d.I[4073 + n] = len(d.C[493 + n].rstrip(" "))
        d.I[5273 + n] = 0
    for g in range(1, 101):
        d.I[7904 + g] = 0
    d.I[2146] = 239

    # Output sequence: 675 items, listing columns 1, default order.
    d.I[7901] = 675
    for n in range(5874, 6549):
        d.I[n] = 1
    vldmap(d)

    metric = {"M": [], "I": []}
    for cells in mm_rows:
        value = parse_value(cells[2])
        for m in re.finditer(r"M\((\d+(?:\.\.\d+)?)\)", cells[0]):
            for n in expand(m.group(1)):
                metric["M"].append((n, value))
    metric["I"] = parse_metric_integers(mm_integers)
    return d, metric


def parse_metric_integers(line):
    """'I(10), I(12) and I(14) 4 to 5; ... (I(214..227), I(229)) 4 to 3, ...' -> [(n, v)]."""
    out = []
    body = line.split(":", 1)[1]
    for clause in re.split(r"; |, of ", body.strip().rstrip(".")):
        m = re.search(r"(-?\d+) to (-?\d+)$", clause)
        assert m, clause
        new = int(m.group(2))
        head = clause[: m.start()]
        if "(" in head and "I(" in head and re.search(r"\(I\(", head):
            head = head[head.index("(I(") :]
        for e in re.finditer(r"I\((\d+(?:\.\.\d+)?)\)", head):
            for n in expand(e.group(1)):
                out.append((n, new))
    return out


# ----------------------------------------------------------------------------------------
# Output sequence and listing column layout


def item_valid(d, j):
    if j <= 75:
        return d.I[878 + j] == 1
    n = j - 75
    return d.I[3373 + d.I[2173 + n]] == 1 and d.I[3473 + n] == 1


def colsor(d):
    N = d.I[7901]
    for i in range(1, N + 1):
        for j in range(1, N + 1):
            if d.I[6548 + j] == i:
                d.I[7223 + i] = j
                if item_valid(d, j):
                    break


def vldmap(d):
    N = d.I[7901]
    frank = [0] * 76
    counter = 1
    for v in range(1, 37):
        for f in range(1, 76):
            if d.I[1213 + f] == v:
                frank[f] = counter
                counter += 1

    def rank(j):
        if j <= 75:
            return frank[j]
        ctype = d.I[4673 + j - 75]
        return frank[32] if ctype == 1 else frank[31] if ctype == 2 else 0

    p = 1
    placed = set()
    for r in range(1, 76):
        if r == frank[32]:
            for j in range(N, 0, -1):
                if rank(j) == r and j > 75 and d.I[2173 + j] != 1:
                    d.I[6548 + j] = p
                    p += 1
                    placed.add(j)
        for j in range(N, 0, -1):
            if rank(j) == r and j not in placed:
                d.I[6548 + j] = p
                p += 1
    colsor(d)


def nonblank_count(text):
    return len(text.replace(" ", "").replace("\0", ""))


def filset(d, k, c, widest):
    if d.I[878 + k] != 1:
        return widest
    if d.I[1048] == 5:
        src = d.C[416] if d.C[416].strip() else d.C[417]
        t = nonblank_count(src[:5])
    else:
        t = nonblank_count(d.C[112 + k][:5])
    width = d.I[513 + k] + d.I[138 + k] + d.I[1687] + t
    if d.I[363 + k] != 2:
        width += 1
    if d.L[11 + k]:
        width += 1
    d.I[438 + k] = c
    return max(widest, width)


def put(line, c, w, text, m):
    if c <= 132:
        end = min(c + w - 1, 132)
        cell = (text[:m] + " " * (end - c + 1))[: end - c + 1]
        line = line[: c - 1] + cell + line[end:]
    return line


def hedset(d, k, c, w, line):
    if w >= 1:
        if d.I[513 + k] < 1:
            d.I[513 + k] = 1
        m = min(w, d.I[513 + k])
        line = put(line, c, w, d.C[8 + k], m)
        c += w
        w = 0
    return c, w, line


def fhdset(d, n, c, w, line):
    if w >= 1:
        ctype = d.I[4673 + n]
        if ctype == 1:
            line = put(line, c, w, d.C[8 + 32], min(w, d.I[545]))
        elif ctype == 2:
            line = put(line, c, w, d.C[8 + 31], min(w, d.I[544]))
        c += w
        w = 0
    return c, w, line


def mxaddr(d):
    def raise_to(f, text):
        d.I[513 + f] = max(d.I[513 + f], nonblank_count(text))

    if d.I[1300] == 1:
        for i, f in enumerate((1, 2, 3, 4, 5, 6, 17, 25), start=1):
            raise_to(f, d.C[266 + i])
            raise_to(f, d.C[274 + i])
    for j in range(1, 4):
        if d.I[1133 + j] == 1:
            raise_to(10, d.C[310 + j])
            raise_to(11, d.C[307 + j])
            raise_to(12, d.C[313 + j])
            raise_to(13, d.C[341 + j])
            raise_to(14, d.C[344 + j])
    if d.I[812] == 1:
        raise_to(19, d.C[92])
        raise_to(19, d.C[94])
        raise_to(22, d.C[93])
        if d.I[1166] == 2:
            raise_to(22, d.C[266])
    for code, own, alt in ((3576, 105, 263), (3577, 106, 264), (3578, 107, 265)):
        if d.I[code] == 1:
            raise_to(24, d.C[own])
            if d.I[1166] == 2:
                raise_to(24, d.C[alt])
    if d.L[684] and d.I[830] == 1:
        raise_to(24, d.C[400])
    if d.I[1060] == 1 or d.I[1063] == 1:
        raise_to(25, d.C[109])
        raise_to(25, d.C[110])
    if d.I[765] == 1:
        for s in range(1, 26):
            f = d.I[1361 + s]
            if 1 <= f <= 75:
                raise_to(f, d.C[282 + s])
    if d.I[935] == 1:
        d.I[570] = 1
        if d.L[569]:
            d.I[570] = d.I[1643]
        if d.L[593] and d.I[1644] > d.I[570]:
            d.I[570] = d.I[1644]


def colset(d):
    I = d.I
    I[601] = 6
    I[602] = I[603] = I[604] = I[139]
    I[605] = I[606] = I[607] = I[155]
    I[608] = I[10]
    I[609] = 5 if d.L[411] else I[699]
    I[612] = I[613] = I[614] = I[214]
    I[615] = I[616] = I[617] = I[230]
    I[618] = I[11]
    I[592] = I[593] = I[594] = I[139] + 2
    I[595] = I[596] = I[597] = I[155] + 2
    I[598] = I[10] + 1
    I[599] = I[609] + 1
    I[610] = 4
    I[611] = 0
    I[619] = 0
    I[620] = 2
    I[591] = 7
    I[600] = 5
    mxaddr(d)
    assert I[1] != 0, "the lathe exchange is not modelled"
    line = " " * 132
    c = 1
    if I[788] == 1:
        line = "/" + line[1:]
        c = 2

    def extra(fmt, digits):
        w = digits + I[513 + fmt] + nonblank_count(d.C[112 + fmt])
        return w + 1 if d.L[11 + fmt] else w

    N = I[7901]
    p = 1
    while p <= N:
        j = I[7223 + p]
        p += 1
        if not item_valid(d, j):
            continue
        if j <= 75:
            k = j
            w = 0
            if 33 <= k <= 41:
                I[986] = 0
                continue
            w = filset(d, k, c, w)
            if k == 19 and I[897] == 1:
                I[457] = c
                if I[734] == 1 or I[735] == 1:
                    w = max(w, extra(19, I[1077]))
                if I[740] == 1:
                    w = max(w, extra(19, I[979]))
                if I[742] == 1:
                    w = max(w, extra(19, I[1029]))
            elif k == 24 and I[902] == 1:
                I[462] = c
                for code, digits in ((103, I[10]), (104, I[12]), (105, I[14])):
                    if I[3473 + code] == 1:
                        w = max(w, extra(24, digits))
                d.C[32] = d.C[105][:12]
            elif k == 30 and I[908] == 1:
                I[468] = c
                if I[1026] in (1, 3):
                    w = max(w, extra(30, I[1022]))
                if I[1026] in (2, 3):
                    w = max(w, extra(30, I[1024]))
                if I[1026] == 4:
                    w = max(w, extra(30, I[1163]))
            elif k == 25 and I[903] == 1:
                I[463] = c
                if I[1057] == 1:
                    w = max(w, extra(25, I[699]))
                if I[1060] == 1:
                    w = max(w, extra(25, I[700]))
                if I[1063] == 1:
                    w = max(w, extra(25, I[701]))
                d.C[33] = d.C[110][:12]
            c, w, line = hedset(d, k, c, w, line)
            I[986] = 0
        else:
            n = j - 75
            I[5948 + n] = c
            w = I[4073 + n] + I[1687]
            ctype = I[4673 + n]
            group = I[2173 + n]
            while p <= N:
                j2 = I[7223 + p]
                if j2 <= 75:
                    break
                n2 = j2 - 75
                if not item_valid(d, j2):
                    p += 1
                    continue
                same = I[2173 + n2] == group or (
                    I[4673 + n2] == ctype
                    and ((ctype == 1 and I[137] == 1) or (ctype == 2 and I[7900] == 1)))
                if not same:
                    break
                I[5948 + n2] = c
                w = max(w, I[4073 + n2] + I[1687])
                p += 1
            c, w, line = fhdset(d, n, c, w, line)
            I[986] = 0
    d.C[7] = line


# ----------------------------------------------------------------------------------------
# Record lines


def xrealc(value, dec):
    """Real to text with dec decimals: rounding half up, no leading zero below 1."""
    neg = value < 0
    a = abs(value) + 0.5 * 10.0 ** (-dec)
    k = 0
    while True:
        k += 1
        u = a - 0.1 * a + 0.1
        a = 0.1 * a
        if not u >= 1:
            break
    out = "-" if neg else ""
    a = 10 * a
    m = k + dec - 1
    if value == 0:
        out += "0"
    while m > 0:
        if m == dec:
            out += "."
        a = 10 * a
        digit = int(a)
        a = a - digit
        out += str(digit)
        m -= 1
    return out


def real_text(value):
    """Ten decimals, trailing zeros cut to one, where that text reads back to the same bits;
    any other value is written with the shortest decimal text of its bits."""
    if value == 0:
        return "-0.0" if math.copysign(1.0, value) < 0 else "0.0"
    text = xrealc(value, 10)
    if text.endswith("0"):
        text = text.rstrip("0") + "0"
    if parse_real(text) == value:
        return text
    exact = format(decimal.Decimal(repr(value)), "f")
    if "." not in exact:
        exact += ".0"
    sign = "-" if exact.startswith("-") else ""
    exact = exact.lstrip("-")
    if exact.startswith("0."):
        exact = exact[1:]
    return sign + exact


def record_line(letter, entry, value):
    line = "%s%d,%s" % (letter, entry, value)
    head = len("%s%d," % (letter, entry))
    body = line[head:]
    kept = body.rstrip(" ")
    if not kept:
        kept = " "
    line = line[:head] + kept
    line += " " * ((-len(line)) % 4)
    return line


def records(work, image):
    inch = work.L[756]
    header = "$$ZARV REL = %s, DATA UNITS = %s" % (
        work.C[490].rstrip(" "), "inches" if inch else "millimeters")
    lines = [record_line("C", 0, header)]
    for n in range(1, NI + 1):
        if work.I[n] != image.I[n]:
            lines.append(record_line("I", n, str(work.I[n])))
    for n in range(1, NR + 1):
        if work.R[n] != image.R[n]:
            lines.append(record_line("R", n, real_text(work.R[n])))
    for n in range(1, NC + 1):
        if work.C[n] != image.C[n] or n == 111:
            lines.append(record_line("C", n, work.C[n]))
    for n in range(1, NL + 1):
        if work.L[n] != image.L[n]:
            lines.append(record_line("L", n, "T" if work.L[n] else "F"))
    for n in range(1, NM + 1):
        if work.M[n] != image.M[n]:
            lines.append(record_line("M", n, real_text(work.M[n])))
    for n, h in enumerate(work.H[:999], start=1):
        if h[:1] <= " ":
            break
        lines.append(record_line("H", n, h))
    return lines


def opened(work, name):
    """What opening a file does after the units are settled: the MDFA name into C(6), blank
    output codes made invalid."""
    work.C[6] = (work.C[6][:25] + (name + " " * 25)[:25])[:50]
    for n in range(1, 601):
        if work.I[4073 + n] == 0:
            work.I[3473 + n] = 0


# ----------------------------------------------------------------------------------------
# What the editors derive, made consistent in a new file (once its units are settled) and in
# a file of an older version (once it is upgraded): every rule, in the program's order.

CODE_FIELDS = (3473, 4673, 2773, 2173, 4073, 5948)  # validity, type, modality, group, length, column


def copy_code(work, frm, to):
    """An output code copied onto another, as the program's code copy does."""
    I = work.I
    if I[3473 + frm] == 1:
        g = I[2173 + frm]
        if 1 <= g <= 100:
            c = I[7904 + g]
            if 1 <= c <= 600 and work.C[493 + frm] != work.C[493 + c]:
                I[7904 + g] = 0
    work.setc(493 + to, work.C[493 + frm])
    for base in CODE_FIELDS:
        I[base + to] = I[base + frm]


def format_largest(work, k):
    return (10.0 ** work.I[138 + k] - 1.0) / 10.0 ** work.I[213 + k]


def consistent_commands(work):
    """COOLNT, FLUSH, SPINDL, SEQNO, MACALL, USERCM: each derived entry under the condition in which
    its editor's screen is reached."""
    I, R, L = work.I, work.R, work.L
    wire = I[1] == 3
    # the refusals: COOLNT and SPINDL not valid on a wire EDM, FLUSH elsewhere
    if wire:
        if I[806] == 1:
            I[806] = 2
        if I[807] == 1:
            I[807] = 2
    elif I[760] == 1:
        I[760] = 2
    spindl = I[807] == 1
    # group 12 from the word that serves the machine
    I[3373 + 12] = 1 if I[760 if wire else 806] == 1 else 0
    # group 7 from SPINDL and its speed modes
    valid = lambda n: I[3473 + n] == 1
    if wire or not spindl:
        I[3373 + 7] = 0
    else:
        rpm = I[1057] != 2 and valid(114)
        css = valid(115) or valid(411)
        I[3373 + 7] = 1 if rpm or (I[1060] != 2 and css) or (I[1063] != 2 and css) else 0
    # register 25 from SPINDL and RPM (FLUSH on a wire EDM)
    if wire:
        if I[760] == 1:
            I[878 + 25] = 1
    else:
        I[878 + 25] = 1 if spindl and I[1057] == 1 else 2
    # LOCK AND ORIENT: the orient angle format from ORIENT
    if spindl:
        I[878 + 56] = 1 if I[1062] == 1 else 2
    # CONSTANT SURFACE SPEED (SFM or SMM valid): the SFM inhibit and cancel selectors
    if spindl and (I[1060] == 1 or I[1063] == 1):
        I[1064] = 1 if valid(263) else 3
        I[1065] = 1 if valid(264) else 3
    # DIRECTION: group 11; tape controlled, the block of the direction code and the ON code
    if spindl:
        I[3373 + 11] = 1 if L[475] and not L[476] else 0
    if spindl and not L[476]:
        if not L[441] and not L[758]:
            L[442] = True
    if spindl and not L[476] and L[475]:
        for frm, value in ((123, 896), (124, 897)):
            if R[899] == R[value]:
                work.setc(493 + 122, work.C[493 + frm])
                for base in CODE_FIELDS:
                    I[base + 122] = I[base + frm]
                break
    # RANGE CHANGE DATA (RANGE valid): the range count, group 15, the combined codes
    if spindl and I[1061] == 1:
        if (L[590] or L[682]) and I[707] > 6:
            I[707] = 6
        I[3373 + 15] = 1 if L[477] else 0
        for r in range(1, 11):
            v = 1 if L[554] and r <= I[707] else 0
            I[3473 + 133 + r] = I[3473 + 143 + r] = v
    # a production centre's working spindle set: the lathe mode's (the mill mode's with codes of
    # its own)
    if spindl and I[1300] != 0 and not L[693]:
        mill = I[1302] == 2
        for r in range(1, 7):
            R[1138 + r] = R[(964 if mill else 952) + r]
            R[1148 + r] = R[(970 if mill else 958) + r]
            R[1159 + r] = float(I[(1322 if mill else 1316) + r])
    # SEQNO: format 46 in use, the numbers held to it
    I[878 + 46] = 1 if I[795] == 1 else 2
    if I[795] == 1:
        largest = format_largest(work, 46)
        if R[1204] == 0.0 or R[1204] > largest:
            R[1204] = largest
        R[1210] = min(R[1210], largest)
        R[1211] = min(R[1211], R[1204])
    # MACALL: MACST, MACND and the call formats
    I[872] = I[873] = I[871]
    for f in ((47, 48, 49) if I[871] == 1 else (47, 48, 49, 50, 60)):
        I[878 + f] = 1 if I[871] == 1 else 2
    # USERCM (valid): an unused word holds no data; the user formats of the buffers in use
    if I[765] == 1:
        for n in range(1, 26):
            if I[1336 + n] == 0:
                work.setc(282 + n, "")
                work.setc(316 + n, "")
                for base in (976, 1001, 1026, 1051):
                    R[base + n] = 0.0
                I[1361 + n] = 66
        for f in range(66, 76):
            I[878 + f] = 2
        for n in range(1, 26):
            if I[1336 + n] > 0 and 66 <= I[1361 + n] <= 75:
                I[878 + I[1361 + n]] = 1


def consistent_tools(work):
    """CYCLE, THREAD, SLOWDN, TURRET, LOAD, ADJUST, TMARK, SET, the merging lathe, as far as the
    files modelled here reach them (a mill): the tool change and adjust groups 17, 18 and 20 follow
    LOAD (I(851), its tool change codes I(1161) and its ADJUST I(717)) and TURRET (I(809), its
    indexing codes L(556), L(681) and its ADJUST I(643)), the index direction group 16 TURRET and
    L(468). The other rules leave such a file as it is; the asserts hold them to that."""
    I, L = work.I, work.L
    assert I[1] == 1 and I[830] != 1 and I[812] != 1 and I[839] != 1 and I[1166] == 0
    assert all(I[n] == I[129] for n in range(1429, 1466)) or I[129] < 0
    load = I[851] == 1
    turret = I[809] == 1
    assert not load and not turret  # the ADJUST, register 26 and turret screens' rules then rest
    change = I[1161]
    I[3373 + 17] = 1 if (load and change % 2 != 0) or (turret and L[556]) else 0
    I[3373 + 18] = 1 if (load and change > 1) or (turret and L[681]) else 0
    I[3373 + 20] = 1 if (load and I[717] == 1) or (turret and I[643] == 1) else 0
    I[3373 + 16] = 1 if turret and L[468] else 0
def code_valid(work, n):
    return work.I[3473 + n] == 1


def consistent_kind_motion(work):
    """The machine kind and its motion: machine tool type, axes, motion control, punch set-up,
    listing commentary."""
    I, L = work.I, work.L
    centre = I[1300] == 1 and not L[693]
    if centre:
        for i in range(1, 7):
            lathe, mill = I[1302 + i], I[1309 + i]
            I[878 + i] = 1 if lathe == 1 or mill == 1 else mill
            work.C[8 + i] = work.C[274 + i]
        I[1396] = I[1032]
    if I[1300] == 1 and I[1301] == 2:
        I[1426] = 1
    if I[1] == 0:
        L[390] = False
    if any(code_valid(work, n) for n in (5, 6, 10, 12)):
        I[1049] = 1
    elif I[1049] == 1:
        I[1049] = 0
    I[3373 + 10] = max(I[3473 + 120], I[3473 + 121])
    I[1137] = 1 if L[595] or L[596] else 2
    if I[1] == 0 or I[1709] != 0:
        I[7] = 3
    if I[1709] == 0 and I[7] in (1, 2, 3):
        for n in {1: (100, 101), 2: (102, 100), 3: (102, 101)}[I[7]]:
            I[3473 + n] = 0
    planes = any(code_valid(work, n) for n in (100, 101, 102))
    I[1402] = 1 if planes and L[470] and I[1] != 0 else 0
    I[3373 + 4] = max(I[1402], I[1401])
    I[3373 + 19] = 1 if code_valid(work, 430) else 0
    I[755] = 2 if I[1635] < 2 else 1
    assert I[1] != 2, "the punch set-up is not modelled"
    I[1647] = I[1424]


def filed(work, defaults):
    """Filing: listing layout, stamps, then the records that differ from the defaults."""
    colset(work)
    work.I[8005] = VERSION_NUMBER
    work.C[490] = work.C[489]  # the version text of the pass, unless a file replaced it
    work.setc(112, DATE_PLACEHOLDER)
    return records(work, defaults)


LOGIN_PLACEHOLDER = "<login>  "        # 9 characters: the login name, masked by the test
WHEN_PLACEHOLDER = " DDMONYY HH:MM "     # 15 characters: the filing date and time, masked


def add_history(work, comment):
    """The revision history line that filing adds when the history is kept."""
    if work.H and work.H[-1][:3].isdigit():
        number = int(work.H[-1][:3]) + 1
        if number > 999:
            number = 1
    else:
        number = 1
    stem = work.C[6][25:50].split(".")[0][:10]
    line = "%03d " % number + LOGIN_PLACEHOLDER + WHEN_PLACEHOLDER + work.C[489][:6]
    line += (stem + " " * 11)[:11] + (comment + " " * 24)[:24] + " "
    assert len(line) == 70
    if len(work.H) == 999:
        work.H = work.H[1:]
    work.H.append(line)


def consistent_cutcom(work):
    """CUTCOM: not valid, functional group 6 not valid and group 4 too unless a plane code of
    circular interpolation keeps it (I(1402)). What a valid CUTCOM's control types imply is not
    modelled: no file here has CUTCOM valid with one of them (1 to 6)."""
    I = work.I
    if I[783] != 1:
        I[3373 + 6] = 0
        if I[1402] != 1:
            I[3373 + 4] = 0
    else:
        assert not 1 <= I[958] <= 6, "CUTCOM's control types are not modelled"


def consistent(work):
    """What making a new file (or an upgraded one) consistent does, once its units are settled and
    its codes without text made not valid: every derivation that the editors make where their
    sources change, as the editor documentation gives them."""
    consistent_commands(work)
    consistent_tools(work)
    consistent_kind_motion(work)
    consistent_cutcom(work)


def settled_suppressions(work):
    """A new file holds what its first load gives it: every zero and sign suppression of a format
    left unset (-1) becomes 0, as loading a file of the current version settles them."""
    for k in range(0, 75):
        if work.I[289 + k] == -1:
            work.I[289 + k] = 0
        if work.I[364 + k] == -1:
            work.I[364 + k] = 0


def new_file(defaults, metric, name, millimetres, comment=None):
    """A file created from the defaults, saved at once; returns its lines and data."""
    work = defaults.copy()
    if millimetres:
        work.L[756] = False
        work.L[415] = work.L[416] = True
        for n, v in metric["M"]:
            work.M[n] = v
        for n, v in metric["I"]:
            work.I[n] = v
    opened(work, name)
    settled_suppressions(work)
    consistent(work)
    if comment is not None:
        add_history(work, comment)
    return filed(work, defaults), work


def parse_int(value):
    v = 0
    for ch in value:
        if ch.isdigit():
            v = v * 10 + int(ch)
    return -v if "-" in value else v


def parse_real(value):
    """The nearest double of a decimal text (a sign before or a '-' after the digits)."""
    text = value.strip(" ")
    negative = text.startswith("-") or text.endswith("-")
    text = text.strip("+-")
    v = float(text if not text.startswith(".") else "0" + text)
    return -v if negative else v


def loaded(defaults, text):
    """An ASCII file applied to the defaults, record by record, as loading does (a file of
    the current version: C(111) and the header are ignored)."""
    work = defaults.copy()
    work.H = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line.strip():
            continue
        letter = line[0]
        if letter in "CH":
            while line.endswith(",") and i < len(lines):
                line += lines[i]
                i += 1
        entry_text, _, value = line[1:].partition(",")
        entry = int(entry_text)
        if letter == "I":
            work.I[entry] = parse_int(value)
        elif letter == "R":
            work.R[entry] = parse_real(value)
        elif letter == "M":
            work.M[entry] = parse_real(value)
        elif letter == "L":
            head = value[:2]
            if "F" in head.upper():
                work.L[entry] = False
            elif "T" in head.upper():
                work.L[entry] = True
        elif letter == "C":
            if entry not in (0, 111):
                work.setc(entry, value)
        elif letter == "H":
            work.H.append((value + " " * 70)[:70])
        else:
            raise ValueError(line)
    return work


def upgraded(work, v):
    """The upgrade of a loaded file of data version v, for 1108 <= v < 1603 (the steps for
    older versions are not modelled here)."""
    assert 1108 <= v < VERSION_NUMBER
    I, L = work.I, work.L
    for k in range(0, 75):
        fill_zero, fill_sign = (3, 2) if 1052 <= v < 1110 else (0, 0)
        if I[289 + k] == -1:
            I[289 + k] = fill_zero
        if I[364 + k] == -1:
            I[364 + k] = fill_sign
    if v < 1110:
        I[1193] = 1 if I[3906] == 1 or I[3740] == 1 else 2
        I[1194] = 1 if I[3907] == 1 or I[3741] == 1 else 2
        I[3393] = 1 if I[643] == 1 or I[717] == 1 else 0
    if v < 1111:
        if v >= 1040:
            I[8011] = 1
        if v >= 1108 and not L[756]:
            work.M[55] = 0.019
    if v < 1200:
        if I[1076] > 5:
            I[8012] = I[1076]
            I[1076] = 1
        else:
            I[8012] = 1
        if I[1166] == 0:
            I[3908] = I[3742] = I[3909] = I[3743] = 0
        if not 1 <= I[1292] <= 8:
            I[1292] = 2
        if not 1 <= I[1293] <= 8:
            I[1293] = 2
        L[8] = work.R[9] <= 360 and work.R[10] >= 0
        L[9] = work.R[11] <= 360 and work.R[12] >= 0
        if L[438]:
            if I[1050] == 1:
                L[103] = L[104] = True
            elif I[1050] == 2:
                L[103] = L[104] = False
        I[8013] = 3 if L[582] else 1
    if v < 1300:
        L[777] = True
        if I[137] <= 0:
            I[137] = 1
        if I[7900] <= 0:
            I[7900] = 1
    if v >= 1108 and not L[756]:
        for n in range(1, NM + 1):
            work.M[n] = work.M[n] * (1.0 / 25.4)
    I[8005] = v
    digits = str(v)
    text = digits[:-2] + "." + digits[-2] + ("" if digits[-1] == "0" else "." + digits[-1])
    work.setc(490, text)


def converted_old(defaults, text, name):
    """An ASCII file of an older version converted in batch (the units stay as loaded), made
    consistent with what the editors derive. A metric value that the upgrade only took to inches
    comes back as the file held it."""
    work = loaded(defaults, text)
    held = list(work.M)
    upgraded(work, work.I[8005])
    if not work.L[756]:
        for n in range(1, NM + 1):
            mm = work.M[n] * 25.4
            work.M[n] = held[n] if mm == held[n] * (1.0 / 25.4) * 25.4 else mm
    opened(work, name)
    consistent(work)
    return filed(work, defaults)


# A metric file of release 11.0.8, as that release wrote it: its own version stamps, a few
# metric values, M(55) at its old metric value.
OLD_1108 = [
    "C0,$$ZARV REL = 11.0.8, DATA UNITS = millimeters",
    "I8005,1108",
    "R5,2.50",
    "C6," + " " * 25 + "old_1108.mdfa",
    "C111,***",
    "C112,01 JAN 99",
    "C490,11.0.8",
    "L756,F",
    "M1,100.0",
    "M3,1.0",
    "M55,.0190",
]


def reloaded(defaults, saved, name, comment=None, to_metric=False):
    """The saved file loaded again (or converted in batch) and saved under name, unchanged.
    Loading a current-version file upgrades it: every -1 among the zero and sign suppressions
    of the formats becomes 0; metric dimensional values go to inches and back, and come back as
    the file holds them; the version text is formed again from the data version."""
    work = saved.copy()
    work.setc(111, "***")
    for k in range(0, 75):
        if work.I[289 + k] == -1:
            work.I[289 + k] = 0
        if work.I[364 + k] == -1:
            work.I[364 + k] = 0
    work.setc(490, VERSION_TEXT)
    if to_metric:
        # The units question answered with millimetres for an inch file.
        work.L[756] = False
        for n in range(1, NM + 1):
            work.M[n] = work.M[n] * 25.4
    opened(work, name)
    if comment is not None:
        add_history(work, comment)
    return filed(work, defaults), work


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else HERE
    defaults, metric = load_defaults()
    for stem, mm in (("golden_inch", False), ("golden_mm", True)):
        name = stem + ".mdfa"
        lines, saved = new_file(defaults, metric, name, mm)
        write(os.path.join(outdir, name), lines)
        lines, _ = reloaded(defaults, saved, name)
        write(os.path.join(outdir, stem + "_loaded.mdfa"), lines)
    # The inch file loaded, switched to millimetres and saved.
    _, saved = new_file(defaults, metric, "golden_inch.mdfa", False)
    lines, _ = reloaded(defaults, saved, "golden_inch.mdfa", to_metric=True)
    write(os.path.join(outdir, "golden_inch_to_mm.mdfa"), lines)
    # A metric file of release 11.0.8 converted in batch.
    write(os.path.join(outdir, "old_1108.mdfa"), [record_line(l[0], int(l[1:].split(",")[0]), l.split(",", 1)[1])
                                                   for l in OLD_1108])
    lines = converted_old(defaults, open(os.path.join(outdir, "old_1108.mdfa")).read(),
                          "old_1108_converted.mdfa")
    write(os.path.join(outdir, "old_1108_converted.mdfa"), lines)
    # With the revision history kept: a new inch file saved with a comment longer than 24
    # characters, then loaded and saved again with a second comment.
    lines, saved = new_file(defaults, metric, "golden_history.mdfa", False,
                            "FIRST REVISION OF THE GOLDEN FILE")
    write(os.path.join(outdir, "golden_history.mdfa"), lines)
    lines, _ = reloaded(defaults, saved, "golden_history.mdfa", "SECOND")
    write(os.path.join(outdir, "golden_history_2.mdfa"), lines)
    # The full file (every array set) converted in batch under the name full_converted.
    full = loaded(defaults, open(os.path.join(HERE, "full_input.mdfa"), encoding="ascii").read())
    assert full.I[8005] == VERSION_NUMBER
    lines, _ = reloaded(defaults, full, "full_converted.mdfa")
    write(os.path.join(outdir, "full_converted.mdfa"), lines)


def write(path, lines):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main()
