#!/usr/bin/env python3
"""Builds new_files.txt: what a new machine data file of every kind holds once it is created (the
machine tool type chosen, its own set-up editor left with the answers it shows) and saved, and
what a file of release 11.0.9 holds once it is loaded (upgraded) and saved: every record but the
filing stamps and the listing layout, each with the reason the documentation gives for it.

The rule of both: such a file holds what entering and leaving every editor with the answers it
shows derives, no more and no less. So the model is the built-in defaults (../defaults_reference.txt,
read by gen_golden.load_defaults), what opening a file does, what the machine tool type editor and
the set-up editor it runs do with the answers of each kind, the upgrade of a file of release 11.0.9,
and then, for each editor whose screens a confirm walk passes, what the editor's documentation
derives at such a confirm on that kind. Nothing here runs or reads the program. Where this program
keeps a value other than the documentation's on purpose, the record is marked "kept" and names
why; kept values that leave no record (an entry at its default) are listed as comments.

Usage: gen_new_files.py [output directory]   (default: the directory of this script)
Writes new_files.txt and old_1109.mdfa, the file of release 11.0.9 (a new inch mill as that release
saved it) that the last list upgrades.

Not in the lists: the header C(0); the filing stamps C(6) (the file name), C(111), C(112) (the date),
I(8005) and C(490) (the version); the listing layout that filing derives from the formats and the
output order (C(7), I(439..513), I(591..620), I(5949..6548)) and the output order list itself
(I(7224..7898)), which filing completes at every save.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_golden  # noqa: E402  (the defaults, the metric values, the record texts)

NI, NR, NM, NL = gen_golden.NI, gen_golden.NR, gen_golden.NM, gen_golden.NL


class Work:
    """The working data of one file, with the reason each entry was last set for."""

    def __init__(self, data):
        self.d = data
        self.why = {}

    def set(self, letter, n, value, why):
        arr = {"I": self.d.I, "R": self.d.R, "M": self.d.M, "L": self.d.L}.get(letter)
        if letter == "C":
            self.d.setc(n, value)
        else:
            arr[n] = value
        self.why[(letter, n)] = why

    def I(self, n):  # noqa: E743
        return self.d.I[n]


def skipped(letter, n):
    if letter == "C" and n in (0, 6, 7, 111, 112, 490):
        return True
    if letter == "I":
        return (n == 8005 or 439 <= n <= 513 or 591 <= n <= 620 or 5949 <= n <= 6548
                or 7224 <= n <= 7898)
    return False


def value_text(letter, n, v):
    if letter == "I":
        return str(v)
    if letter in "RM":
        return gen_golden.real_text(v)
    if letter == "L":
        return "T" if v else "F"
    return v.rstrip(" ")


def records(w, defaults):
    """The records of the saved file (every entry that differs from the defaults) with their
    reasons."""
    out = []
    d = w.d
    for letter, arr, dflt, top in (("I", d.I, defaults.I, NI), ("R", d.R, defaults.R, NR),
                                   ("C", d.C, defaults.C, gen_golden.NC), ("L", d.L, defaults.L, NL),
                                   ("M", d.M, defaults.M, NM)):
        for n in range(1, top + 1):
            if arr[n] != dflt[n] and not skipped(letter, n):
                why = w.why.get((letter, n))
                assert why, "no reason for %s%d" % (letter, n)
                out.append(("%s%d,%s" % (letter, n, value_text(letter, n, arr[n])), why))
    return out


# ---- opening a file ---------------------------------------------------------------------------

def metric_values(w, metric):
    why = "millimetre data: the metric value of a new file (built-in defaults, intmet_)"
    w.set("L", 756, False, "millimetre data: the units question answered METRIC")
    w.set("L", 415, True, why)
    w.set("L", 416, True, why)
    for n, v in metric["M"]:
        w.set("M", n, v, why)
    for n, v in metric["I"]:
        w.set("I", n, v, why)


def codes_without_text(w):
    for n in range(1, 601):
        if w.I(4073 + n) == 0 and w.I(3473 + n) != 0:
            w.set("I", 3473 + n, 0, "opening: output code %d has no text and is not valid" % n)


def settled_suppressions(w):
    for k in range(1, 76):
        for base, what in ((288, "zero"), (363, "sign")):
            if w.I(base + k) == -1:
                w.set("I", base + k, 0, "kept: a new file holds what its first load gives it, the %s "
                      "suppression of format %d that the defaults leave unset settled as 0" % (what, k))


# ---- the machine tool type and its set-up editors ---------------------------------------------

MTT = "MACHINE TOOL TYPE"


def addresses(w, letters, why):
    for k, a in enumerate(letters, start=1):
        w.set("C", 8 + k, a, why)


def six_axes(w, why):
    """The axes of a machine of six: 1 to 6 valid, 7 to 9 not valid."""
    for i in range(879, 885):
        w.set("I", i, 1, why + ": axes 1 to 6 valid")
    for i in range(885, 888):
        w.set("I", i, 2, why + ": axes 7 to 9 not valid")


def lathe(w, merging=0):
    """MACHINE TOOL TYPE item 1 (or 2 with the merging control type), the type changed."""
    why = MTT + ": a lathe"
    six_axes(w, why)
    w.set("I", 1300, 0, why)
    w.set("I", 1, 0, why)
    w.set("I", 1709, 0, why)
    w.set("I", 881, 2, why + ": no third coordinate")
    w.set("I", 884, 2, why + ": no third circle centre")
    for i in range(1109, 1115):
        w.set("I", i, 2, why + ": cutter compensation minor word not valid")
    addresses(w, ["Z", "X", "", "K", "I", "", "W", "U", ""], why + ": the axis addresses")
    w.set("I", 1032, 2, why + ": two axes of simultaneous motion")
    w.set("I", 1426, 1, why)
    if merging:
        w.set("I", 1166, merging, MTT + ": a merging lathe of control type %d" % merging)
        w.set("I", 853, 1, MTT + ": a merging lathe: OP valid")
        merging_control(w, merging)


def merging_control(w, t):
    """FOUR AXIS MERGING LATHE CONTROL, type t chosen, its screens left as they show."""
    why = "merging lathe control"
    if t == 1:
        # ARE AXIS SYNCHRONIZATION CODES VALID? shows NO (I(930) 2): confirmed
        w.set("L", 591, False, why + ": axis synchronization codes NO")
        for i in (1192, 1195, 1196, 1197):
            w.set("I", i, 2, why + ": axis synchronization codes NO")
    else:
        w.set("I", 930, 2, why)
    if t == 3:
        for dep, ind in ((263, 105), (264, 106), (265, 107), (266, 93)):
            w.set("C", dep, w.d.C[ind].rstrip(" "), why + ", type 3: the dependent head's feed rate and "
                  "thread lead characters are the independent head's")
    # leaving: OP/ON and OP/OFF valid while one of their codes is
    w.set("I", 1193, 1 if w.I(3473 + 433) == 1 or w.I(3473 + 267) == 1 else 2,
          why + " left: OP/ON not valid, neither of its codes 433 and 267 is")
    w.set("I", 1194, 1 if w.I(3473 + 434) == 1 or w.I(3473 + 268) == 1 else 2,
          why + " left: OP/OFF not valid, neither of its codes 434 and 268 is")


def punch(w):
    why = MTT + ": a punch"
    six_axes(w, why)
    w.set("I", 1300, 0, why)
    w.set("I", 1709, 0, why)
    w.set("I", 1, 2, why)
    w.set("I", 881, 2, why + ": no Z coordinate")
    w.set("I", 884, 2, why + ": no K coordinate")
    addresses(w, ["X", "Y", "", "I", "J", "", "", "", ""], why + ": the axis addresses")
    # the punch cycles screen left as it shows: the nibbling type's copy
    w.set("I", 1647, w.I(1424), "punch cycles: the copy of the nibbling type")


def edm(w, axes):
    why = MTT + ": a wire EDM"
    six_axes(w, why)
    w.set("I", 1709, axes, "wire EDM set-up: %s" % ("TWO AXIS" if axes == 1 else "FOUR AXIS"))
    w.set("I", 1300, 0, why)
    w.set("I", 1, 3, why)
    w.set("I", 1032, 7, why)
    if axes == 1:
        w.set("C", 29, "Q", why + ", two axes: the secondary axis Q")
        w.set("C", 30, "R", why + ", two axes: the secondary axis R")
        w.set("I", 899, 1, why + ", two axes: the secondary axis Q valid")
        w.set("I", 900, 1, why + ", two axes: the secondary axis R valid")
    w.set("I", 881, 2, why + ": no Z coordinate")
    w.set("I", 884, 2, why + ": no K coordinate")
    if axes == 2:
        if w.d.L[730]:
            w.set("I", 892, 1, "wire EDM set-up, four axes: the wire height distance parameter "
                  "(format 14) valid while it is output")
        w.set("I", 899, 1, why + ", four axes: the secondary axis valid")
        w.set("I", 900, 1, why + ", four axes: the secondary axis valid")
        addresses(w, ["X", "Y", "", "I", "J", ""], why + ", four axes: the axis addresses")
        w.set("C", 17, "", why + ", four axes: no W address")
        qr = w.I(1710) == 3
        w.set("C", 29, "Q" if qr else "U", why + ", four axes: the secondary axis address")
        w.set("C", 30, "R" if qr else "V", why + ", four axes: the secondary axis address")
    else:
        addresses(w, ["X", "Y", "", "I", "J", "", "Q", "R", ""], why + ": the axis addresses")
    for k in (21, 22):
        for base in (138, 213, 288, 363):
            w.set("I", base + k, w.I(base + 1), why + ": format %d takes format 1's digits, decimals "
                  "and suppressions" % k)
        w.set("L", 11 + k, w.d.L[12], why + ": format %d takes format 1's decimal point output" % k)


def centre(w):
    why = "production centre parameters left as they show"
    if w.I(1301) == 2:
        w.set("I", 1426, 1, why + ": a polar mill coordinate system")
    w.set("I", 1, 1, why + ": a mill")
    w.set("I", 1709, 0, why)
    if w.I(1300) == 0:
        if w.I(1301) in (1, 3):
            w.set("I", 1311, 1, why)
            w.set("I", 1314, 1, why)
        elif w.I(1301) == 2:
            w.set("I", 1311, 2, why)
            w.set("I", 1315, 2, why)
        for i, a in enumerate(["Z", "X", "", "K", "I", "", "", "S"]):
            w.set("C", 267 + i, a, why + ": the lathe side's addresses")
        for i, a in enumerate(["X", "Y", "Z", "I", "J", "K", "", "S"]):
            w.set("C", 275 + i, a, why + ": the mill side's addresses")
    w.set("I", 1300, 1, why + ": a production centre")


# ---- the upgrade of a file of release 11.0.9 --------------------------------------------------

def upgraded_1109(w):
    v = 1109
    why = "upgrade of a file of release 11.0.9"
    for k in range(1, 76):
        if w.I(288 + k) == -1:
            w.set("I", 288 + k, 3, why + ": format %d's unset zero suppression becomes 3" % k)
        if w.I(363 + k) == -1:
            w.set("I", 363 + k, 2, why + ": format %d's unset sign suppression becomes 2" % k)
    w.set("I", 1193, 1 if w.I(3906) == 1 or w.I(3740) == 1 else 2,
          why + ": OP/ON valid while code 433 or 267 is")
    w.set("I", 1194, 1 if w.I(3907) == 1 or w.I(3741) == 1 else 2,
          why + ": OP/OFF valid while code 434 or 268 is")
    w.set("I", 3393, 1 if w.I(643) == 1 or w.I(717) == 1 else 0,
          why + ": group 20 (tool adjust G) valid while TURRET's or LOAD's ADJUST is (TURRET's is by "
          "default)")
    assert v >= 1040
    w.set("I", 8011, 1, why + ": contours divided")
    if w.I(1076) > 5:
        w.set("I", 8012, w.I(1076), why)
        w.set("I", 1076, 1, why)
    else:
        w.set("I", 8012, 1, why)
    if w.I(1166) == 0:
        for n in (3908, 3742, 3909, 3743):
            w.set("I", n, 0, why)
    w.set("L", 8, w.d.R[9] <= 360 and w.d.R[10] >= 0, why)
    w.set("L", 9, w.d.R[11] <= 360 and w.d.R[12] >= 0, why)
    w.set("I", 8013, 3 if w.d.L[582] else 1, why)
    w.set("L", 777, True, why + ": TURRET's alignment block")


# ---- what the editors derive when they are left with the answers they show ------------------

TMARK_TURRET_DIRECTION = 775  # L: TMARK's alignment block on a lathe outputs the turret direction M code


def confirms(w):
    """Every editor entered and left with the answers it shows, as its documentation derives."""
    I = w.I
    kind_edm = I(1) == 3
    lathe_like = I(1) == 0
    # LISTING COMMENTARY DATA: a lathe has no third coordinate
    if lathe_like:
        w.set("L", 390, False, "LISTING COMMENTARY DATA on a lathe: no Z coordinate")
    # MOTION G CODES, fine motion: I(1049) 1 while a fine motion code is valid, else 0
    fine = any(I(3473 + n) == 1 for n in (10, 12, 5, 6))
    w.set("I", 1049, 1 if fine else 0, "MOTION G CODES, fine motion left: no fine motion code (5, 6, 10, 12) "
          "is valid")
    # CIRCULAR INTERPOLATION: the planes, the plane code in use, group 4
    if lathe_like:
        w.set("I", 7, 3, "CIRCULAR INTERPOLATION on a lathe: the ZX plane")
    elif I(1709) != 0:
        w.set("I", 7, 3, "CIRCULAR INTERPOLATION on a wire EDM: the XY plane")
    if I(1709) == 0 and I(7) in (1, 2, 3):
        for n in {1: (100, 101), 2: (102, 100), 3: (102, 101)}[I(7)]:
            w.set("I", 3473 + n, 0, "CIRCULAR INTERPOLATION: plane code %d of a plane not in use" % n)
    if lathe_like:
        w.set("I", 1402, 0, "CIRCULAR INTERPOLATION on a lathe: no plane code")
    elif w.d.L[470] and any(I(3473 + n) == 1 for n in (100, 101, 102)):
        w.set("I", 1402, 1, "CIRCULAR INTERPOLATION: a plane code is valid")
    w.set("I", 3377, max(I(1402), I(1401)), "CIRCULAR INTERPOLATION left: group 4 (plane select G) "
          "as the plane code in use")
    # POSTPROCESSOR COMMANDS: COOLNT and SPINDL refuse a wire EDM
    if kind_edm:
        w.set("I", 806, 2, "COOLNT refused on a wire EDM")
        w.set("I", 807, 2, "SPINDL refused on a wire EDM")
        w.set("I", 3380, 0, "SPINDL refused on a wire EDM: group 7 (spindle mode G) not valid")
    else:
        if I(806) == 1:
            w.set("I", 3385, 1, "COOLNT valid: group 12 (coolant M) valid")
        if I(807) == 1:
            mode = ((I(1057) != 2 and I(3473 + 114) == 1) or (I(1060) != 2 and I(3473 + 115) == 1)
                    or (I(1063) != 2 and I(3473 + 115) == 1))
            w.set("I", 3380, 1 if mode else 0, "SPINDL left: group 7 (spindle mode G) valid, RPM and "
                  "its code 114 valid")
    # TURRET and LOAD (not valid in every kind here): TURRET answered not valid leaves groups 16
    # and 20 not valid, LOAD answered not valid groups 17, 18 and 20 (a wire EDM's LOAD/WIRE not
    # valid derives nothing); this takes back the group 20 that an upgrade made valid
    assert I(809) != 1 and I(851) != 1, "TURRET and LOAD are not valid in a new or an old file"
    for g, word in ((16, "TURRET"), (20, "TURRET"), (17, "LOAD"), (18, "LOAD")):
        if word == "LOAD" and kind_edm:
            continue
        w.set("I", 3373 + g, 0, "%s not valid: group %d not valid" % (word, g))
    # SEQNO (valid by default): the maximum sequence number is the largest number of format 46
    if I(795) == 1:
        largest = (10.0 ** I(138 + 46) - 1.0) / 10.0 ** I(213 + 46)
        if w.d.R[1204] == 0.0 or w.d.R[1204] > largest:
            w.set("R", 1204, largest, "SEQNO: the maximum sequence number, 0 (not set), becomes the "
                  "largest number of format 46")
    # TMARK on a lathe: the turret direction M code of its alignment block (format 28)
    if lathe_like and I(781) == 1 and w.d.L[TMARK_TURRET_DIRECTION]:
        why = "TMARK on a lathe: format 28 is the turret direction M code"
        w.set("C", 36, "M", why)
        for base in (138, 213, 288, 363):
            w.set("I", base + 28, I(base + 31), why)
        w.set("L", 11 + 28, w.d.L[11 + 31], why)
        w.set("C", 215, w.d.C[218].rstrip(" "), why + ", the dependent head's address")
        w.set("I", 906, 1, why + ", valid")
    # a production centre: the mill mode's axes of simultaneous motion; the spindle set of the
    # working mode
    if I(1300) == 1:
        w.set("I", 1396, I(1032), "kept: LINEAR INTERPOLATION on a production centre: the mill mode's "
              "axes of simultaneous motion take I(1032)")
        for i in range(6):
            w.set("R", 1149 + i, 1.0, "SPINDL on a production centre: the minimum RPM of range %d of the "
                  "working spindle set" % (i + 1))
            w.set("R", 1160 + i, 41.0 + i, "SPINDL on a production centre: the range code of range %d of "
                  "the working spindle set" % (i + 1))


# ---- the kinds ----------------------------------------------------------------------------------

KINDS = [
    # name, units, what the machine tool type editor is answered
    ("mill_inch", "inch", None),
    ("mill_mm", "mm", None),
    ("lathe_inch", "inch", lambda w: lathe(w)),
    ("lathe_mm", "mm", lambda w: lathe(w)),
    ("merge1_inch", "inch", lambda w: lathe(w, 1)),
    ("merge2_inch", "inch", lambda w: lathe(w, 2)),
    ("merge3_inch", "inch", lambda w: lathe(w, 3)),
    ("punch_inch", "inch", punch),
    ("edm2_inch", "inch", lambda w: edm(w, 1)),
    ("edm4_inch", "inch", lambda w: edm(w, 2)),
    ("centre_inch", "inch", centre),
]

KEPT_WITHOUT_RECORD = [
    "I792 (no record, 3: its built-in default): kept: MOTION CONTROL's question ARE DECELERATION "
    "SPANS REQUIRED? shows NO and, confirmed, would store 2; a new file keeps the default",
]


def made(defaults, metric, units, machine, upgrade=False):
    w = Work(defaults.copy())
    if upgrade:
        upgraded_1109(w)
    if units == "mm":
        metric_values(w, metric)
    codes_without_text(w)
    if not upgrade:
        settled_suppressions(w)
    if machine:
        machine(w)
    confirms(w)
    return w


# A new inch mill as release 11.0.9 saved it: nothing but its stamps differs from the defaults.
OLD_1109 = [
    "C0,$$ZARV REL = 11.0.9, DATA UNITS = inches",
    "I8005,1109",
    "C6," + " " * 25 + "old_1109.mdfa",
    "C111,***",
    "C112,01 JAN 99",
    "C490,11.0.9",
]


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else HERE
    out = os.path.join(outdir, "new_files.txt")
    with open(os.path.join(outdir, "old_1109.mdfa"), "w", encoding="ascii", newline="\n") as f:
        f.write("".join(gen_golden.record_line(l[0], int(l[1:].split(",")[0]), l.split(",", 1)[1]) + "\n"
                        for l in OLD_1109))
    defaults, metric = gen_golden.load_defaults()
    lines = [
        "# New machine data files of every kind, and a file of release 11.0.9 loaded and saved: the",
        "# records each holds (filing stamps and listing layout aside), each with its reason. Made by",
        "# gen_new_files.py from the editors' documentation; read by test_golden.cpp. A reason that",
        "# begins with \"kept:\" names where this program keeps another value than the documentation's.",
    ]
    for line in KEPT_WITHOUT_RECORD:
        lines.append("# " + line)
    sections = [(name, made(defaults, metric, units, machine)) for name, units, machine in KINDS]
    sections.append(("upgraded_1109_inch", made(defaults, metric, "inch", None, upgrade=True)))
    for name, w in sections:
        lines.append("")
        lines.append("[%s]" % name)
        for record, why in records(w, defaults):
            lines.append("%s  # %s" % (record, why))
    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
