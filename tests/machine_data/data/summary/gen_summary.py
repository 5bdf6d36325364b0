#!/usr/bin/env python3
"""Builds the expected summary listings that zarv writes to a file, line by line, lengths
included, for two machines:

- new_mill.lst: "COMPLETE MDF SUMMARY" of a new inch mill created as newmill.mdfa from the
  built-in defaults (made consistent with what the editors derive, as creating a file does) and
  listed at once;
- centre.mdfa: a production centre (lathe and mill in one machine, different spindle codes for
  the two modes, two lathe and three mill spindle ranges), as an ASCII machine data file that the
  test loads;
- centre_mcodes.lst and centre_limits.lst: its "M CODE SUMMARY" and "MACHINE/CONTROL LIMITS".

The data come from ../defaults_reference.txt through the data model of ../golden/gen_golden.py
(what creating and loading a file do). The lines are written here from the documented layout of
each section, its texts and its conditions; nothing here runs or reads the program. A file
summary has no page breaks: every section starts with its title line. Lines of the layout
writers are 132 columns, blank-padded; the few header lines written at their own length are
marked below. The date of the header's identification line is the placeholder DDMONYY, which
the test masks.

Usage: gen_summary.py [output directory]   (default: the directory of this script)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "golden"))
sys.dont_write_bytecode = True  # nothing written beside the generators
import gen_golden as gg  # noqa: E402

WIDTH = 132
DATE = "DDMONYY"

# The vocabulary words that the two machines show (code: word).
VOCABULARY = {148: "FRONT", 149: "REAR", 1031: "SPINDL"}


def pad(text, width):
    return (text + " " * width)[:width]


def real(value, decimals):
    """A real as the number conversion writes it, left-justified in 24 characters."""
    return pad(gg.xrealc(value, max(decimals, 0)), 24)


def integer(value):
    return pad(str(value), 24)


def compact(text):
    return text.replace(" ", "")


def choice(n, texts):
    return texts[n - 1] if 1 <= n <= len(texts) else ""


class Listing:
    """The lines of a summary file; d is the machine data, name the MDFA name of the titles."""

    def __init__(self, d):
        self.d = d
        self.lines = []

    # -- line writers ---------------------------------------------------------------------------
    def own(self, text):
        """A line written at its own length (the header's direct lines)."""
        self.lines.append(text)

    def line(self, text):
        """One text as a whole line; an empty text is a blank line."""
        self.lines.append(pad(text if text else " ", WIDTH))

    def blank(self):
        self.line(" ")

    def at(self, label, column, value):
        """label in columns 1 to column-1, value from column."""
        self.lines.append(pad(pad(label, column - 1) + value, WIDTH))

    def three(self, t1, c2, t2, c3, t3):
        self.lines.append(pad(pad(t1, c2 - 1) + pad(t2, c3 - c2) + t3, WIDTH))

    def title(self, text):
        """The section title: the title, the MDFA name over columns 90 to 114."""
        name = self.d.C[6][25:50]
        t = pad(text, WIDTH)
        self.lines.append(t[:89] + name + t[114:])

    def begin(self, text):
        self.title(text)
        self.blank()

    # -- data -------------------------------------------------------------------------------------
    def code_valid(self, n):
        return self.d.I[3473 + n] == 1

    def code(self, n, whole=False):
        text = self.d.C[493 + n]
        return text if whole else text[: self.d.I[4073 + n]]

    def address(self, k):
        return self.d.C[8 + k][: self.d.I[513 + k]]

    def format_valid(self, k):
        return self.d.I[878 + k] == 1


# ---- header (HEADER INFORMATION) ------------------------------------------------------------------


def header(out):
    d = out.d
    I, L = d.I, d.L
    if d.H:
        raise NotImplementedError("revision history")
    name = d.C[6][25:50]
    stem = name[:10]
    if "." in stem:
        stem = stem[: stem.index(".")]
    ident = pad(d.C[489][:6] + pad(stem, 11) + DATE + " " + d.C[6][:24], WIDTH)
    out.own("***** CURRENT MDFA PARAMETERS SUMMARY *****")
    out.own(" ")
    out.own("ZARV  MDFA_NAME  DATE    CONTROL_NAME")
    out.own(ident)
    out.line("ALL DIMENSIONS AND FEED RATES WILL BE DISPLAYED IN UNITS OF " +
             ("INCHES" if L[756] else "MILLIMETERS"))
    if I[1300] == 1 or I[1] == 0:
        raise NotImplementedError("lathe and production centre header")
    axes = I[1032]
    mill = ("1 AXIS MILL" if axes == 1 else "2 AXIS MILL XY" if axes < 5 else
            "5 AXIS MILL XYZ" if axes == 15 else "4 AXIS MILL XYZ" if axes in (11, 14) else
            "3 AXIS MILL XYZ")
    if I[842] == 1 or I[3] != 0 or I[1424] != 0 or I[1] == 3:
        raise NotImplementedError("rotary axes, punch, wire EDM")
    text = pad(mill, 16) + " " * (14 + 12 + 6 + 13 + 12 + 6)
    out.at("MACHINE TYPE :", 20, text)


# ---- word address formats ---------------------------------------------------------------------------


def yes_no(flag):
    return pad(" YES" if flag else "  NO", 6)


def register(out, address, digits, decimals, k, function, zero=None, point=None):
    """One register line of format k with its own sign columns; zero suppression and decimal
    point may be given apart."""
    I, L = out.d.I, out.d.L
    sign = I[363 + k]
    zero = I[288 + k] if zero is None else zero
    point = L[11 + k] if point is None else point
    trailing = out.d.C[112 + k]
    text = (" " + pad(address, 12) + "    " + pad(str(digits), 5) + "  " + pad(str(decimals), 2) +
            "  " + yes_no(sign != 0) + " " + yes_no(sign == 2) + " " + yes_no(zero >= 2) + " " +
            yes_no(zero not in (0, 2)) + " " + yes_no(point) + "   " +
            pad("NOT USED" if not trailing.strip() else trailing, 10) + pad(function, 32))
    out.lines.append(pad(text, WIDTH))


def formats(out):
    d = out.d
    I, L, C = d.I, d.L, d.C
    if I[1166] != 0 or I[1300] != 0:
        raise NotImplementedError("two heads, production centre")
    out.begin("***** WORD ADDRESS FORMATS *****")
    out.line(" WORD         DIGITS DECMAL SUPRES SUPRES SUPRES SUPRES OUTPUT   TRAILING  FUNCTION")
    out.line(" ADDRESS             PLACES  PLUS  MINUS  LDZERO TRZERO DECMAL   CHARACTER")
    texts = {}
    if I[1] == 0:
        raise NotImplementedError("lathe formats")
    if I[1] in (2, 3):
        raise NotImplementedError("punch and wire EDM registers")
    texts.update({1: "X COORDINATE", 2: "Y COORDINATE", 3: "Z COORDINATE", 4: "CIRCLE CENTER X",
                  5: "CIRCLE CENTER Y", 6: "CIRCLE CENTER Z", 9: "W COORDINATE",
                  10: "CYCLE RAPID PLANE"})
    if L[568]:
        texts[4] = "CIRCLE RADIUS"
    texts.update({11: "CYCLE FEED DEPTH", 12: "CYCLE RTRCTO PLANE", 13: "CYCLE STEP",
                  14: "CYCLE STEP MODIFIER ", 15: "CYCLE DWELL", 16: "BORE PARAMETER",
                  17: "4TH AXIS ROTARY", 18: "5TH AXIS ROTARY", 19: "I THREAD LEAD",
                  20: "K THREAD LEAD"})
    if I[740] == 1 and I[812] == 1:
        texts[21] = "THREAD FINE MODIFIER"
    elif I[783] == 1 and I[958] in (2, 3):
        texts[21] = "CUTCOM STARTUP I" if I[958] == 2 else "CUTCOM VECTOR P WORD"
    else:
        texts[21] = "MISCELLANEOUS X"
    if (I[734] == 1 or I[735] == 1) and I[812] == 1:
        raise NotImplementedError("variable lead")
    if I[783] == 1 and I[958] in (2, 3):
        texts[22] = "CUTCOM STARTUP J" if I[958] == 2 else "CUTCOM VECTOR Q WORD"
    else:
        texts[22] = "MISCELLANEOUS Y"
    texts[23] = "CUTCOM STARTUP DISTANCE"
    if I[1424] == 3:
        raise NotImplementedError("punch nibbling formats")
    texts[24] = "FEED RATE"
    texts[25] = "SPINDLE SPEED"
    texts.update({26: "TOOL NUMBER", 27: "TOOL ADJUST NO.", 28: "FIXTURE OFFSET",
                  29: "CUTCOM REGISTER", 30: "DELAY TIME", 31: "MISCELLANEOUS CODE",
                  32: "PREPARATORY G CODES", 46: "SEQUENCE NUMBER", 47: "MACRO START",
                  49: "MACRO CALL", 48: "MACRO END", 50: "MACRO REPEAT",
                  52: "MERGING LATHE SYCNRONIZATION", 51: "MACRO CALL END", 53: "SLOWDN",
                  54: "MULTAX ROTARY RADIUS", 60: "MACRO CALL, 2ND WORD", 57: "RAPID LETTER"})
    if L[569] or L[593]:
        raise NotImplementedError("rapid letter address")
    for key in range(1, 76):
        for k in range(1, 76):
            if I[1213 + k] != key or not out.format_valid(k):
                continue
            text = texts.get(k, "")
            if k == 19:
                raise NotImplementedError("thread register")
            if k == 24:
                if I[3576] == 1:
                    register(out, C[105], I[10], I[11], 24, "IPM/MMPM")
                if (I[830] == 1 and L[684]) or I[3577] == 1 or I[3578] == 1 or \
                        (I[2] != 0 and I[954] == 3):
                    raise NotImplementedError("other feed modes")
                continue
            if k == 25:
                if I[1057] == 1:
                    register(out, C[110], I[699], I[703], 25, "RPM", I[684], L[404])
                if I[1060] == 1 or I[1063] == 1:
                    raise NotImplementedError("surface speed modes")
                continue
            if k in (11, 12, 13, 14) or (k == 10 and I[1] != 0):
                raise NotImplementedError("cycle registers")
            if 33 <= k <= 40:
                continue
            if I[1166] == 3 and k == 46:
                raise NotImplementedError("sequence numbers by head")
            register(out, C[8 + k], I[138 + k], I[213 + k], k, text)


# ---- G and M code lists ------------------------------------------------------------------------------


def code_line(out, n, function, command):
    out.three(out.code(n), 26, function, 66, command)


def text_line(out, first, function, command):
    out.three(first, 26, function, 66, command)


def g_codes(out):
    d = out.d
    I, L = d.I, d.L
    if I[910] != 1:
        raise NotImplementedError("no G register")
    out.begin("***** PREPARATORY FUNCTION LIST *****")
    # The register's address without its trailing blanks (kept as built and recorded).
    text_line(out, d.C[40].rstrip() + " OUTPUT STRINGS", "FUNCTION", "POSTPROCESSOR COMMAND")
    valid, group = out.code_valid, (lambda g: I[3373 + g] == 1)
    if I[1424] != 0:
        raise NotImplementedError("punch")
    for n, f, c in ((1, "POSITIONING MODE", "RAPID"), (2, "LINEAR INTERPOLATION MODE", "GOTO"),
                    (7, "CLOCKWISE CIRCULAR INTERPOLATION", "SET/MODE,LINCIR"),
                    (8, "COUNTERCLOCKWISE CIRCULAR INTERPOLATION", "SET/MODE,LINCIR")):
        if valid(n):
            code_line(out, n, f, c)
    if I[786] == 1 or I[809] == 1 or I[851] == 1 or I[839] == 1:
        raise NotImplementedError("DELAY, TURRET, LOAD, SLOWDN")
    if I[877] == 1 and any(valid(n) and I[k] == 1 for n, k in ((260, 995), (261, 996), (262, 997))):
        raise NotImplementedError("tool pickup")
    # The plane codes while group 4 is valid; CUTCOM's plane lines only while CUTCOM is valid.
    for n, f, flag, cutcom in ((100, "XY PLANE", 1109, "CUTCOM/XYPLAN"), (101, "ZX PLANE", 1110, "CUTCOM/ZXPLAN"),
                               (102, "YZ PLANE", 1111, "CUTCOM/YZPLAN")):
        if group(4) and valid(n):
            code_line(out, n, f, "CIRCULAR INTERPOLATION")
            if I[783] == 1 and I[flag] == 1:
                code_line(out, n, "", cutcom)
    for n, f, c in ((10, "RAPID POSITIONING, EXACT STOP", "SET/MODE,FINE ; RAPID"),
                    (12, "LINEAR INTERPOLATION, EXACT STOP", "SET/MODE,FINE ; GOTO"),
                    (5, "CIRC. INTERPOLATION CLW, EXACT STOP", "SET/MODE,FINE"),
                    (6, "CIRC. INTERPOLATION CCLW, EXACT STOP", "SET/MODE,FINE")):
        if valid(n):
            code_line(out, n, f, c)
    if I[764] == 1 or I[812] == 1 or group(6) or L[446] or I[871] == 1:
        raise NotImplementedError("ZERO, THREAD, CUTCOM, adjust, MACALL")
    if group(10):
        code_line(out, 120, "IMPERIAL (INCH) TAPE FORMAT", "")
        code_line(out, 121, "METRIC TAPE FORMAT", "")
    if I[830] == 1:
        raise NotImplementedError("cycles")
    if group(8):
        code_line(out, 116, "ABSOLUTE MODE", "SET/MODE,ABSOL")
        code_line(out, 117, "INCREMENTAL MODE", "SET/MODE,INCR")
    if I[766] == 1:
        raise NotImplementedError("RESET")
    if I[807] == 1 and I[1060] == 1 and valid(411):
        code_line(out, 411, "RPM MAXIMUM FOR SFM MODE", "SPINDL/SFM")
    if group(5):
        for n, f, c in ((105, "INVERSE TIME FEED RATE MODE", "SET/MODE,INVERS"),
                        (103, "DIRECT IPM/MMPM FEED RATE MODE", "SET/MODE,IPM(MMPM)"),
                        (104, "DIRECT IPR/MMPR FEED RATE MODE", "SET/MODE,IPR(MMPR)")):
            if valid(n):
                code_line(out, n, f, c)
    if group(7):
        for n, f, c in ((115, "SFM/SMM SPINDL MODE", "SPINDL/SFM(SMM)"),
                        (114, "RPM SPINDL MODE", "SPINDL/RPM")):
            if valid(n):
                code_line(out, n, f, c)
    if I[853] == 1 or (I[877] == 1 and (valid(435) or valid(436))) or I[1166] != 0 or \
            I[1300] != 0:
        raise NotImplementedError("OP, heads, production centre G codes")
    if I[765] == 1:
        raise NotImplementedError("user commands")


def m_codes(out):
    d = out.d
    I, L = d.I, d.L
    valid = out.code_valid
    if I[909] != 1:
        raise NotImplementedError("no M register")
    out.begin("***** MISCELLANEOUS FUNCTION CODE LIST *****")
    text_line(out, d.C[39].rstrip() + " OUTPUT STRINGS", "FUNCTION", "POSTPROCESSOR COMMAND")
    for n, f, c, w in ((245, "STOP OPERATION", "STOP", I[753] == 1),
                       (244, "OPTIONAL STOP", "OPSTOP", I[754] == 1),
                       (242, "END OF PROGRAM", "END", I[752] == 1)):
        if w and valid(n):
            code_line(out, n, f, c)
    functions = ("DEFAULT SPINDLE DIRECTION", "SPINDLE CLOCKWISE", "SPINDLE COUNTER CLOCKWISE",
                 "SPINDLE STOP")
    commands = ("SPINDL/ON", "SPINDL/..,CLW", "SPINDL/..,CCLW", "SPINDL/OFF")
    separate = I[1300] == 1 and I[1302] == 2
    if I[807] == 1:
        if separate:
            # As the spindle editor stores them: lathe codes 126 to 129, mill codes 130 to 133.
            for mode, first in (("LATHE", 126), ("MILL ", 130)):
                for i in range(4):
                    if valid(first + i):
                        code_line(out, first + i, functions[i] + " " + mode, commands[i])
        else:
            for i in range(4):
                if valid(122 + i):
                    code_line(out, 122 + i, functions[i], commands[i])
    if I[851] == 1 or I[842] == 1:
        raise NotImplementedError("LOAD, ROTATE")
    if I[806] == 1:
        for n, f, c, k in ((161, "DEFAULT COOLNT ON", "COOLNT/ON", 668),
                           (160, "COOLNT OFF", "COOLNT/OFF", 669),
                           (155, "COOLNT MIST CODE", "COOLNT/MIST", 671),
                           (154, "COOLNT FLOOD CODE", "COOLNT/FLOOD", 670),
                           (156, "OPTIONAL COOLANT 1", "COOLNT,FLOOD,THRU", 672),
                           (157, "OPTIONAL COOLANT 2", "COOLNT,MIST,THRU", 673),
                           (158, "OPTIONAL COOLANT 3", "COOLNT,THRU", 674),
                           (159, "OPTIONAL COOLANT 4", "COOLNT,THRU,OPTION", 675)):
            if valid(n) and I[k] == 1:
                code_line(out, n, f, c)
    if I[807] == 1 and ((I[1059] == 1 and valid(217)) or (I[1062] == 1 and valid(218))):
        raise NotImplementedError("LOCK, ORIENT")
    if I[787] == 1 or I[850] == 1 or I[812] == 1:
        raise NotImplementedError("AIR, CLAMP, THREAD")
    if I[782] == 1 and valid(243):
        code_line(out, 243, "END OF PROGRAM, REWIND", "REWIND")
    if I[845] == 1 or L[451]:
        raise NotImplementedError("SAFETY, pallets")
    if I[807] == 1 and I[1061] == 1 and L[477]:
        if separate:
            # Range counts as the spindle editor stores them: I(1392) lathe, I(1393) mill;
            # lathe range codes from 186, mill range codes from 176.
            for mode, first, count in (("LATHE", 186, I[1392]), ("MILL ", 176, I[1393])):
                for r in range(1, min(count, 6) + 1):
                    if valid(first + r - 1):
                        code_line(out, first + r - 1,
                                  "SELECT SPINDLE RANGE " + pad(str(r), 3) + mode,
                                  pad("SPINDL/...,RANGE," + pad(str(r), 3) + mode, 24))
        else:
            raise NotImplementedError("range codes")
    # The SFM inhibit and its cancel (263, 264) are listed as the surface speed editor makes
    # them valid (I(1064), I(1065)).
    if any(valid(n) for n in (246, 247, 248, 249)) or L[468] or \
            (I[1064] == 1 and valid(263)) or (I[1065] == 1 and valid(264)):
        raise NotImplementedError("tailstock, turret index, SFM inhibit")
    if I[1424] != 0 or I[1166] != 0 or I[1300] not in (0, 1):
        raise NotImplementedError("punch, merging lathe")
    if I[1300] != 0:
        if valid(210):
            code_line(out, 210, "DESIGNATE MILL MODE", "SET/MODE,MILL")
        if valid(211):
            code_line(out, 211, "DESIGNATE TURN MODE", "SET/MODE,TURN")
    if I[765] == 1:
        raise NotImplementedError("user commands")


# ---- machine and control limits --------------------------------------------------------------------


def cutter_compensation(out):
    if out.d.I[783] == 1:
        raise NotImplementedError("CUTCOM")


def delay(out):
    if out.d.I[908] == 1:
        raise NotImplementedError("dwell")


def feed(out):
    d = out.d
    I, L, M = d.I, d.L, d.M
    if I[902] != 1:
        return
    out.begin("***** FEED RATE PARAMETERS *****")
    out.at("DEFAULT FEED RATE", 50, real(M[1], I[11]))
    out.blank()
    # How often feed codes go out, as the feed rate editor keeps it for each mode in use (a mode
    # is in use when its G code is valid; a wire EDM has the IPM frequency alone): one line
    # when the modes agree, else a line for each mode.
    modes = [(name, I[entry]) for name, code, entry in (("IPM/MMPM", 103, 1688),
                                                        ("IPR/MMPR", 104, 1689),
                                                        ("FRN", 105, 1690))
             if out.code_valid(code) and (code == 103 or I[1] != 3)] or [("IPM/MMPM", I[1688])]
    whens = ("ONLY WHEN DIFFERENT FROM PREVIOUS", "WITH EVERY MOTION BLOCK",
             "WITH EVERY PROGRAM BLOCK")
    if len({n for _, n in modes}) == 1:
        modes = [("", modes[0][1])]
    written = False
    for name, n in modes:
        if choice(n, whens):
            out.line((name + " " if name else "") + "FEED RATE CODES ARE OUTPUT " +
                     pad(choice(n, whens), 50))
            written = True
    if written:
        out.blank()
    modes = {0: "SAME AS INPUT MODE (IPM/MMPM OR IPR/MMPR)", 1: "IPM/MMPM", 2: "IPR/MMPR",
             3: "INVERSE TIME (FRN)"}
    out.line("DEFAULT FEED RATE OUTPUT MODE IS " + pad(modes.get(I[1480], ""), 50))
    out.blank()
    if out.code_valid(103):
        out.at("MAXIMUM IPM/MMPM FEED RATE", 50, real(M[2], I[11]))
        out.at("MINIMUM IPM/MMPM FEED RATE", 50, real(M[3], I[11]))
        out.blank()
    # Degrees per minute is in use when the rotary contouring or rapid mode is 3.
    if out.code_valid(104) or out.code_valid(105) or (I[2] > 0 and 3 in (I[954], I[1755])):
        raise NotImplementedError("IPR, FRN, DPM limits")
    out.at("RAPID TRAVERSE RATE", 50, real(M[6], I[11]))
    out.blank()
    if L[10] or I[1165] == 1 or L[569] or L[572]:
        raise NotImplementedError("rapid code text")
    if I[1645] == 1 or L[596]:
        raise NotImplementedError("rapid feed options")


def fixture(out):
    if out.d.I[1034] == 1:
        raise NotImplementedError("SET/SWITCH")


def axis(out, address, k):
    d = out.d
    letter = address[:1]
    out.at(pad(letter + "AXIS MINIMUM", 24), 30, real(d.M[27 + 2 * k], d.I[214]))
    out.at(pad(letter + "AXIS MAXIMUM", 24), 30, real(d.M[26 + 2 * k], d.I[214]))


def travel_limits(out):
    d = out.d
    I, C = d.I, d.C
    out.begin("***** MACHINE TRAVEL LIMITS *****")
    if I[1300] == 0:
        if I[1166] != 0:
            raise NotImplementedError("heads")
        for k in (1, 2, 3):
            if I[878 + k] == 1:
                axis(out, C[8 + k], k)
    else:
        for m, header_text in ((1, "LATHE MODE LIMITS"), (2, "MILL MODE LIMITS")):
            out.line(header_text)
            for j in (1, 2, 3):
                if I[1295 + 7 * m + j] == 1:
                    axis(out, C[258 + 8 * m + j], j)
            out.blank()
    for k in (4, 5, 6):
        if I[881 + k] == 1:
            axis(out, C[11 + k], k)
    if I[895] == 1 or I[896] == 1:
        raise NotImplementedError("rotary limits")


def pallet(out):
    if out.d.L[452]:
        raise NotImplementedError("pallet positions")


def run_time(out):
    d = out.d
    I, L, M, R, C = d.I, d.L, d.M, d.R, d.C
    out.begin("***** RUN TIME PARAMETERS *****")
    out.at("NUMBER OF LINES PER PAGE OF LISTING", 50, integer(I[136]))
    out.at("NUMBER OF COLUMNS PER LINE OF LISTING", 50, integer(I[589]))
    if not L[437]:
        out.line("COMMENTARY DATA WILL NOT BE OUTPUT ON LISTING")
    else:
        out.blank()
        out.line("COMMENTARY LISTING WILL CONTAIN THE FOLLOWING")
        items = [(387, "RECORD NUMBER")]
        if I[1] == 0:
            items += [(389, "X COORDINATE"), (388, "Z COORDINATE")]
        else:
            items += [(388, "X COORDINATE"), (389, "Y COORDINATE"), (390, "Z COORDINATE")]
        items += [(391, "4TH AXIS ANGLE"), (392, "5TH AXIS ANGLE"), (393, "C AXIS POSITION"),
                  (394, "CURRENT IPM/MMPM"), (395, "CURRENT RPM"), (396, "BLOCK TIME")]
        for n, text in items:
            if L[n]:
                out.at("", 10, text)
    out.blank()
    if I[910] == 1:
        out.at("NUMBER OF G CODES PER BLOCK", 50, integer(I[137]))
        out.blank()
    out.blank()
    if I[909] == 1:
        out.at("NUMBER OF M CODES PER BLOCK", 50, integer(I[7900]))
        out.blank()
    listing = {0: "LISTING OUTPUT BEING SUPPRESSED",
               1: "LISTING OUTPUT WRITTEN TO FILE WITH EXTENSION " + C[419],
               2: "LISTING OUTPUT WRITTEN TO SYSTEM LINEPRINTER",
               3: "LISTING OUTPUT WRITTEN TO TERMINAL"}
    out.line(listing.get(I[749], ""))
    out.blank()
    out.line("LISTING OUTPUT WILL BE PACKED" if L[413] else "LISTING OUTPUT WILL NOT BE PACKED")
    out.blank()
    punch = {0: "BEING SUPPRESSED", 1: "WRITTEN TO TEXT FILE WITH EXTENSION " + C[420],
             2: "WRITTEN TO PAPER TAPE PUNCH",
             3: "WRITTEN TO DIRECT NUMERICAL CONTROL (DNC ) FILE " + C[3]}
    out.line("PUNCH TAPE OUTPUT " + punch.get(I[750], ""))
    out.blank()
    out.line("PAPER TAPE OUTPUT WILL BE DIRECTED TO " + C[422])
    out.blank()
    out.line("LINEPRINTER OUTPUT WILL BE DIRECTED TO " + C[421])
    out.blank()
    if L[579]:
        out.line("PUNCH TAPE WILL BE 7 BIT ASCII NO PARITY")
        out.blank()
    else:
        out.line("PUNCH TAPE WILL BE EIA FORMAT RS-244 ODD PARITY" if L[414] else
                 "PUNCH TAPE WILL BE ISO FORMAT RS-358 EVEN PARITY")
        out.blank()
        if L[417] and L[418]:
            out.line("END OF BLOCK CODE IS <CR><LF> CARRIAGE RETURN, LINE FEED")
        elif L[417]:
            out.line("END OF BLOCK CODE IS <CR> CARRIAGE RETURN ONLY")
        elif L[418]:
            out.line("END OF BLOCK CODE IS <LF> LINE FEED ONLY")
        elif L[749]:
            out.line("END OF BLOCK CODE IS <EOB> EIA END OF BLOCK")
        else:
            out.line("END OF BLOCK CODE IS " + C[424][: I[1752]])
        out.blank()
    if C[54].rstrip() != C[87].rstrip():
        raise NotImplementedError("safe-start character")
    out.line("ALL INPUT DIMENSIONS TO POSTPROCESSOR ARE METRIC" if L[415] else
             "ALL INPUT DIMENSIONS TO POSTPROCESSOR ARE INCH")
    out.blank()
    out.line("ALL DIMENSIONS OUTPUT BY THE POSTPROCESSOR ARE " + ("METRIC" if L[416] else "INCH"))
    out.blank()
    out.line("POSTPROCESSOR GENERATED ERROR MESSAGES WILL " +
             ("BE DISPLAYED TO THE TERMINAL" if L[435] else "NOT BE DISPLAYED TO THE TERMINAL"))
    out.blank()
    out.line("IF LISTING OUTPUT DESIRED THEN POSTPROCESSOR GENERATED ERROR MESSAGES WILL " +
             ("BE DISPLAYED ON LINEPRINTER OUTPUT" if L[436] else
              "NOT BE DISPLAYED ON LINEPRINTER OUTPUT"))
    out.blank()
    out.at("LEADER LENGTH", 50, real(M[23], 0))
    out.at("TRAILER LENGTH", 50, real(M[24], 0))
    out.blank()
    out.line("LEADER PUNCHED TO TAPE WILL BE " +
             ("NULLS (BLANK TAPE)" if I[1467] == 0 else "SPACE CODES"))
    out.blank()
    out.at("SEQUENCE NUMBER INCREMENT", 50, real(R[1210], I[259]))
    out.at("NUMBER OF BLOCKS PER SEQUENCE NUMBER", 50, integer(I[135]))
    out.at("INITIAL SEQUENCE NUMBER", 50, real(R[1211], I[259]))
    # The maximum in force, as the sequence number editor shows it: 0 (not set) or a maximum
    # above what format 46 holds is the format's largest number.
    largest = (10.0 ** I[184] - 1.0) / 10.0 ** I[259]
    out.at("MAXIMUM SEQUENCE NUMBER", 50,
           real(largest if R[1204] == 0 or R[1204] > largest else R[1204], I[259]))
    out.blank()
    if I[927] == 1:
        raise NotImplementedError("MACALL sequence numbers")


def tape_codes(out):
    d = out.d
    I, L, C = d.I, d.L, d.C
    out.blank()
    out.begin("***** TAPE CONTROL CODES *****")
    out.line("INITIAL BLOCKS")
    out.blank()
    if I[7904] < 1:
        out.line("NO HEADER BLOCKS")
    else:
        raise NotImplementedError("header lines")
    out.blank()
    if C[1105].strip():
        raise NotImplementedError("tool definition block")
    for row in (("CONTROL OUT ISO CODE", 99, 1041), ("CONTROL IN ISO CODE", 100, 1042), None,
                ("CONTROL OUT EIA CODE", 101, 1043), ("CONTROL IN EIA CODE", 102, 1044), None,
                ("TAPE ID <PROGID> ISO CODE", 97, 1038), ("TAPE ID <PROGID> EIA CODE", 98, 1039),
                None):
        if row is None:
            out.blank()
        else:
            label, n, length = row
            out.at(label, 38, C[n][: I[length]])
    if I[1035] == 5:
        raise NotImplementedError("own rewind codes")
    out.at("INITAL CODE <RWS>", 28,
           choice(I[1035], ("REWIND STOP CODE AND END OF BLOCK CODE", "REWIND STOP CODE",
                            "END OF BLOCK CODE", "NOT REQUIRED")))
    if I[1045] == 4:
        raise NotImplementedError("own end of tape codes")
    out.line("END OF TAPE CODE IS " +
             choice(I[1045], ("NOT REQUIRED", "REWIND STOP CODE AND END OF BLOCK CODE",
                              "REWIND STOP CODE")))
    out.blank()


def range_block(out, maxima, minima, count, title):
    d = out.d
    out.line(title)
    out.blank()
    ranges = max(0, min(count, len(maxima)))
    for r in range(1, max(ranges, 1) + 1):
        out.at(pad("MAXIMUM RPM, RANGE " + str(r), 24), 30, real(maxima[r - 1], d.I[238]))
        out.at(pad("MINIMUM RPM, RANGE " + str(r), 24), 30, real(minima[r - 1], d.I[238]))
    out.blank()
    if ranges and (d.L[411] or d.L[590] or d.L[682]):
        raise NotImplementedError("spindle code table, odd/even and sign lines")


def spindle(out):
    d = out.d
    I, L, R = d.I, d.L, d.R
    # The section only reads: spindle data of the oldest layout are moved when such a file is
    # loaded, never by listing.
    if I[807] != 1:
        return
    out.begin("***** SPINDLE PARAMETERS *****")
    if I[1300] == 0 or I[1302] != 2:
        range_block(out, R[1139:1149], R[1149:1159], I[707], "RPM LIMITS")
    else:
        # Each block holds the mode it names, as the spindle editor stores the two sets:
        # mill R(965..976) with I(1393), lathe R(953..964) with I(1392); mill first.
        range_block(out, R[965:971], R[971:977], I[1393], "RPM LIMITS MILL MODE")
        range_block(out, R[953:959], R[959:965], I[1392], "RPM LIMITS LATHE MODE")
    if L[476]:
        raise NotImplementedError("direction not tape controlled")
    if L[475]:
        out.line("SPINDLE DIRECTION CONTROLLED BY M CODES")
        out.blank()
        # Only when the direction changes when the valid ones of the CLW and CCLW codes are
        # modal (modality 1 is not modal), at every start-up otherwise.
        used = [n for n in (123, 124) if out.code_valid(n)]
        modal = bool(used) and all(I[2773 + n] != 1 for n in used)
        out.line("SPINDLE DIRECTION M CODES ARE OUTPUT ONLY WHEN DIFFERENT FROM PREVIOUS DIRECTION"
                 if modal else "SPINDLE DIRECTION M CODES ARE OUTPUT FOR EVERY SPINDL STARTUP")
        out.blank()
    else:
        out.line("SPINDLE DIRECTION CONTROLLED BY SIGN OF S CODE")
        out.blank()
    combined = ("RANGE AND SPINDLE DIRECTION ARE COMBINED" if L[554] else
                "RANGE AND SPINDLE RPM AND/OR SFM ARE COMBINED" if L[582] else "")
    if combined:
        out.line(combined)
        out.blank()
    # The direction code goes out before (L(441)), after (L(758)) or with the S code.
    out.line("SPINDLE DIRECTION CODE OUTPUT BEFORE RPM CODE" if L[441] else
             "SPINDLE DIRECTION CODE OUTPUT AFTER RPM CODE" if L[758] else
             "SPINDL DIRECTION CODE & RPM CODE IN SAME BLOCK")
    out.blank()
    if L[444]:
        out.line("SPINDL RPM CODE & TOOL CODE OUTPUT IN SAME BLOCK")
        out.blank()
    out.line("SPINDLE STOP REQUIRED FOR DIRECTION CHANGE" if L[408] else
             "SPINDLE STOP NOT NEEDED FOR DIRECTION CHANGE")
    out.blank()
    if I[707] > 1 or I[1060] == 1 or I[1063] == 1:
        raise NotImplementedError("range control, surface speed")


def thread(out):
    if out.d.I[812] == 1:
        raise NotImplementedError("THREAD")


def tools(out):
    d = out.d
    I, L = d.I, d.L
    if I[1] == 0 or I[1300] == 1:
        out.title("***** TURRET PARAMETERS *****")
    if I[1] != 0 or I[1300] == 1:
        out.title("***** TOOL CHANGE PARAMETERS *****")
    out.blank()
    if I[809] == 1 or I[851] == 1 or I[1] == 0:
        raise NotImplementedError("turret, tool load, lathe reference")
    if I[904] == 1:
        out.line("TOOL CODE WILL BE COMBINED WITH MOTION" if L[445] else
                 "TOOL CODE WILL NOT BE COMBINED WITH MOTION")
        out.blank()


def limits(out):
    for section in (cutter_compensation, delay, feed, fixture, travel_limits, pallet, run_time,
                    tape_codes, spindle, thread, tools):
        section(out)


# ---- motion --------------------------------------------------------------------------------------------


SIMULTANEOUS = {1: "1; X FIRST, Y NEXT, THEN Z", 3: "2; X AND Y FIRST, THEN Z",
                4: "2; X AND Z FIRST, THEN Y", 5: "2; Y AND Z FIRST, THEN X",
                6: "ANY 2 OF X,Y OR Z IN THE SAME BLOCK", 7: "3; X, Y AND Z IN THE SAME BLOCK"}


def motion(out):
    d = out.d
    I, L, M, R = d.I, d.L, d.M, d.R
    if L[470]:
        out.begin("***** CIRCULAR INTERPOLATION PARAMETERS *****")
        out.at("MAXIMUM RADIUS FOR CIRCULAR INTERPOLATION", 50, real(M[11], I[214]))
        out.at("MINIMUM RADIUS FOR CIRCULAR INTERPOLATION", 50, real(M[12], I[214]))
        out.blank()
        out.blank()
        plane = {0: "XY, YZ AND ZX PLANES", 1: "YZ PLANE ONLY", 2: "ZX PLANE ONLY",
                 3: "ZX PLANE ONLY" if I[1] == 0 else "XY PLANE ONLY"}
        out.at("PLANE(S) OF CIRCULAR INTERPOLATION", 50, plane.get(I[7], ""))
        out.blank()
        same = (L[568] == L[574] and L[2] == L[575] and L[3] == L[576] and L[4] == L[577] and
                R[20] == R[1078])
        if not same:
            raise NotImplementedError("two arc centre definitions")
        mode = {3: "ABSOLUTE MODE", 4: "INCREMENTAL MODE", 1: "ABSOLUTE AND INCREMENTAL MODE"}
        out.line(pad("ARC CENTER DEFINITION", 24) + mode.get(I[1048], ""))
        out.blank()
        if L[568]:
            raise NotImplementedError("radius programming")
        if not L[2]:
            meaning = "ABSOLUTE COORDINATES OR CIRCLE CENTER"
        elif not L[3]:
            meaning = ("DISTANCE FROM ARC START TO CIRCLE CENTER" if R[20] >= 0 else
                       "DISTANCE FROM CIRCLE CENTER TO ARC START")
        else:
            meaning = "UNSIGNED DISTANCE BETWEEN ARC START AND CIRCLE CENTER"
        if I[884] == 1 and I[1424] == 0:
            words = out.address(4) + "," + out.address(5) + " AND " + out.address(6)
        else:
            raise NotImplementedError("two centre words")
        out.line(pad(words + " REPRESENT THE " + pad(meaning, 70), 90))
        out.blank()
        out.line("ALL PROGRAMMED ARCS WILL BE DIVIDED UP INTO SEGMENTS OF 360 DEGREES OR LESS"
                 if L[4] else "ALL PROGRAMMED ARCS WILL BE DIVIDED UP INTO SEGMENTS THAT DO NOT "
                 "CROSS A QUADRANT BOUNDARY")
        out.blank()
        if I[1635] >= 2:
            raise NotImplementedError("helix output")
        out.line("HELICAL ARCS WILL BE OUTPUT LINEARLY")
        out.blank()
        modality = {0: "MODAL", 1: "NOT MODAL"}.get(I[2780], "NOT OUTPUT")
        out.line("CIRCULAR INTERPOLATION CLOCKWISE AND COUNTERCLOCKWISE G CODES ARE " + modality)
        out.blank()

    out.begin("***** LINEAR INTERPOLATION PARAMETERS *****")
    out.at("MINIMUM MACHINE RESOLUTION", 50, real(M[41], I[214]))
    out.blank()
    if I[1300] != 0 or I[1032] not in SIMULTANEOUS:
        raise NotImplementedError("production centre, more axes")
    out.line("AXIS OF SIMULTANEOUS MOTION IS " + SIMULTANEOUS[I[1032]])
    out.blank()
    if I[1048] in (2, 3, 4):
        raise NotImplementedError("coordinate modes")
    if out.code_valid(116) and out.code_valid(117):
        out.line(out.code(116) + " DESIGNATES ABSOLUTE MODE AND " + out.code(117) +
                 " DESIGNATES INCREMENTAL MODE OF OUTPUT")
    else:
        out.line("INCREMENTAL/ABSOLUTE MODES NOT CONTROLLED BY TAPE CODES")
    out.blank()
    if (I[895] == 1 and I[983] != 5) or I[983] in (2, 3, 5, 6):
        raise NotImplementedError("rotary output")
    if I[1] == 1 and I[1424] == 0 and I[6] != 0:
        word = {1: "Z", 2: "W", 3: "V"}[I[6]]
        out.line("MOTION ALONG Z AXIS IS OUTPUT WITH " + word + " WORD ADDRESS CODE " +
                 ("AND BECOMES MORE POSITIVE AS IT FEEDS INTO THE PART" if R[19] <= 0 else
                  "AND BECOMES MORE NEGATIVE AS IT FEEDS INTO THE PART"))
        out.blank()
        out.line("DEFAULT SPINDL AXIS FOR WORK PLANE CHANGE AND CYCLE LOGIC IS THE " +
                 {3: "ZAXIS", 2: "YAXIS", 1: "XAXIS"}.get(I[1079], ""))
        out.blank()
        if I[1133] == 1 and I[1134] * I[1135] * I[1136] < 4 and I[830] == 1:
            raise NotImplementedError("SET/TOOL axes")
        out.line("POSTPROCESSOR WILL OUTPUT ALL RAPID TRAVERSE MOTIONS IN TWO BLOCKS IF A "
                 "SPINDLE AXIS MOTION AND EITHER A X OR Y AXIS MOTION OCCURS" if L[1] else
                 "POSTPROCESSOR WILL OUTPUT ALL RAPID TRAVERSE MOTIONS IN A SINGLE BLOCK")
        out.blank()
    if out.code_valid(414) and I[839] == 1:
        raise NotImplementedError("slowdown")
    out.blank()
    if (R[18] >= 0 and out.code_valid(272) and I[758] == 1) or I[843] == 1:
        raise NotImplementedError("retract, linearisation")

    # The coordinate conversion page.
    out.title("***** COORDINATE CONVERSION PROGRAMMED PART COORDINATES TO MACHINE COORDINATES")
    out.blank()
    if I[1300] != 0:
        raise NotImplementedError("production centre")
    out.blank()
    out.line("COORDINATE DEFINITIONS")
    out.line("XP = PROGRAMMED(X) + TRANS(X) - ORIGIN(X)")
    out.line("YP = PROGRAMMED(Y) + TRANS(Y) - ORIGIN(Y)")
    if I[1] != 1 or I[6] == 0:
        raise NotImplementedError("lathe, no spindle axis")
    out.line("ZP = PROGRAMMED(Z) + TRANS(Z) - ORIGIN(Z)")
    out.blank()
    out.line("CARTESIAN MILL COORDINATE SYSTEM")
    if I[1076] > 1 or I[2] != 0 or I[3] != 0:
        raise NotImplementedError("rotated input, rotary axes")
    formulas = {879: ("X", "XP", 753), 880: ("Y", "YP", 754), 6: ("Z", "ZP+ZOFF", 755)}
    for entry, (axis_letter, text, invert) in formulas.items():
        if (entry == 6 and I[6] != 0) or (entry != 6 and I[entry] == 1):
            out.line("MACHINE " + axis_letter + " = " + ("(" + text + ")*(-1.0)" if L[invert]
                                                        else text))
    if I[1166] != 0:
        raise NotImplementedError("merging lathe")


# ---- the other sections ----------------------------------------------------------------------------


def rotate(out):
    if out.d.I[842] == 1:
        raise NotImplementedError("ROTATE")


def cycles(out):
    if out.d.I[830] == 1:
        raise NotImplementedError("CYCLE")


def card(out, word, forms):
    """A command of the card: its word on the first line, each form at its column."""
    first = True
    for form in forms:
        if isinstance(form, str):
            form = ((30, form),)
        t = [(1, word if first else "")] + list(form)
        text = ""
        for column, word_text in t:
            text = pad(text, column - 1) + word_text
        out.line(text)
        first = False


def command_formats(out):
    d = out.d
    I, L = d.I, d.L
    fmt = out.format_valid
    valid = out.code_valid
    out.begin("***** POSTPROCESSOR COMMAND FORMATS ****")
    out.at("VALID MAJOR WORDS", 30, "VALID MINOR WORDS")
    if I[1] == 0 or fmt(17) or fmt(18) or I[1166] != 0 or I[1300] != 0:
        raise NotImplementedError("lathe, rotary axes, heads, production centre")
    if I[787] == 1:
        raise NotImplementedError("AIR")
    if I[909] == 1:
        card(out, "AUXFUN", ["N"])
    if I[868] == 1 or I[767] == 1 or I[867] == 1:
        raise NotImplementedError("BARFED, BREAK, CATCHR")
    # A command word with a validity entry is on the card only while it is valid.
    if I[799] == 1:
        card(out, "CHECK", [f for f, k in (("XAXIS,N,N", 1), ("YAXIS,N,N", 2), ("ZAXIS,N,N", 3))
                            if fmt(k)])
    if I[850] == 1:
        raise NotImplementedError("CLAMP")
    if I[806] == 1:
        # each form while its minor word is valid; the word on the first form listed
        card(out, "COOLNT", [f for f, k in (("ON", 668), ("OFF", 669), ("FLOOD", 670),
                                            ("MIST", 671), ("THRU", 672), ("FLOOD,THRU", 673),
                                            ("MIST,THRU", 674), ("THRU,OPTION", 675))
                             if I[k] == 1])
    if I[783] == 1 or I[830] == 1 or I[786] == 1:
        raise NotImplementedError("CUTCOM, CYCLE, DELAY")
    if I[752] == 1:
        card(out, "END", [()])
    if I[785] == 1:
        card(out, "FEDRAT", ["N", "IPM,N", "MMPM,N", "IPR,N", "MMPR,N"])
    if I[1] == 3 and I[760] == 1:
        raise NotImplementedError("FLUSH")
    if I[768] == 1:
        card(out, "GOHOME", ["X,Y,Z"] + [f for f, k in (("XAXIS,N", 1), ("YAXIS,N", 2),
                                                        ("ZAXIS,N", 3)) if fmt(k)])
    if I[822] == 1:
        card(out, "INSERT", [()])
    if I[789] == 1:
        card(out, "LEADER", ["N"])
    if I[843] == 1 or I[851] == 1 or I[871] == 1 or I[873] == 1 or I[872] == 1 or I[875] == 1:
        raise NotImplementedError("LINTOL, LOAD, MACALL, MACND, MACST, NDLOOP")
    if I[853] == 1:
        raise NotImplementedError("OP")
    if I[788] == 1:
        card(out, "OPSKIP", ["ON", "OFF"])
    if I[754] == 1:
        card(out, "OPSTOP", [()])
    if I[803] == 1:
        card(out, "ORIGIN", ["X,Y,Z"])
    if I[821] == 1:
        card(out, "PARTNO", [()])
    if I[759] == 1:
        raise NotImplementedError("POWER")
    if I[820] == 1:
        card(out, "PPRINT", [()])
    if I[910] == 1:
        card(out, "PREFUN", ["N"])
    if I[756] == 1:
        card(out, "RAPID", [()])
    if I[766] == 1 or I[758] == 1:
        raise NotImplementedError("RESET, RETRCT")
    if I[782] == 1:
        card(out, "REWIND", [()])
    if I[845] == 1:
        raise NotImplementedError("SAFETY")
    select = [f for f, ok in (("TOOL,N", I[994] == 1), ("TOOL,N,COLLET", I[995] == 1),
                              ("TOOL,N,COLLET,SMALL", I[996] == 1),
                              ("TOOL,N,COLLET,LARGE", I[997] == 1), ("ZAXIS,N", fmt(3)),
                              ("WAXIS,N", fmt(9)), ("VAXIS,N", fmt(8)), ("PALLET", I[992] == 1),
                              ("TABLE,N", I[993] == 1)) if ok]
    card(out, "SELECT", select)
    if I[924] == 1:
        card(out, "SEQNO", ["N", "INCR,N", "OFF", "ON", "NEXT", "AUTO"])
    # SET, group by group; SET stands on the first line of the ADJUST, LOCK and MODE groups.
    if I[717] == 1 or I[643] == 1:
        if I[1469] == 3 or I[1122] == 1 or I[1123] == 1:
            raise NotImplementedError("adjust forms")
        # OFF while the minor word ADJUST,OFF is valid
        card(out, "SET", [((30, "ADJUST"), (38, ",N")), ((38, "ON"),)] +
             ([((38, "OFF"),)] if I[1121] == 1 else []))
    # An axis "with" its planes: the first plane on the axis's line, the second below it.
    card(out, "SET", [((30, "LOCK"), (38, "XAXIS"), (46, "XYPLAN")), ((46, "ZXPLAN"),),
                      ((38, "YAXIS"), (46, "XYPLAN")), ((46, "YZPLAN"),),
                      ((38, "ZAXIS"), (46, "YZPLAN")), ((46, "ZXPLAN"),),
                      ((38, "AAXIS"),), ((38, "BAXIS"),), ((38, "CAXIS"),), ((46, "N"),),
                      ((38, "OFF"),)])
    if L[596] or L[595]:
        raise NotImplementedError("MAXFED")
    mode = []
    if I[1131] == 1:
        mode.append("ABSOL")
    if I[1132] == 1:
        mode.append("INCR")
    if L[470]:
        mode += ["LINEAR", "LINCIR"]
    if I[3576] * I[3577] * I[3578] < 4:
        if valid(105):
            mode.append("INVERS")
        if valid(103):
            mode += ["IPM", "MMPM"]
        if valid(104):
            mode += ["IPR", "MMPR"]
        mode.append("OFF")
    if fmt(9) or fmt(8) or I[1049] == 1:
        raise NotImplementedError("second axes, FINE")
    forms = [((30, "MODE"), (38, mode[0]))] + [((38, m),) for m in mode[1:]]
    forms += [((38, "COMBIN"), (46, "ON")), ((46, "ON,N"),), ((46, "OFF"),),
              ((38, "RETRCT,N,M"), (50, "IPM,F")), ((50, "IPR,F"),), ((50, "MMPM,F"),),
              ((50, "MMPR,F"),), ((38, "INDEX"), (46, "ON")), ((46, "OFF"),)]
    card(out, "SET", forms)
    if fmt(28) or (I[1133] == 1 and I[6] != 0 and I[830] == 1 and I[1425] != 1) or I[4] != 0:
        raise NotImplementedError("SWITCH, TOOL, XAXIS,X,YAXIS,Y,ZAXIS,Z")
    if I[839] == 1:
        raise NotImplementedError("SLOWDN")
    if I[807] == 1:
        spindl = [f for f, k in (("N", 1051), ("ON", 1055), ("OFF", 1056), ("RPM,N", 1057),
                                 ("SFM,N", 1060), ("SMM,N", 1063), ("ORIENT,N", 1062),
                                 ("LOCK", 1059)) if I[k] == 1]
        if I[1061] == 1 or I[1058] == 1 or I[1064] == 1 or I[1065] == 1 or valid(437) or \
                valid(438):
            raise NotImplementedError("SPINDL forms")
        spindl += [((38, f),) for f, k in (("CLW", 1054), ("CCLW", 1053), ("RADIUS", 1052))
                   if I[k] == 1]
        if I[1051] != 1:
            raise NotImplementedError("SPINDL without N")
        card(out, "SPINDL", spindl)
    if I[874] == 1:
        raise NotImplementedError("STLOOP")
    if I[753] == 1:
        card(out, "STOP", [()])
    if I[812] == 1:
        raise NotImplementedError("THREAD")
    if I[864] == 1:
        card(out, "TIME", ["N", "SCALE,S", "NOW"])
    if I[866] == 1:
        raise NotImplementedError("TLSTCK")
    if I[781] == 1:
        card(out, "TMARK", ["N", "AUTO"])
    if I[813] == 1:
        card(out, "TRANS", ["X,Y,Z"])
    if I[809] == 1 or I[761] == 1 or I[765] == 1 or I[764] == 1:
        raise NotImplementedError("TURRET, UNLOAD, USERCM, ZERO")


def user_commands(out):
    d = out.d
    if d.I[765] == 1 or any(d.I[1336 + k] != 0 for k in range(1, 26)):
        raise NotImplementedError("user commands")
    # Only a page break, which a file does not show.


def user_text(out):
    d = out.d
    out.begin("***** USER DEFINED TEXT OUTPUT *****")
    out.at("IS USER DEFINED TEXT OUTPUT REQUIRED?", 50, "YES" if d.L[792] else "NO")
    out.blank()
    out.line("ACTIVE USER DEFINED TEXT OUTPUT")
    if any(1 <= d.I[1755 + s] <= 16 for s in range(1, 61)):
        raise NotImplementedError("user text slots")
    out.blank()
    out.line("NO TEXT STRINGS DEFINED")


def complete(out):
    for section in (header, formats, g_codes, m_codes, limits, motion, rotate, cycles,
                    command_formats, user_commands, user_text):
        section(out)


# ---- the machines ------------------------------------------------------------------------------------


CENTRE_RECORDS = [
    "I1300,1",     # a production centre: lathe and mill in one machine
    "I1302,2",     # different spindle codes for lathe and mill mode
    "I1061,1",     # SPINDL/RANGE valid
    "I1392,2",     # two lathe spindle ranges
    "I1393,3",     # three mill spindle ranges
    "R953,1111.0",  # lathe range 1 maximum RPM
    "R965,2222.0",  # mill range 1 maximum RPM
]


def centre_file():
    lines = ["C0,$$ZARV REL = 16.0.3, DATA UNITS = inches", "I8005,1603"] + CENTRE_RECORDS
    return [gg.record_line(l[0], int(l[1:].split(",")[0]), l.split(",", 1)[1]) for l in lines]


def loaded_current(defaults, text, name):
    """A current-version inch file loaded: its records over the defaults, the suppressions
    still at -1 made 0, the MDFA name and the output codes without text made invalid."""
    work = gg.loaded(defaults, text)
    for k in range(0, 75):
        if work.I[289 + k] == -1:
            work.I[289 + k] = 0
        if work.I[364 + k] == -1:
            work.I[364 + k] = 0
    gg.opened(work, name)
    return work


def write(path, lines):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("".join(line + "\n" for line in lines))


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else HERE
    defaults, _ = gg.load_defaults()

    mill = defaults.copy()
    gg.opened(mill, "newmill.mdfa")
    gg.consistent(mill)
    out = Listing(mill)
    complete(out)
    write(os.path.join(outdir, "new_mill.lst"), out.lines)

    centre_lines = centre_file()
    write(os.path.join(outdir, "centre.mdfa"), centre_lines)
    text = "".join(line + "\n" for line in centre_lines)
    centre = loaded_current(defaults, text, "centre.mdfa")
    out = Listing(centre)
    m_codes(out)
    write(os.path.join(outdir, "centre_mcodes.lst"), out.lines)
    centre = loaded_current(defaults, text, "centre.mdfa")
    out = Listing(centre)
    limits(out)
    write(os.path.join(outdir, "centre_limits.lst"), out.lines)


if __name__ == "__main__":
    main()
