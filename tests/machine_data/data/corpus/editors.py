"""The answers of each editor the corpus fills in, one function an editor (or a part of one), and
the records each answer is meant to write. Every function starts at the screen the editor opens
with and ends where the editor returns; arguments left None are not touched."""
from corpus_kit import (DEFAULTS, ZarvError, code, code_fields, edit_menu, fmt, fmt_address, fmt_decimals,
                        fmt_digits, fmt_length, fmt_sign, fmt_valid, group_valid, code_valid, word_validity,
                        yes_no, yes_no_items)

# ---- machine tool type --------------------------------------------------------------------------

TYPE_ITEMS = {
    "lathe": "2 AXIS LATHE OR 4 AXIS NON-MERGING LATHE",
    "merging": "4 AXIS MERGING LATHE",
    "mill": "MILL, 2 OR MORE AXES",
    "punch": "PUNCH",
    "edm": "EDM, 2 AXIS OR 4 AXIS",
    "centre": "PRODUCTION CENTER (LATHE AND MILL)",
}
TYPE_NUMBER = {"lathe": 0, "merging": 0, "mill": 1, "punch": 2, "edm": 3, "centre": 1}


def machine_type(s, kind):
    """Chooses the machine type; the type's own set-up editor follows (edm_setup, punch_cycles,
    merging_control, production_centre)."""
    edit_menu(s, "MACHINE TOOL TYPE - ")
    s.editor = "MACHINE TOOL TYPE"
    s.choose(TYPE_ITEMS[kind], "MACHINE TOOL TYPE")
    s.want(("I", 1), TYPE_NUMBER[kind], "machine tool type " + kind)


EDM_MODES = {  # output mode I(1710): (menu item, value)
    "mcs": ("ABSOLUTE OR INCREMENTAL VALUES WITH RESPECT TO THE", 1),
    "abs rpc": ("ABSOLUTE VALUES MEASURED FROM THE REFERENCE", 2),
    "incr rpc": ("INCREMENTAL VALUES MEASURED FROM THE REFERENCE", 4),
    "inclination": ("INCLINATION WITH RESPECT TO THE PLANES PARALLEL", 3),
}


def edm_setup(s, axes, mode=None, wire_height=None, height_format=None, height_code=None,
              height_default=None):
    """The wire EDM set-up after the EDM machine type: two or four axes; for four, the
    secondary plane output mode and the wire height distance parameter (wire_height True/False,
    its format 14 fields as a dict for fmt, its G code 431 fields as a dict for code, its
    default M(49))."""
    s.choose("TWO AXIS" if axes == 2 else "FOUR AXIS", "EDM, 2 AXIS OR 4 AXIS")
    s.want(("I", 1709), 1 if axes == 2 else 2, "%d-axis wire EDM" % axes)
    s.want(("I", 1032), 7, "wire EDM: tool axis method")
    if axes == 2:
        s.want(fmt_address(21), "Q", "2-axis EDM: secondary axis Q (format 21)")
        s.want(fmt_address(22), "R", "2-axis EDM: secondary axis R (format 22)")
        s.want(fmt_valid(21), 1, "2-axis EDM: Q axis valid")
        s.want(fmt_valid(22), 1, "2-axis EDM: R axis valid")
        return
    if wire_height is not None:
        s.choose("SECONDARY PLANE & REF PLANE DISTANCE PARAMETER", "EDM PARAMETER DEFINITIONS")
        s.choose("OUTPUT THE DISTANCE PARAMETER", "WIRE HEIGHT DISTANCE PARAMETER")
        yes_no(s, "OUTPUT THE DISTANCE PARAMETER", wire_height)
        s.want(("L", 730), wire_height, "4-axis EDM: wire height output")
        s.want(fmt_valid(14), 1 if wire_height else 2, "4-axis EDM: wire height format 14 validity")
        if wire_height:
            fmt(s, 14, "DISTANCE PARAMETER FORMAT", what="wire height (format 14)",
                **(height_format or {}))
            code(s, 431, "G CODE FOR WIRE HEIGHT", what="G code for wire height (431)",
                 **(height_code or {}))
        if height_default is not None:
            s.choose("DISTANCE PARAMETER DEFAULT", "WIRE HEIGHT DISTANCE PARAMETER")
            s.number_answer(height_default)
            s.want(("M", 49), height_default, "4-axis EDM: wire height default")
        s.done("WIRE HEIGHT DISTANCE PARAMETER")
    m = mode or "mcs"
    if mode is not None:
        s.choose("SECONDARY PLANE COORDINATE OUTPUT MODE", "EDM PARAMETER DEFINITIONS")
        s.choose(EDM_MODES[mode][0], "SECONDARY PLANE COORDINATE OUTPUT MODE")
    s.want(("I", 1710), EDM_MODES[m][1], "4-axis EDM: secondary plane output mode " + m)
    s.done("EDM PARAMETER DEFINITIONS")
    qr = m == "inclination"
    s.want(fmt_address(21), "Q" if qr else "U", "4-axis EDM: secondary axis address (format 21)")
    s.want(fmt_address(22), "R" if qr else "V", "4-axis EDM: secondary axis address (format 22)")
    s.want(fmt_valid(21), 1, "4-axis EDM: secondary axis valid (format 21)")
    s.want(fmt_valid(22), 1, "4-axis EDM: secondary axis valid (format 22)")


# ---- wire EDM commands --------------------------------------------------------------------------

FLUSH_NOZZLE = {"ON": 283, "OFF": 284, "ON,UPPER": 285, "OFF,UPPER": 286, "ON,LOWER": 287,
                "OFF,LOWER": 288, "ON,ALL": 289, "OFF,ALL": 290, "ON,FLOOD": 293, "OFF,FLOOD": 294}
FLUSH_PRESSURE = {"LOW": 297, "MEDIUM": 296, "HIGH": 295}
FLUSH_TANK = {"IN": 298, "OUT": 299}


def flush(s, nozzle=None, pressure=None, pressure_format=None, next_block=None, tank=None):
    """FLUSH: valid; the nozzle and pressure codes (dicts of minor word -> code text, made
    valid as M codes), the pressure value format 25 (a dict for fmt), the flush in the next
    block, the tank codes."""
    word_validity(s, "FLUSH", 1)
    s.want(("I", 760), 1, "FLUSH valid")
    s.want(group_valid(12), 1, "FLUSH: coolant/flush group 12 valid")
    s.choose("FLUSHING CYCLE", "FLUSH OUTPUT REQUIREMENTS")
    for word, text in (nozzle or {}).items():
        n = FLUSH_NOZZLE[word]
        s.choose("CODE FOR " + word, "FLUSHING NOZZLE PARAMETERS")
        code(s, n, "CODE FOR " + word, text=text, valid=True, what="FLUSH/%s code (%d)" % (word, n))
    s.done("FLUSHING NOZZLE PARAMETERS")
    for word, text in (pressure or {}).items():
        n = FLUSH_PRESSURE[word]
        s.choose("CODE FOR " + word, "FLUSHING PRESSURE PARAMETERS")
        code(s, n, "CODE FOR " + word, text=text, valid=True, what="FLUSH/%s code (%d)" % (word, n))
    s.done("FLUSHING PRESSURE PARAMETERS")
    s.want(fmt_valid(25), 1, "FLUSH: pressure value format 25 valid")
    fmt(s, 25, "FORMAT FOR PRESSURE VALUE", what="FLUSH pressure value (format 25)",
        **(pressure_format or {}))
    yes_no(s, "IS THE FLUSH TO BE OUTPUT IN NEXT BLOCK?", bool(next_block))
    s.want(("L", 831), bool(next_block), "FLUSH in the next block")
    if tank:
        s.choose("FLUSHING TANK", "FLUSH OUTPUT REQUIREMENTS")
        for word, text in tank.items():
            n = FLUSH_TANK[word]
            s.choose("CODE FOR " + word, "FLUSHING TANK PARAMETERS")
            code(s, n, "CODE FOR " + word, text=text, valid=True,
                 what="FLUSH/%s code (%d)" % (word, n))
        s.done("FLUSHING TANK PARAMETERS")
    s.done("FLUSH OUTPUT REQUIREMENTS")


def stan(s, register=None, next_block=None):
    """STAN: taper as slope and angle, or through the taper register format 27 (a dict for
    fmt); the taper in the next block."""
    if register is None:
        s.choose("SLOPE, ANGLE (values)", "WIRE INCLINATION(TAPER) FORMAT")
        s.want(("L", 828), True, "STAN: taper as slope and angle")
    else:
        s.choose("REGISTER", "WIRE INCLINATION(TAPER) FORMAT")
        s.want(("L", 828), False, "STAN: taper through a register")
        fmt(s, 27, "FORMAT FOR TAPER REGISTER", what="STAN taper register (format 27)", **register)
    yes_no(s, "IS THE TAPER TO BE OUTPUT IN NEXT BLOCK?", bool(next_block))
    s.want(("L", 835), bool(next_block), "STAN: taper in the next block")


def code_screen(s, word, validity_entry, title, items, state=1):
    """A command whose screen is a list of output codes (POWER, OPSTOP's kin): the word's
    validity, then each (item text, code number, code fields) edited."""
    word_validity(s, word, state)
    s.want(("I", validity_entry), state, word + " word validity")
    if state != 1:
        return
    for item, n, fields in items:
        s.choose(item, title)
        code(s, n, item, what="%s %s (code %d)" % (word, item, n), **fields)
    s.done(title)


def load_wire(s, **fields):
    """LOAD/WIRE of a wire EDM: valid, its code 450."""
    word_validity(s, "LOAD/WIRE", 1)
    s.want(("I", 851), 1, "LOAD/WIRE valid")
    code(s, 450, "MAJOR WORD LOAD/WIRE", what="LOAD/WIRE code (450)", **fields)


POWER_CODES = {"N": 452, "0": 453, "INTENS,ON": 454, "INTENS,OFF": 455}


def power(s, codes=None, register=None, next_block=None):
    """POWER of a wire EDM: valid; its codes (dict of minor word -> code fields for code), the
    power register format 26 (made valid; a dict for fmt), the power in the next block."""
    word_validity(s, "POWER", 1)
    s.want(("I", 759), 1, "POWER valid")
    for word, fields in (codes or {}).items():
        n = POWER_CODES[word]
        s.choose("POWER/%s CODE" % word, "MAJOR WORD POWER")
        code(s, n, "POWER/%s CODE" % word, what="POWER/%s code (%d)" % (word, n), **fields)
    s.done("MAJOR WORD POWER")
    s.want(fmt_valid(26), 1, "POWER: power register format 26 valid")
    fmt(s, 26, "FORMAT FOR POWER REGISTER", what="POWER register (format 26)", **(register or {}))
    yes_no(s, "IS THE POWER TO BE OUTPUT IN NEXT BLOCK?", bool(next_block))
    s.want(("L", 832), bool(next_block), "POWER in the next block")


def single_code(s, word, validity_entry, n, title, state=1, **fields):
    """STOP, OPSTOP, UNLOAD: the word's validity, then its one code (made valid) edited."""
    word_validity(s, word, state)
    s.want(("I", validity_entry), state, word + " word validity")
    if state == 1:
        code(s, n, title, what="%s code (%d)" % (word, n), **fields)
        if fields.get("valid") is False and word in ("STOP", "UNLOAD/WIRE"):
            s.want(("I", validity_entry), 2 if word == "STOP" else 0,
                   "%s code left not valid: the word not valid" % word)


# ---- punch --------------------------------------------------------------------------------------

NIBBLE_TYPES = {
    "generated": ("POSTPROCESSOR GENERATES ALL PUNCH LOCATIONS", 1),
    "interpolated": ("CONTROL INTERPOLATES TO PROGRAMMED CL POSITION", 2),
    "radius angle": ("CONTROL INTERPOLATES TO PROGRAMMED CL POSITION", 3),
}
PAIRED_NIBBLE = {  # item text -> first code
    "G CODE(S) TO TURN ON NIBBLE MODE": 59, "M CODE(S) TO TURN ON NIBBLE MODE": 273,
    "G CODE(S) TO TURN OFF NIBBLE MODE": 61, "M CODE(S) TO TURN OFF NIBBLE MODE": 275,
    "G CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE": 63,
    "M CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE": 277,
    "G CODE(S) TO PUNCH SINGLE HOLE": 65, "M CODE(S) TO PUNCH SINGLE HOLE": 279,
    "G CODE(S) TO POSITION AND DONT PUNCH": 67, "M CODE(S) TO POSITION AND DONT PUNCH": 281,
}


def paired_codes(s, title, item, first, second=None):
    """A paired code item: the first code's fields, then (when it stays valid) the second's."""
    n = PAIRED_NIBBLE[item]
    s.choose(item, title)
    code(s, n, item, what="%s, 1st (code %d)" % (item, n), **first)
    if "2ND " + item in s.screen():
        code(s, n + 1, "2ND " + item, what="%s, 2nd (code %d)" % (item, n + 1), **(second or {}))
    elif second is not None:
        raise ZarvError("no second code of " + item)


def punch_cycles(s, valid=True, nibble=None, nibble_codes=None, distances=None, single=None,
                 circular=None, radius_formats=None, tangent=None, distance_format=None,
                 atangl=None, feed_programmed=None, hits=None):
    """The punch set-up after the PUNCH machine type. nibble is a key of NIBBLE_TYPES;
    nibble_codes and single dicts of paired item -> (first code fields, second code fields or
    None); distances (maximum, minimum) between punch centres; circular a function answering the
    circular interpolation nibble parameters; radius_formats the fields of formats 4, 5, 6, 16
    (a dict k -> fields); distance_format the fields of format 61; atangl the fields of format
    22 (ATANGL valid) or False (not valid); the punch time calculation: positioning at the
    programmed feed rate, hits per minute."""
    s.editor = "MACHINE TOOL TYPE"
    s.choose("VALID" if valid else "NOT VALID", "PUNCH CYCLES AVOID,PUNCH,STEP,SCALOP")
    s.want(("I", 1425), 1 if valid else 2, "punch cycles " + ("valid" if valid else "not valid"))
    if not valid:
        return
    item, value = NIBBLE_TYPES[nibble]
    s.choose(item, "NIBBLE (CYCLE/STEP,CYCLE/SCALOP) OUTPUT TYPE", nth=2 if value == 3 else 1)
    s.want(("I", 1424), value, "nibble output type " + nibble)
    s.want(("I", 1647), value, "nibble output type " + nibble + " (repeated)")
    title = "PUNCH CYCLES PARAMETERS DEFINITION"
    if nibble_codes or distances:
        s.choose("NIBBLE (CYCLE/STEP,CYCLE/SCALOP) PARAMETERS", title)
        t = "NIBBLE (CYCLE/STEP,CYCLE/SCALOP) PARAMETERS"
        for item_, (first, second) in (nibble_codes or {}).items():
            paired_codes(s, t, item_, first, second)
        if distances:
            for item_, v, m in (("MAXIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", distances[0],
                                 42),
                                ("MINIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", distances[1],
                                 43)):
                s.choose(item_, t)
                s.number_answer(v)
                s.want(("M", m), v, item_.lower())
        s.done(t)
    if single:
        s.choose("SINGLE PUNCH (CYCLE/PUNCH) PARAMETERS", title)
        for item_, (first, second) in single.items():
            paired_codes(s, "SINGLE PUNCH (CYCLE/PUNCH) PARAMETERS", item_, first, second)
        s.done("SINGLE PUNCH (CYCLE/PUNCH) PARAMETERS")
    if circular:
        s.choose("CIRCULAR INTERPOLATION NIBBLE PARAMETERS", title)
        circular(s)
    s.done(title)
    if value == 3:
        titles = {4: "RADIUS PARAMETER FOR NIBBLING",
                  5: "CIRCULAR NIBBLING START ANGLE, LINEAR MOTION ANGLE",
                  6: "CIRCULAR ANGLE, DELTA DEGREES", 16: "PUNCH DIAMETER"}
        names = {4: "nibble radius", 5: "nibble start angle", 6: "nibble delta angle",
                 16: "punch diameter"}
        for k in (4, 5, 6, 16):
            fmt(s, k, titles[k], what="%s (format %d)" % (names[k], k),
                **(radius_formats or {}).get(k, {}))
            s.want(fmt_valid(k), 1, "%s format %d valid" % (names[k], k))
        yes_no(s, "WILL TOOL BE DRIVEN TANGENT TO THE PART GEOMETRY?", bool(tangent))
        s.want(("L", 725), bool(tangent), "tool driven tangent to the part geometry")
    else:
        s.want(fmt_valid(16), 2, "no punch diameter: format 16 not valid")
    if value in (2, 3):
        fmt(s, 61, "DISTANCE PARAMETER BETWEEN NIBBLE PUNCH CENTERS",
            what="distance between nibble punch centres (format 61)", **(distance_format or {}))
        s.want(fmt_valid(61), 1, "distance between punch centres format 61 valid")
    if atangl:
        s.choose("VALID", "PUNCH CYCLE PARAMETER ATANGL")
        s.want(fmt_address(22), "C", "ATANGL made valid: address C")
        fmt(s, 22, "ATANGL FORMAT DEFINITION", what="ATANGL (format 22)", **atangl)
        s.want(fmt_valid(22), 1, "ATANGL valid")
    else:
        s.choose("NOT VALID", "PUNCH CYCLE PARAMETER ATANGL")
        s.want(fmt_valid(22), 2, "ATANGL not valid")
    t = "PUNCH TIME CALCULATION PARAMETERS"
    if feed_programmed is not None:
        s.toggle_to("FEED RATE USED FOR POSITIONING TIME CALCULATIONS",
                    "PROGRAMMED FEED RATE" if feed_programmed else "RAPID FEED RATE")
        s.want(("I", 1707), 2 if feed_programmed else 1,
               "positioning time at the programmed feed rate")
    if hits is not None:
        s.choose("NUMBER OF HITS PER MINUTE", t)
        s.number_answer(hits)
        s.want(("I", 1708), hits, "hits per minute")
    s.done(t)


# ---- turrets and the merging lathe --------------------------------------------------------------

HEAD_NAMES = {"FRONT": 148, "REAR": 149, "SIDE": 94, "SADDLE": 150, "RIGHT": 24, "LEFT": 8}


def real_item(s, title, item, value, entry, meaning):
    """A real (or dimensional) item of a status screen: chosen, answered, expected."""
    s.choose(item, title)
    s.number_answer(value)
    s.want(entry, value, meaning)


def turret(s, heads=None, face=None, faces=None, names=None, control=None, head_codes=None,
           merging=None, distances=None, dependent=None, misc=None):
    """TURRET: valid; HEADS (1 or 2) with the tool format 26 (FACE valid; a dict for fmt), the
    face numbers (max, min for one head; max, min independent, max, min dependent for two),
    the head names (independent, dependent), the head control ("non-merging" with the head
    control codes, a dict item -> code fields; or "merging" with `merging`, a function that
    answers the merging control editor), the head distances (x, y), the dependent head's
    toggles (a set of "reverse", "mirror z", "mirror x"); then `misc`, a function answering
    TURRET MISCELLANEOUS from its screen."""
    word_validity(s, "TURRET", 1)
    s.want(("I", 809), 1, "TURRET valid")
    t = "MAJOR WORD TURRET"
    if heads:
        s.choose("HEADS", t)
        s.choose("ONE" if heads == 1 else "TWO", "HOW MANY HEADS?")
        word_validity(s, "FACE", 1)
        fmt(s, 26, "FORMAT FOR TOOL CODE", what="TURRET tool code (format 26)", **(face or {}))
        s.want(("I", 648), 3 if heads == 1 else 1, "TURRET: %d head(s)" % heads)
        s.want(("I", 649), 3 if heads == 1 else 1, "TURRET: %d head(s)" % heads)
        if heads == 1:
            h = "ONE HEAD"
            if faces:
                real_item(s, h, "MAXIMUM FACE NUMBER", faces[0], ("R", 30), "maximum face number")
                real_item(s, h, "MINIMUM FACE NUMBER", faces[1], ("R", 32), "minimum face number")
            s.done(h)
        else:
            h = "TWO HEADS"
            if faces:
                for item, v, r in (("MAX FACE NUMBER INDEPENDENT HEAD", faces[0], 30),
                                   ("MIN FACE NUMBER INDEPENDENT HEAD", faces[1], 32),
                                   ("MAX FACE NUMBER DEPENDENT HEAD", faces[2], 31),
                                   ("MIN FACE NUMBER DEPENDENT HEAD", faces[3], 33)):
                    real_item(s, h, item, v, ("R", r), item.lower())
            if names:
                for item, name, i in (("NAME OF INDEPENDENT HEAD", names[0], 1181),
                                      ("NAME OF DEPENDENT HEAD", names[1], 1182)):
                    s.choose(item, h)
                    s.choose(name, item)
                    s.want(("I", i), HEAD_NAMES[name], item.lower() + " " + name)
            if control == "non-merging":
                s.choose("TWO TURRET LATHE HEAD CONTROL", h)
                s.choose("NON-MERGING, HEADS ARE FIXED DISTANCE APART",
                         "TWO TURRET LATHE HEAD CONTROL")
                s.want(("I", 1166), 0, "two heads, not merging")
                s.want(fmt_valid(52), 2, "not merging: axis synchronization format 52 not valid")
                for item, fields in (head_codes or {}).items():
                    n = {"G1": 435, "M1": 269, "G2": 436, "M2": 270}[item]
                    label = s.screen().split("\n")
                    s.ask("HEAD CONTROL CODES", {"G1": 1, "M1": 2, "G2": 3, "M2": 4}[item])
                    code(s, n, "CODE TO DESIGNATE", what="head designation code %d" % n, **fields)
                s.done("HEAD CONTROL CODES")
            elif control == "merging":
                s.choose("TWO TURRET LATHE HEAD CONTROL", h)
                s.choose("MERGING, HEADS ARE INDEPENDENTLY CONTROLLED",
                         "TWO TURRET LATHE HEAD CONTROL")
                merging(s)
            if distances:
                real_item(s, h, "X DISTANCE INDEPENDENT TO DEPENDENT HEAD", distances[0], ("M", 13),
                          "X distance independent to dependent head")
                real_item(s, h, "Y DISTANCE INDEPENDENT TO DEPENDENT HEAD", distances[1], ("M", 14),
                          "Y distance independent to dependent head")
            for key, item, l in (("reverse", "REVERSE CIRCULAR G CODES FOR DEPENDENT HEAD", 586),
                                 ("mirror z", "MIRROR CL DATA ABOUT Z AXIS FOR DEPENDENT HEAD",
                                  585),
                                 ("mirror x", "MIRROR CL DATA ABOUT X AXIS FOR DEPENDENT HEAD",
                                  735)):
                if dependent and key in dependent:
                    s.toggle_to(item, "YES")
                    s.want(("L", l), True, item.lower())
            s.done(h)
    if misc:
        s.choose("TURRET MISCELLANEOUS", t)
        misc(s)
    s.done(t)


MERGE_TYPES = {1: "CONTROL DOES MERGING, G OR M CODES DEFINE",
               2: "WORD ADDRESS CHARACTERS DETERMINE HEAD TO BE",
               3: "SEQUENCE NUMBER CHARACTER DETERMINES HEAD TO"}
MERGE_ADDRESSES = {  # key: (item text, independent entry, dependent entry)
    "X": ("CHARACTER FOR X DIMENSION", 10, 189), "Z": ("CHARACTER FOR Z DIMENSION", 9, 188),
    "I": ("CHARACTER FOR CIRCLE CENTER I DIMENSION", 13, 192),
    "K": ("CHARACTER FOR CIRCLE CENTER K DIMENSION", 12, 191),
    "LEAD FACE": ("CHARACTER FOR THREAD LEAD FACE PARAMETER", 27, 206),
    "LEAD TURN": ("CHARACTER FOR THREAD LEAD TURN PARAMETER", 28, 207),
    "PREP": ("CHARACTER FOR PREPARATORY FUNCTION", 40, 219),
}
MERGE_FEEDS = {
    "IPM": ("CHARACTER FOR IPM/MMPM FEED RATE", 105,
            263), "IPR": ("CHARACTER FOR IPR/MMPR FEED RATE", 106, 264),
    "FRN": ("CHARACTER FOR FRN FEED RATE", 107,
            265), "VARIABLE LEAD": ("CHARACTER FOR THREAD VARIABLE LEAD", 93, 266),
    "TOOL": ("CHARACTER FOR TOOL SELECTION CODE", 34, 213),
}


def merge_characters(s, table, answers):
    """The merging control's word address characters screen: each key of answers (a key of
    table) answered for the independent and the dependent head; None leaves a head's
    character. The preparatory function character is copied into the codes' own characters."""
    t = "WORD ADDRESS CHARACTERS MERGING CONTROL"
    for key, (ind, dep) in (answers or {}).items():
        item, ci, cd = table[key]
        for nth, text, c in ((1, ind, ci), (2, dep, cd)):
            if text is None:
                continue
            s.choose(item, t, nth=nth, prefix=True)
            s.text_answer(text)
            s.want(("C", c), text,
                   "%s, %s head" % (item.lower(), "independent" if nth == 1 else "dependent"))
            if key == "PREP":
                for k in range((41 if nth == 1 else 220), (49 if nth == 1 else 228)):
                    s.want(("C", k), text, "preparatory function character copied")
    s.done(t)


MERGE_MISC_CODES = [433, 267, 434, 268, 435, 269, 436, 270]


def merging_control(s, ctype, sync=None, addresses=None, seq=None, feeds=None, codes=None,
                    sfm=None, toggles=None):
    """The four-axis merging lathe control editor. ctype 1, 2 or 3. Type 1: sync False (axis
    synchronization codes not valid) or a dict: format (fmt fields of format 52), initial,
    increment (integers), turret, coolnt, rapid (True to output with), spindl (0..2). Type 2:
    addresses and feeds, dicts of key -> (independent, dependent) characters. Types 2 and 3:
    seq, the (independent, dependent) sequence number characters. Then the miscellaneous
    screen: codes (dict code number -> code fields; items 1 to 8), sfm (two selectors' code
    fields as (head 1, head 2)), toggles (a set of the items 11 to 14 to switch on: "op n",
    "reverse", "mirror z", "mirror x")."""
    ed = s.editor
    s.choose(MERGE_TYPES[ctype], "FOUR AXIS MERGING LATHE CONTROL TYPE", prefix=True)
    s.want(("I", 1166), ctype, "merging lathe control type %d" % ctype)
    if ctype == 1:
        yes_no(s, "ARE AXIS SYNCHRONIZATION CODES VALID?", bool(sync))
        s.want(("I", 930), 1 if sync else 2, "axis synchronization codes validity")
        s.want(("L", 591), bool(sync), "axis synchronization codes used")
        for i in (1192, 1195, 1196, 1197):
            s.want(("I", i), 1 if sync else 2, "OP minor word validity")
        if sync:
            t = "CONTROL MERGING"
            if "format" in sync:
                s.choose("WORD ADDRESS FOR AXIS SYNCHRONIZATION", t)
                fmt(s, 52, "AXIS SYNCHRONIZATION CHARACTER",
                    what="axis synchronization (format 52)",
                    **sync["format"])
            for key, item, i in (("initial", "INTIAL AXIS SYNCHRONIZATION VALUE", 1205),
                                 ("increment", "INCREMENT BETWEEN AXIS SYNCHRONIZATION CODES",
                                  1206)):
                if key in sync:
                    s.choose(item, t)
                    s.choose("VALID", item)
                    s.number_answer(sync[key])
                    s.want(("I", i), sync[key], item.lower())
            for key, item, i in (("turret", "SYNCHRONIZATION CODE OUTPUT WITH TURRET", 1207),
                                 ("coolnt", "SYNCHRONIZATION CODE OUTPUT WITH COOLNT", 1209),
                                 ("rapid", "SYNCHRONIZATION CODE OUTPUT WITH RAPID", 8010)):
                if key in sync:
                    s.toggle_to(item, "YES" if sync[key] else "NO")
                    s.want(("I", i), 1 if sync[key] else 2, item.lower())
            if "spindl" in sync:
                item = "SYNCHRONIZATION CODE OUTPUT WITH SPINDL"
                s.choose(item, t)
                s.choose(["ONLY 1ST BLOCK OF SPINDL", "IN ALL SPINDL BLOCKS",
                          "NONE"][sync["spindl"]], item)
                s.want(("I", 1208), sync["spindl"], item.lower())
            s.done(t)
    else:
        s.want(("I", 930), 2, "merging by characters: no axis synchronization codes")
    if ctype == 2:
        merge_characters(s, MERGE_ADDRESSES, addresses)
    if ctype in (2, 3):
        t = "SEQUENCE NUMBER CHARACTER MERGING CONTROL"
        if ctype == 3:
            for ci, cd in ((105, 263), (106, 264), (107, 265), (93, 266)):
                s.drop(("C", cd))
        for nth, text, c in ((1, (seq or (None, None))[0], 54), (2, (seq or (None, None))[1], 233)):
            if text is None:
                continue
            s.choose("SEQUENCE NUMBER CHARACTER", t, nth=nth, prefix=True)
            s.text_answer(text)
            s.want(("C", c), text,
                   "sequence number character, %s head"
                   % ("independent" if nth == 1 else "dependent"))
            if nth == 1:
                s.want(("C", 88), text[0], "sequence number character copied")
        s.done(t)
    if ctype == 2:
        merge_characters(s, MERGE_FEEDS, feeds)
    t = "MISCELLANEOUS MERGING PARAMETERS"
    for n, fields in (codes or {}).items():
        s.ask(t, MERGE_MISC_CODES.index(n) + 1)
        code(s, n, "CODE TO", what="merging code %d" % n, **fields)
    for item, sel, n, fields in ((9, 1066, 437, (sfm or (None, None))[0]),
                                 (10, 1067, 438, (sfm or (None, None))[1])):
        if fields is None:
            continue
        s.ask(t, item)
        code(s, n, "SFM CONTROLLING HEAD", what="SFM controlling head G code %d" % n, ignore=False,
             **fields)
        s.want(("I", sel), 1 if fields.get("valid") else 2, "SFM controlling head selector")
    for key, item, l in (("op n", 11, 558), ("reverse", 12, 586), ("mirror z", 13, 585),
                         ("mirror x", 14, 735)):
        if toggles and key in toggles:
            s.ask(t, item)
            s.want(("L", l), True, "merging parameter item %d on" % item)
    s.done(t)
    s.editor = ed


# ---- LOAD and ADJUST ----------------------------------------------------------------------------

SPINDLE_NAMES = {"FRONT": 148, "REAR": 149, "LEFT": 8, "RIGHT": 24, "HIGH": 62, "LOW": 63}
ADJUST_TYPES = {"register": ("OFFSET REGISTER ONLY", 1),
                "register g": ("OFFSET REGISTER AND G CODE", 2),
                "g": ("G CODE ONLY", 3)}


def off_validity(s):
    """The ADJUST,OFF validity I(1121) as the answers so far left it."""
    value = s.expected.get(("I", 1121), (None,))[0]
    return int(value) if value is not None else DEFAULTS.I[1121]


def adjust(s, valid=1, on=None, adjust_format=None, combined=None, registers=None, g_codes=None,
           off=None, off_register=None, off_code=None, held_z=None):
    """ADJUST (from LOAD or TURRET): its validity (1, 2, 3); the ON code type (a key of
    ADJUST_TYPES) with the adjust format 27, combined with the tool code (None, or True/False
    for the tool code on the left), the register range (max, min), the G codes (dict PLUS /
    MINUS / ON -> code fields); the OFF word validity `off` (1, 2, 3) with its type, register
    code and G code 209 fields; the code held for Z motion."""
    word_validity(s, "ADJUST", valid)
    for e in (717, 643, 720, 721, 652):
        s.want(("I", e), valid, "ADJUST validity")
    # I(651) also holds the OFF validity: a valid ADJUST leaves it with OFF's, I(1121)
    s.want(("I", 651), valid if valid != 1 else off_validity(s),
           "ADJUST validity (OFF's while valid)")
    if valid != 1:
        return
    t = "ADJUST CODE TYPE"
    if on:
        s.choose('ADJUST CODE TYPE FOR "ON" or "n"', t)
        item, v = ADJUST_TYPES[on]
        s.choose(item, 'ADJUST,ON or "n" CODE TYPE')
        s.want(("I", 1469), v, "ADJUST,ON code type " + on)
        if v in (1, 2):
            fmt(s, 27, "FORMAT FOR ADJUST CODE", what="ADJUST code (format 27)",
                **(adjust_format or {}))
            r = "ADJUST OFFSET REGISTER PARAMETERS"
            if combined is not None:
                s.choose("OFFSET REG CODE COMBINED WITH TOOL CODE?", r)
                yes_no(s, "OFFSET REG CODE COMBINED WITH TOOL CODE?", True)
                yes_no(s, "IS TOOL CODE ON LEFT IN COMBINED CODE?", combined)
                s.want(("L", 465), True, "offset register code combined with the tool code")
                s.want(("L", 466), combined, "tool code on the left in the combined code")
                s.want(("I", 905), 2, "offset register code combined")
            if registers:
                real_item(s, r, "MAXIMUM OFFSET REGISTER NUMBER", registers[0], ("R", 34),
                          "maximum offset register")
                real_item(s, r, "MINIMUM OFFSET REGISTER NUMBER", registers[1], ("R", 35),
                          "minimum offset register")
            s.done(r)
        if v in (2, 3):
            g = "ADJUST G CODES"
            for word, fields in (g_codes or {}).items():
                n, sel = {"PLUS": (206, 1122), "MINUS": (207, 1123), "ON": (208, 1125)}[word]
                s.choose({"PLUS": "G CODE ADJUST PLUS", "MINUS": "G CODE ADJUST MINUS",
                          "ON": "G CODE ADJUST ON OR DEFAULT"}[word], g)
                code(s, n, word, what="ADJUST/%s G code (%d)" % (word, n), ignore=False, **fields)
                if "valid" in fields:
                    s.want(("I", sel), 1 if fields["valid"] else 2, "ADJUST/%s selector" % word)
            s.done(g)
    if off is not None:
        s.choose('ADJUST CODE TYPE FOR "OFF"', t)
        word_validity(s, "OFF", off)
        s.want(("I", 1121), off, "ADJUST,OFF validity")
        s.want(("I", 718), off, "ADJUST,OFF validity (copy)")
        s.want(("I", 651), off, "ADJUST,OFF validity (copy)")
        if off == 1:
            otype = ("register" if off_code is None
                     else "g" if off_register is None else "register g")
            item, v = ADJUST_TYPES[otype]
            s.choose(item, "ADJUST,OFF CODE TYPE")
            s.want(("I", 1470), v, "ADJUST,OFF code type " + otype)
            o = 'ADJUST CODE TYPE FOR "OFF"'
            if off_register is not None:
                s.choose("ADJUST,OFF OFFSET REG CODE", o)
                s.number_answer(off_register)
                s.want(("R", 48), off_register, "ADJUST,OFF offset register code")
            if off_code is not None:
                s.choose("ADJUST,OFF G CODE", o)
                code(s, 209, "OFF", what="ADJUST,OFF G code (209)", ignore=False, **off_code)
            s.done(o)
    if held_z is not None:
        s.choose("SHOULD ADJUST CODE BE HELD FOR Z MOTION?", t)
        yes_no(s, "SHOULD ADJUST CODE BE HELD FOR Z MOTION?", held_z)
        s.want(("L", 443), held_z, "ADJUST held for Z motion")
    s.done(t)


def load(s, spindles=None, tool=None, adjust_=None, state=1):
    """LOAD: valid; HEADS with two spindles (a dict: names (independent, dependent), codes (dict
    code number -> fields of 215, 405, 216, 406), distances (x, y) into M(13), M(14)) or one
    (spindles == 1); TOOL (a dict: format (fields of format 26), m (fields of code 204), g
    (fields of code 205), time (R(846)), dwell (seconds), manual (fields of code 239), cancel
    (toggle), max, min, default tool numbers, toggles (a set of T code rules)); ADJUST (a dict
    of arguments of adjust)."""
    word_validity(s, "LOAD", state)
    s.want(("I", 851), state, "LOAD validity")
    if state != 1:
        return
    t = "MAJOR WORD LOAD"
    if spindles:
        s.choose("HEADS", t)
        if spindles == 1:
            s.choose("ONE", "NUMBER OF SPINDLES")
            for i in (724, 725, 726):
                s.want(("I", i), 2, "one spindle")
        else:
            s.choose("TWO", "NUMBER OF SPINDLES")
            for i in (724, 725, 726):
                s.want(("I", i), 1, "two spindles")
            p = "PARAMETERS FOR TWO SPINDLES"
            names = spindles.get("names")
            if names:
                for item, name, i in (("NAME OF INDEPENDENT SPINDLE", names[0], 1181),
                                      ("NAME OF DEPENDENT SPINDLE", names[1], 1182)):
                    s.choose(item, p)
                    s.choose(name, item)
                    s.want(("I", i), SPINDLE_NAMES[name], item.lower() + " " + name)
            for n, fields in spindles.get("codes", {}).items():
                item = {215: "M-CODE FOR INDEPENDENT SPINDLE",
                        405: "G-CODE FOR INDEPENDENT SPINDLE",
                        216: "M-CODE FOR DEPENDENT SPINDLE", 406: "G-CODE FOR DEPENDENT SPINDLE"}[n]
                s.choose(item, p)
                code(s, n, item, what="%s (%d)" % (item.lower(), n), **fields)
            if "distances" in spindles:
                x, y = spindles["distances"]
                real_item(s, p, "X DISTANCE INDEPENDENT TO DEPENDENT SPINDL", x, ("M", 13),
                          "X distance independent to dependent spindle")
                real_item(s, p, "Y DISTANCE INDEPENDENT TO DEPENDENT SPINDL", y, ("M", 14),
                          "Y distance independent to dependent spindle")
            s.done(p)
    if tool:
        s.choose("TOOL", t)
        word_validity(s, "TOOL", 1)
        fmt(s, 26, "FORMAT FOR TOOL CODE", what="LOAD tool code (format 26)",
            **tool.get("format", {}))
        tp = "TOOL PARAMETERS"
        c = "TOOL CHANGE REQUIREMENTS"
        s.choose(c, tp)
        if "m" in tool:
            s.choose("M-CODE FOR AUTO TOOL CHANGE", c)
            yes_no(s, "IS M CODE REQUIRED FOR TOOL CHANGE", True)
            code(s, 204, "M-CODE FOR AUTO TOOL CHANGE", what="tool change M code (204)",
                 **tool["m"])
        if "g" in tool:
            s.choose("G-CODE FOR AUTO TOOL CHANGE", c)
            yes_no(s, "IS G CODE REQUIRED FOR TOOL CHANGE", True)
            code(s, 205, "G-CODE FOR AUTO TOOL CHANGE", what="tool change G code (205)",
                 **tool["g"])
        if "m" in tool or "g" in tool:
            s.want(("I", 1161), ("m" in tool) + 2 * ("g" in tool),
                   "tool change M and G codes required")
        if "time" in tool:
            real_item(s, c, "TIME FOR AUTO TOOL CHANGE", tool["time"], ("R", 846),
                      "time for auto tool change")
        if "dwell" in tool:
            s.choose("DOES TOOL CHANGE REQUIRE A DWELL?", c)
            yes_no(s, "DOES TOOL CHANGE REQUIRE A DWELL?", True)
            s.number_answer(tool["dwell"])
            s.want(("L", 474), True, "tool change requires a dwell")
            s.want(("R", 932), tool["dwell"], "dwell seconds with the T code")
        if "manual" in tool:
            s.choose("CODE FOR MANUAL TOOL CHANGE", c)
            code(s, 239, "CODE FOR MANUAL TOOL CHANGE", what="manual tool change code (239)",
                 **tool["manual"])
        if tool.get("cancel") is not None:
            s.toggle_to("OUTPUT G CODE TO CANCEL CYCLE?", "YES" if tool["cancel"] else "NO")
            s.want(("L", 688), tool["cancel"], "G code to cancel a cycle at tool change")
        s.done(c)
        if any(k in tool for k in ("max", "min", "default", "toggles")):
            tc = "T CODE REQUIREMENTS"
            s.choose(tc, tp)
            for key, item, r in (("max", "MAXIMUM TOOL NUMBER", 848),
                                 ("min", "MINIMUM TOOL NUMBER", 849),
                                 ("default", "DEFAULT TOOL NUMBER", 847)):
                if key in tool:
                    real_item(s, tc, item, tool[key], ("R", r), item.lower())
            for item, l in (("MUST T CODE BE OUTPUT IF SAME AS SELECT/TOOL?", 580),
                            ("MUST T CODE BE SAME AS THE SELECT/TOOL?", 581),
                            ("IS TOOL CHANGE T CODE TOOL TO BE UNLOADED?", 600),
                            ("OUTPUT T CODE FOR MANUAL LOAD?", 830)):
                if item in tool.get("toggles", ()):
                    s.toggle_to(item, "YES")
                    s.want(("L", l), True, item.lower())
            s.done(tc)
        s.done(tp)
    if adjust_ is not None:
        s.choose("ADJUST", t)
        adjust(s, **adjust_)
    s.done(t)


# ---- ROTATE -------------------------------------------------------------------------------------

ROTARY_PLANES = {"XY": ("XY PLANE (USUALLY C AXIS)", 3), "ZX": ("ZX PLANE (USUALLY B AXIS)", 2),
                 "YZ": ("YZ PLANE (USUALLY A AXIS)", 1)}
ROTARY_TYPES = {"index table": ("INDEX OR POSITIONING TABLE", 0),
                "rotary": ("CONTOURING ROTARY OR TILTING TABLE", 1),
                "swivel": ("CONTOURING SWIVELING HEAD",
                           2), "index swivel": ("INDEX OR POSITIONING SWIVELING HEAD", 3)}
TABLE_OUTPUTS = {"word rapid": ("WORD ADDRESS WITH RAPID G CODE", 1),
                 "word": ("WORD ADDRESS WITH NO RAPID G CODE", 4),
                 "hyperdex": ("HYPERDEX TABLE", 2), "m per stop": ("ONE M CODE PER STOP", 3),
                 "char per stop": ("ONE CHARACTER CODE PER STOP",
                                   5), "m defines": ("M CODE DEFINES POSITION", 6)}
DIRECTION_ITEMS = ["SIGN OF ANGLE, PLUS IS CLW, MINUS IS CCLW",
                   "ROTARY AXIS ROTATES CLW TO A LARGER ANGLE",
                   "M CODES FORCE DIRECTION OF ROTATION", "ROTATION IS ALWAYS CLW",
                   "ROTATION IS ALWAYS CCLW",
                   "ROTATION IS ALWAYS SHORTEST DIRECTION",
                   "SIGN OF ANGLE, MINUS IS CLW, PLUS IS CCLW",
                   "ROTARY AXIS ROTATES CCLW TO A LARGER ANGLE"]


def table_positions(s, title, positions=None, angles=None, m_codes=None):
    if positions is not None:
        s.choose("THE NUMBER OF TABLE POSITIONS", title)
        s.number_answer(positions)
        s.want(("I", 984), positions, "number of table positions")
    if angles:
        s.choose("ANGULAR TABLE POSITIONS", title)
        for j, v in enumerate(angles, start=1):
            s.choose("TABLE POSITION %2d" % j, "ANGULAR TABLE POSITIONS")
            s.number_answer(v)
            s.want(("R", 859 + j), v, "angle of table position %d" % j)
        s.done("ANGULAR TABLE POSITIONS")
    if m_codes:
        s.choose("M CODES TO EXECUTE TABLE POSITIONS", title)
        for j, v in enumerate(m_codes, start=1):
            s.choose("M CODE FOR TABLE POSITION %2d" % j, "M CODES TO EXECUTE TABLE POSITIONS")
            s.number_answer(v)
            s.want(("I", 1712 + j), v, "M code of table position %d" % j)
        s.done("M CODES TO EXECUTE TABLE POSITIONS")


def rotary_axis(s, a, ax):
    """The parameters and limits of axis a (1 the 4th, 2 the 5th) from the axis dict (see
    rotate)."""
    name = "4th" if a == 1 else "5th"
    t = "PARAMETERS"
    if "increment" in ax:
        real_item(s, t, "MINIMUM ANGLE INCREMENT DEGREES", ax["increment"], ("R", 15 + a),
                  name + " axis minimum angle increment")
    if "direction" in ax:
        d = ax["direction"]
        s.choose("DIRECTION OF ROTATION DETERMINED BY", t)
        s.choose(DIRECTION_ITEMS[d - 1], "DIRECTION OF ROTATION DETERMINED BY")
        s.want(("I", 1291 + a), d, name + " axis direction rule %d" % d)
        if a == 2:
            s.want(("L", 456), d == 1, "5th axis turns by the sign of its angle")
        if d == 3:
            for item, n, fields in (("M CODE TO FORCE CLOCKWISE ROTATION", 160 + 2 * a,
                                     ax.get("clw", {})),
                                    ("M CODE TO FORCE COUNTER CLOCKWISE ROTATION", 161 + 2 * a,
                                     ax.get("cclw", {}))):
                if fields:
                    s.choose(item, "DIRECTION OF ROTATION M CODES")
                    code(s, n, item, what="%s axis %s (%d)" % (name, item.lower(), n), **fields)
            s.done("DIRECTION OF ROTATION M CODES")
    for key, item, r in (("max_angle", "MAXIMUM PROGRAMMABLE ANGLE", 7 + 2 * a),
                         ("min_angle", "MINIMUM PROGRAMMABLE ANGLE", 8 + 2 * a),
                         ("max_feed", "MAXIMUM DEGREES PER MINUTE", a),
                         ("min_feed", "MINIMUM DEGREES PER MINUTE", 855 + a)):
        if key in ax:
            real_item(s, t, item, ax[key], ("R", r), "%s axis %s" % (name, item.lower()))
    if "plane" in ax:
        item, v = ROTARY_PLANES[ax["plane"]]
        s.choose("PLANE OF ROTARY AXIS", t)
        s.choose(item, "PLANE OF ROTARY AXIS")
        s.want(("I", 1 + a), v, "%s axis in the %s plane" % (name, ax["plane"]))
    if "type" in ax:
        item, v = ROTARY_TYPES[ax["type"]]
        s.choose("ROTARY AXIS TYPE", t)
        s.choose(item, "ROTARY AXIS TYPE")
        s.want(("I", 3 + a), v, "%s axis type %s" % (name, ax["type"]))
        if v in (1, 2):
            s.want(("I", 983), 1, "contouring axis: word address output")
        else:
            out = ax.get("output", "word rapid")
            oitem, ov = TABLE_OUTPUTS[out]
            tt = "INDEX OR POSITIONING TABLE OUTPUT TYPE"
            s.choose(oitem, tt)
            s.want(("I", 983), ov, "table output " + out)
            if ov in (1, 4):
                if tt in s.screen():
                    s.choose(oitem, tt)
            else:
                s.want(("I", 1426), 1, "index table: tool axis method")
                if ov == 3:
                    table_positions(s, "ONE M CODE PER STOP", ax.get("positions"), ax.get("angles"))
                    if "index code" in ax:
                        s.choose("M CODE TO EXECUTE TABLE INDEX", "ONE M CODE PER STOP")
                        code(s, 259, "M CODE TO EXECUTE TABLE INDEX",
                             what="table index M code (259)",
                             **ax["index code"])
                    s.done("ONE M CODE PER STOP")
                elif ov == 6:
                    table_positions(s, "M CODE DEFINES POSITION", ax.get("positions"),
                                    ax.get("angles"),
                                    ax.get("m codes"))
                    s.done("M CODE DEFINES POSITION")
                elif ov == 5:
                    table_positions(s, "ONE CHARACTER PER STOP", ax.get("positions"),
                                    ax.get("angles"))
                    if "index char" in ax:
                        s.choose("CHARACTER CODE TO EXECUTE TABLE INDEX", "ONE CHARACTER PER STOP")
                        s.text_answer(ax["index char"])
                        s.want(("C", 423), ax["index char"],
                               "character code to execute a table index")
                    s.done("ONE CHARACTER PER STOP")
                elif ov == 2:
                    h = "HYPERDEX TABLE CLW AND CCLW M CODE STARTING BASE"
                    for key, item, i in (("clw base", "CLW M CODE STARTING BASE", 1704),
                                         ("cclw base", "CCLW M CODE STARTING BASE", 1705)):
                        if key in ax:
                            s.choose(item, h)
                            s.number_answer(ax[key])
                            s.want(("I", i), ax[key], "hyperdex " + item.lower())
                    s.done(h)
                s.choose("ENTRY COMPLETE", tt)
                s.want(fmt_valid(17), 1 if ov == 5 else 2, "index table: register 17 validity")
                s.want(("I", 1316), 1 if ov == 5 else 2, "index table: register 17 validity (copy)")
    if "factor" in ax:
        real_item(s, t, "CONVERSION FACTOR, DEGREES TO REVS OR INCHES", ax["factor"], ("R", 13 + a),
                  name + " axis conversion factor")
    if ax.get("reversed"):
        s.ask(t, 10)
        s.want(("L", 569 + a), True, name + " axis reverse cartesian rotation")
    if "radius" in ax:
        s.choose("RADIUS FROM CENTER OF ROTATION TO TOOL TIP", t)
        s.choose("OUTPUT TO TAPE" if ax["radius"] is not False else "NOT OUTPUT TO TAPE")
        s.want(("L", 578), ax["radius"] is not False, "radius to the tool tip output")
        s.want(fmt_valid(54), 1 if ax["radius"] is not False else 2,
               "radius parameter format 54 validity")
        if ax["radius"] is not False:
            fmt(s, 54, "FORMAT FOR RADIUS PARAMETER", what="radius parameter (format 54)",
                **ax["radius"])
    if "pivot" in ax:
        value, horizontal = ax["pivot"]
        s.choose("DISTANCE FROM PIVOT POINT TO SPINDLE GAGE LINE", t)
        s.number_answer(value)
        s.choose("HORIZONTAL AND VERTICAL APPLICATION ONLY" if horizontal
                 else "STANDARD - ALWAYS IN EFFECT",
                 "PIVOTZ APPLICATION")
        s.want(("M", 44), value, "distance from the pivot point to the gage line")
        s.want(("I", 2158), 1 if horizontal else 0, "PIVOTZ application")
    if "reset" in ax:
        r = ax["reset"]
        s.choose("RESET ROTARY TABLE", t)
        rt = "RESET ROTARY TABLE"
        if r.get("block") is not None:
            s.choose("RESET BLOCK", rt)
            s.choose(["ROTARY AXIS ONLY", "UNWIND CODE ONLY",
                      "UNWIND CODE AND ROTARY AXIS"][r["block"]], "RESET BLOCK")
            s.want(("I", 2169), r["block"], "reset block type %d" % r["block"])
            if r["block"] >= 1:
                s.text_answer(r["unwind"])
                s.want(("C", 493), r["unwind"], "unwind code")
            if r["block"] != 1 and "limit" in r:
                s.choose(["OUTPUT ", "OUTPUT VALID ROTARY POSITION CLOSEST TO PREVIOUS POSITION"]
                         [r["limit"] - 1],
                         "WHEN DESIRED ROTARY MOTION", prefix=True)
                s.want(("I", 1632), r["limit"], "output when a rotary motion violates the limits")
        s.done(rt)
    if "rounding" in ax:
        s.choose("MAXIMUM ALLOWABLE ERROR IN DEGREE ROUNDING", t)
        s.number_answer(ax["rounding"])
        s.want(("L", 839 + a), True, name + " axis rounding error checked")
        s.want(("R", 1261 + a), ax["rounding"], name + " axis largest rounding error")
    s.done(t)


def rotate(s, fourth=None, fifth=None, state=1, ask=True):
    """ROTATE: its validity; the 4th and 5th axes, each a dict: increment, direction (1 to 8;
    3 with clw and cclw code fields), max_angle, min_angle, max_feed, min_feed, plane (XY, ZX,
    YZ), type (a key of ROTARY_TYPES) with its output (a key of TABLE_OUTPUTS), positions,
    angles, m codes, index code, index char, clw base, cclw base; factor, reversed, radius (fmt
    fields of format 54, or False), pivot (distance, horizontal only), reset (dict block 0 to 2,
    unwind, limit 1 or 2), rounding; format (fmt fields of register 17 or 18), offset, zero
    (x, y, z; the 4th axis) or centres (x, y, z; the 5th axis)."""
    if ask:
        word_validity(s, "ROTATE", state)
    s.want(("I", 842), state, "ROTATE validity")
    if state != 1:
        return
    t = "ROTARY AXES"
    for a, ax in ((1, fourth), (2, fifth)):
        if ax is None:
            continue
        name = "4th" if a == 1 else "5th"
        s.choose("INDEPENDENT OR 4TH AXIS" if a == 1 else "DEPENDENT OR 5TH AXIS", t)
        s.choose("VALID" if ax else "NOT VALID", "%s AXIS ROTARY" % name.upper())
        if not ax:
            continue
        rotary_axis(s, a, ax)
        reg = 16 + a
        if TABLE_OUTPUTS[ax.get("output", "word rapid")][1] in (1, 4):
            s.want(fmt_valid(reg), 1, "register %d valid" % reg)
            if a == 1:
                s.want(("I", 1316), 1, "register 17 valid (copy)")
            fmt(s, reg,
                "%s AXIS %sWORD ADDRESS FORMAT" % (name.upper(), "ROTARY " if a == 1 else ""),
                what="%s axis (format %d)" % (name, reg), **ax.get("format", {}))
            if a == 1 and "format" in ax and "address" in ax["format"]:
                s.want(("C", 281), ax["format"]["address"],
                       "word address form of register 17's address")
            o = "%s AXIS ANGULAR OFFSET VALUE" % name.upper()
            if "offset" in ax:
                real_item(s, o, "THE ANGULAR OFFSET VALUE IS", ax["offset"],
                          ("R", 1092 if a == 1 else 1093),
                          name + " axis angular offset")
            s.done(o)
            z = ("MACHINE ZERO TO CENTER OF 4TH AXIS" if a == 1
                 else "CENTER OF 4TH AXIS TO CENTER OF 5TH AXIS")
            key, m0 = ("zero", 7) if a == 1 else ("centres", 25)
            for i, (item,
                    v) in enumerate(zip(("DELTA X DISTANCE", "DELTA Y DISTANCE",
                                         "DELTA Z DISTANCE"),
                                              ax.get(key, ()))):
                real_item(s, z, item, v, ("M", m0 + i), "%s: %s" % (z.lower(), item.lower()))
            s.done(z)
            if a == 2 and "IS B INCLINED TO C" in s.screen():
                yes_no(s, "IS B INCLINED TO C AT OTHER THAN 90 DEGREES?", "inclination" in ax)
                s.want(("L", 698), "inclination" in ax, "B inclined to C at other than 90 degrees")
                if "inclination" in ax:
                    real_item(s, "INCLINATION OF B AXIS TO C AXIS",
                              "ANGLE OF INCLINATION B AXIS TO C AXIS",
                              ax["inclination"], ("R", 1193), "angle of inclination of B to C")
                    s.done("INCLINATION OF B AXIS TO C AXIS")
        if ax.get("direction") == 3 and "plane" in ax:
            s.want(group_valid(12 + a), 1, "%s axis direction M codes group valid" % name)
    s.done(t)


# ---- production centre and SET ------------------------------------------------------------------

CENTRE_CODES = {210: "M CODE OUTPUT BY SET/MODE,MILL", 400: "G CODE OUTPUT BY SET/MODE,MILL",
                211: "M CODE OUTPUT BY SET/MODE,TURN", 401: "G CODE OUTPUT BY SET/MODE,TURN",
                212: "M CODE OUTPUT BY SET/MODE,PUNCH", 402: "G CODE OUTPUT BY SET/MODE,PUNCH",
                213: "M CODE OUTPUT BY SET/MODE,LASER", 403: "G CODE OUTPUT BY SET/MODE,LASER",
                214: "M CODE OUTPUT BY SET/MODE,ARC", 404: "G CODE OUTPUT BY SET/MODE,ARC"}


def production_centre(s, codes=None, system=None, x_diameter=None, y_diameter=None, radius=None,
                      cross=None, y_polar=None, arcs_polar=None, gohome=None, first=True):
    """The production centre parameters: codes (dict code -> fields of 210, 400, 211, 401), the
    mill coordinate system (1 cartesian, 2 polar, 3 either) with X and Y as diameters, the
    radius definition (1 to 3), cross drilling, Y output and arcs during polar; GOHOME decides
    the machining mode. `first`: the file was not yet a production centre."""
    t = "PRODUCTION CENTER PARAMETER DEFINITIONS"
    for n, fields in (codes or {}).items():
        s.choose(CENTRE_CODES[n], t)
        code(s, n, CENTRE_CODES[n], what="%s (%d)" % (CENTRE_CODES[n].lower(), n), **fields)
    if system is not None:
        s.choose("PRODUCTION CENTER MILL COORDINATE SYSTEM", t)
        s.choose(["CARTESIAN X,Y,Z", "POLAR, X (RADIUS OR DIAM), Z AND ROTARY ANGLE",
                  "CARTESIAN X,Y,Z OR POLAR"][system - 1],
                 "PRODUCTION CENTER MILL COORDINATE SYSTEM")
        s.want(("I", 1301), system, "production centre mill coordinate system %d" % system)
        st = ("CARTESIAN X,Y,Z MACHINE SYSTEM" if system == 1
              else "RADIUS(OR DIAM) AND ROTARY ANGLE MACHINE SYSTEM")
        if system == 1:
            s.want(("L", 733), False, "cartesian: no cross drilling")
        if system != 1:
            if radius is not None:
                s.choose("RADIUS(OR DIAM) DEFINITION (SET/TOOL,NORMAL)", st)
                s.choose(["POSTPROCESSOR DECIDES CLOSEST POSITION",
                          "RADIUS COORDINATE IS ALWAYS ON POSITIVE SIDE",
                          "RADIUS COORDINATE IS ALWAYS ON NEGATIVE SIDE"][radius - 1],
                         "MILL MODE RADIUS DEFINITION")
                s.want(("I", 1387), radius, "mill mode radius definition %d" % radius)
            if cross is not None:
                s.choose("CROSS DRILLING OPERATION (SET/TOOL,THRU)", st)
                s.toggle_to("ALLOW THE TOOL TO CROSS CENTER-LINE ?", "YES" if cross else "NO")
                s.done("CROSS DRILLING OPERATION (SET/TOOL,THRU)")
                s.want(("L", 733), cross, "cross drilling allowed")
            yes_no_items(s, ((y_polar, "YAXIS OUTPUT DURING POLAR?", 823),
                             (arcs_polar, "OUTPUT G,I,J,K FOR ARC DURING POLAR?", 825)))
        for v, item, l, txt in ((x_diameter, "X RADIUS OR DIAMETER OUTPUT?", 747, "X IS "),
                                (y_diameter, "Y RADIUS OR DIAMETER OUTPUT?", 826, "Y IS ")):
            if v is not None:
                s.toggle_to(item, txt + ("DIAMETER" if v else "RADIUS"))
                s.want(("L", l), v, txt.lower() + ("a diameter" if v else "a radius"))
        s.done(st)
    if gohome is not None:
        s.toggle_to("GOHOME DETERMINES MACHINING MODE(MILL-TURN)", "YES" if gohome else "NO")
        s.want(("L", 829), gohome, "GOHOME decides the machining mode")
    s.done(t)
    s.want(("I", 1300), 1, "production centre")
    s.want(("I", 1), 1, "production centre: a mill")
    if system == 2:
        s.want(("I", 1426), 1, "polar production centre: tool axis method")
    if first:
        sysv = system or 1
        if sysv in (1, 3):
            s.want(("I", 1311), 1, "mill side Y valid")
            s.want(("I", 1314), 1, "mill side J valid")
        else:
            s.want(("I", 1311), 2, "mill side Y not valid")
            s.want(("I", 1315), 2, "mill side K not valid")
        for i, (lt,
                ml) in enumerate(zip(["Z", "X", "", "K", "I", "", "", "S"],
                                     ["X", "Y", "Z", "I", "J", "K", "", "S"])):
            s.want(("C", 267 + i), lt, "lathe side address of format %d" % (i + 1))
            s.want(("C", 275 + i), ml, "mill side address of format %d" % (i + 1))


def set_switch(s, state=1, switch_format=None, max_=None, min_=None, on=None, off=None, held=None):
    """SET's SET/SWITCH: its selector (1, 2, 3, also the validity of format 28); when valid the
    switch code format 28, the switch numbers, the ON and OFF codes (reals; False for not
    valid), held for motion."""
    s.choose("SET SWITCH", "SET OUTPUT REQUIREMENTS")
    word_validity(s, "SET/SWITCH", state)
    s.want(("I", 1034), state, "SET/SWITCH selector")
    s.want(fmt_valid(28), state, "switch code format 28 validity")
    if state != 1:
        return
    fmt(s, 28, "FORMAT FOR SWITCH CODE", what="switch code (format 28)", **(switch_format or {}))
    t = "SWITCH PARAMETERS"
    if max_ is not None:
        real_item(s, t, "MAXIMUM SWITCH NUMBER", max_, ("R", 926), "maximum switch number")
    if min_ is not None:
        real_item(s, t, "MINIMUM SWITCH NUMBER", min_, ("R", 927), "minimum switch number")
    for v, item, word, sel, r in ((on, "SWITCH ON CODE", "ON", 1151, 78),
                                  (off, "SWITCH OFF CODE", "OFF", 1152, 77)):
        if v is None:
            continue
        s.choose(item, t)
        word_validity(s, word, 1 if v is not False else 2)
        s.want(("I", sel), 1 if v is not False else 2, "SET/SWITCH,%s selector" % word)
        if v is not False:
            s.number_answer(v)
            s.want(("R", r), v, "SET/SWITCH,%s code" % word)
    if held is not None:
        s.toggle_to("SWITCH CODE HELD FOR MOTION?", "YES" if held else "NO")
        s.want(("L", 467), held, "switch code held for motion")
    s.done(t)


def set_(s, switch=None, paired=None):
    """SET: valid; `switch` the arguments of set_switch; `paired` a dict: call (1 to 4), name,
    changeover (dict code -> fields), or None."""
    word_validity(s, "SET", 1)
    s.want(("I", 863), 1, "SET valid")
    if switch is not None:
        set_switch(s, **switch)
    if paired is not None:
        s.choose("PAIRED MDF", "SET OUTPUT REQUIREMENTS")
        yes_no(s, "PAIRED MDF REQUIRED?", True)
        s.want(("L", 693), True, "paired MDF required")
        s.choose(["SET/MODE,MILL", "SET/MODE,TURN", "SET/MODE,PUNCH",
                  "SET/MODE,LASER"][paired["call"] - 1],
                 "COMMAND TO CALL THIS MDF IS")
        s.want(("I", 1685), paired["call"], "command that calls this MDF")
        yes_no(s, "IS THIS MDF MILL HALF OF PROD-CTR PAIR?", False)
        s.want(("I", 1300), 0, "not the mill half of a production centre")
        s.want(("I", 1301), 0, "not the mill half of a production centre")
        s.text_answer(paired["name"])
        s.want(("C", 418), paired["name"], "name of the paired MDF")
        for n, fields in paired.get("changeover", {}).items():
            s.choose(CENTRE_CODES[n], "PAIRED MDF CHANGE-OVER G & M CODES")
            code(s, n, CENTRE_CODES[n], what="%s (%d)" % (CENTRE_CODES[n].lower(), n), **fields)
        s.done("PAIRED MDF CHANGE-OVER G & M CODES")
    s.done("SET OUTPUT REQUIREMENTS")


# ---- THREAD -------------------------------------------------------------------------------------

def thread(s, cycle=None, lead=None, lead_format=None, max_lead=None, min_lead=None, max_rpm=None,
           constant=None, incr=None, decr=None, modifier=None, modifier_held=False, fine=None,
           finish=None, modifier_format=None, turn=None, face=None, modal=None):
    """THREAD: valid; the cycle type (1 multiple blocks, 2 one block); lead "IK" or an address
    ("E", "F") with format 19's fields; lead limits; constant lead G code 55; INCR and DECR
    (code fields of 57 and 56, valid or not; `modifier` the variable lead modifier address asked
    after either is valid; `modifier_held` when format 22 belongs to another command on this
    machine); FINE (format 21 fields, or False for not valid); FINISH (address, digits,
    decimals); the modifier format (digits, decimals through format 22); the M codes of thread
    turning and facing (code fields, or False); lead modal or not."""
    word_validity(s, "THREAD", 1)
    s.want(("I", 812), 1, "THREAD valid")
    if cycle is not None:
        item = ["MULTIPLE THREAD CYCLE OUTPUT BLOCKS, ONE",
                "ONE THREAD CYCLE OUTPUT BLOCK, FOLLOWED"][cycle - 1]
        s.choose(item, "THREAD CYCLE TYPE")
        if "THREAD CYCLE TYPE" in s.screen() and "THREAD PARAMETERS" not in s.screen():
            s.choose(item, "THREAD CYCLE TYPE")
        s.want(("I", 1754), cycle, "thread cycle type %d" % cycle)
    elif "THREAD CYCLE TYPE" in s.screen():
        s.ask("THREAD CYCLE TYPE", "")
    t = "THREAD PARAMETERS"
    if lead is not None:
        s.choose("LEAD OUTPUT AS I & K OR E OR F?", t)
        s.choose("I AND K" if lead == "IK" else "E OR F", "HOW IS LEAD OUTPUT?")
        lf = dict(lead_format or {})
        if lead != "IK":
            lf["address"] = lead
        fmt(s, 19, "FORMAT FOR LEAD", what="thread lead (format 19)", **lf)
        s.want(("I", 712), 1 if lead == "IK" else 2, "thread lead output " + lead)
        s.want(fmt_valid(19), 1, "thread lead format 19 valid")
        s.want(fmt_valid(20), 1 if lead == "IK" else 2, "thread lead format 20 validity")
        if lead != "IK":
            s.want(("C", 94), lead, "thread lead address")
            if "digits" in lf:
                s.want(("I", 1029), lf["digits"], "thread lead digits")
            if "decimals" in lf:
                s.want(("I", 1030), lf["decimals"], "thread lead decimal places")
    for v, item, m in ((max_lead, "MAXIMUM LEAD", ("M", 21)), (min_lead, "MINIMUM LEAD", ("M", 22)),
                       (max_rpm, "MAXIMUM RPM FOR THREADING", ("R", 84))):
        if v is not None:
            real_item(s, t, item, v, m, item.lower())
    if constant is not None:
        s.choose("G CODE FOR CONSTANT LEAD THREAD", t)
        code(s, 55, "G CODE FOR CONSTANT LEAD THREAD", what="constant lead G code (55)", **constant)
    for fields, item, sel, n, word in ((incr, "G CODE FOR INCREASING LEAD THREAD", 735, 57, "INCR"),
                                       (decr, "G CODE FOR DECREASING LEAD THREAD", 734, 56,
                                        "DECR")):
        if fields is None:
            continue
        s.choose(item, t)
        code(s, n, word, what="THREAD/%s G code (%d)" % (word, n), ignore=False, **fields)
        on = fields.get("valid", True)
        s.want(("I", sel), 1 if on else 2, "THREAD/%s selector" % word)
        if on:
            s.text_answer(modifier)
            s.want(("C", 93), modifier, "variable lead modifier address")
            if not modifier_held:
                s.want(fmt_address(22), modifier, "variable lead modifier address (format 22)")
                s.want(fmt_valid(22), 1, "variable lead modifier format 22 valid")
    if fine is not None:
        s.choose("CHARACTER ADDRESS FOR FINE", t)
        word_validity(s, "FINE", 1 if fine is not False else 2)
        s.want(("I", 740), 1 if fine is not False else 2, "THREAD/FINE validity")
        if fine is not False:
            s.want(fmt_valid(21), 1, "FINE format 21 valid")
            fmt(s, 21, "FORMAT FOR FINE", what="THREAD FINE (format 21)", **fine)
    if finish is not None:
        s.choose("CHARACTER ADDRESS FOR FINISH", t)
        word_validity(s, "FINISH", 1)
        s.want(("I", 741), 1, "THREAD/FINISH valid")
        address, digits, decimals = finish
        s.text_answer(address)
        s.number_answer(digits)
        s.number_answer(decimals)
        s.want(("C", 92), address, "FINISH address")
        s.want(("I", 979), digits, "FINISH digits")
        s.want(("I", 980), decimals, "FINISH decimal places")
    if modifier_format is not None and modifier_held:
        # another setting holds format 22: THREAD says so and leaves it (and the modifier's
        # digits and decimals, which go through it)
        s.choose("FORMAT FOR VARIABLE LEAD MODIFIER", t)
        s.note("format 22 held: THREAD leaves the variable lead modifier format")
    elif modifier_format is not None:
        # edited through format 22 as a working copy: the modifier keeps its own address, digits
        # and decimals; while another command holds format 22 its fields stay that command's
        fields22 = [("C", 30), ("I", 535), ("I", 160), ("I", 235), ("I", 310), ("I", 385),
                    ("L", 33),
                    ("L", 499), ("C", 134)]
        before = {e: s.expected.get(e) for e in fields22}
        s.choose("FORMAT FOR VARIABLE LEAD MODIFIER", t)
        fmt(s, 22, "FORMAT FOR VARIABLE LEAD MODIFIER", what="variable lead modifier",
            **modifier_format)
        for e in fields22:
            if modifier_held or e in (("I", 160), ("I", 235), ("I", 535)):
                s.expected.pop(e, None)
                if modifier_held and before[e] is not None:
                    s.expected[e] = before[e]
        if "digits" in modifier_format:
            s.want(("I", 1077), modifier_format["digits"], "variable lead modifier digits")
        if "decimals" in modifier_format:
            s.want(("I", 1078), modifier_format["decimals"],
                   "variable lead modifier decimal places")
    for fields, item, n, r in ((turn, "M CODE REQUIRED FOR THREAD TURN?", 265, 949),
                               (face, "M CODE REQUIRED FOR THREAD FACE?", 266, 950)):
        if fields is None:
            continue
        s.choose(item, t)
        yes_no(s, item, fields is not False)
        s.want(("L", 557), fields is not False, "thread M codes required")
        if fields is not False:
            code(s, n, item, what="thread M code (%d)" % n, **fields)
        else:
            s.want(("R", r), -1.0, "no thread M code")
    if modal is not None:
        s.toggle_to("LEAD CODE(I & K OR E OR F) MODALITY", "MODAL" if modal else "NON-MODAL")
        s.want(("L", 566), not modal, "lead code not modal")
    s.done(t)


# ---- CUTCOM -------------------------------------------------------------------------------------

CUTCOM_TYPES = {"g": ("G-CODES", 1), "startup": ("G-CODES WITH I,J STARTUP (GE 1050)", 2),
                "vectors": ("P,Q VECTORS (CINCINNATI CNC)", 3),
                "agiecut": ("G-CODES (WITH AGIECUT BLOCK REARRANGEMENT)", 4),
                "pv": ("P, V CODES (CINCINNATI ACRA 5)", 5), "grinding": ("C AXIS GRINDING", 6)}
CUTCOM_WORDS = {  # minor word: (item, selector, code)
    "ON": ("DEFAULT CODE FOR ON", 1105, 107), "OFF": ("CODE FOR OFF", 1106, 108),
    "LEFT": ("CODE FOR LEFT", 1107, 109), "RIGHT": ("CODE FOR RIGHT", 1108, 110),
    "XYPLAN": ("CODE FOR XYPLAN", 1109, 100), "ZXPLAN": ("CODE FOR ZXPLAN", 1110, 101),
    "YZPLAN": ("CODE FOR YZPLAN", 1111, 102), "LINEAR": ("CODE FOR LINEAR", 1112, 422),
    "DIAMTR": ("CODE FOR DIAMTR", 1113, 423), "RADIUS": ("CODE FOR RADIUS", 1114, 424),
}
AGIECUT_CODES = {"STARTUP": ("CODE FOR STARTUP", 111), "1ST POINT": ("CODE FOR 1ST POINT", 112),
                 "2ND POINT": ("CODE FOR 2ND POINT",
                               113), "CONTINUOUS": ("CODE FOR CONTINUOUS CHANGE", 456)}
PLACEMENTS = ["WITH NEXT MOTION", "IMMEDIATELY", "IMMEDIATELY, REPEAT X,Y", "WITH X AND/OR Y NOT Z",
              "WITH X AND Y NOT Z"]


def cutcom_register(s, register):
    """The offset register question: register None (leave), False (not programmable) or (min,
    max, format 29 fields)."""
    yes_no(s, "IS THE CUTCOM OFFSET REGISTER PROGRAMMABLE?", bool(register))
    s.want(fmt_valid(29), 1 if register else 2, "CUTCOM offset register programmable")
    if register:
        lo, hi, f = register
        real_item(s, "CUTCOM OFFSET REGISTER", "MINIMUM OFFSET NUMBER", lo, ("R", 51),
                  "minimum cutcom offset number")
        real_item(s, "CUTCOM OFFSET REGISTER", "MAXIMUM OFFSET NUMBER", hi, ("R", 50),
                  "maximum cutcom offset number")
        s.done("CUTCOM OFFSET REGISTER")
        fmt(s, 29, "FORMAT FOR CUTCOM OFFSET CODE", what="CUTCOM offset code (format 29)", **f)


def cutcom_g_codes(s, ctype, codes=None, on=None, off=None, off_for_change=None, register=None,
                   distance=None, divide=None):
    t = "CUTCOM CONTROLLED BY G-"
    for word, fields in (codes or {}).items():
        if ctype == 4 and word in AGIECUT_CODES:
            item, n = AGIECUT_CODES[word]
            s.choose(item, t)
            code(s, n, item, what="CUTCOM %s code (%d)" % (word, n), **fields)
            continue
        item, sel, n = CUTCOM_WORDS[word]
        fields = dict(fields)
        ignore = fields.pop("ignore", False)
        s.choose(item, t)
        code(s, n, item, what="CUTCOM/%s code (%d)" % (word, n), ignore=ignore, **fields)
        if "valid" in fields:
            s.want(("I", sel), 1 if fields["valid"] else 3 if ignore else 2,
                   "CUTCOM/%s selector" % word)
    s.done(t)
    if ctype == 2:
        s.want(("I", 990), 2, "I,J start-up: CUTCOM/ON immediately")
        s.want(("I", 991), 2, "I,J start-up: CUTCOM/OFF immediately")
    for v, item, i in ((on, "HOW SHOULD CUTCOM/ON CODES BE OUTPUT?", 990),
                       (off, "HOW SHOULD CUTCOM/OFF CODES BE OUTPUT?", 991)):
        if v is not None:
            s.choose(item, t)
            s.choose(PLACEMENTS[v - 1], "CUTCOM CODE PLACEMENT")
            s.want(("I", i), v, item.lower())
    if off_for_change is not None:
        s.toggle_to("IS OFF CODE REQUIRED FOR LEFT/RIGHT CHANGE?",
                    "YES" if off_for_change else "NO")
        s.want(("L", 412), off_for_change, "OFF code required for a LEFT/RIGHT change")
    if register is not None:
        s.choose("IS OFFSET REGISTER PROGRAMMABLE?", t)
        cutcom_register(s, register)
    if distance is not None:
        s.choose("IS START-UP DISTANCE REGISTER PROGRAMMABLE?", t)
        yes_no(s, "IS THE CUTCOM START-UP DISTANCE PROGRAMMABLE?", bool(distance))
        s.want(fmt_valid(23), 1 if distance else 2, "CUTCOM start-up distance programmable")
        if distance:
            fmt(s, 23, "FORMAT FOR CUTCOM DISTANCE WORD",
                what="CUTCOM start-up distance (format 23)", **distance)
    if divide is not None:
        s.choose("DIVIDE FIRST & LAST CONTOUR?", t)
        s.choose("YES")
        s.number_answer(divide)
        s.want(("I", 8011), 1, "AGIECUT: divide the first and last contour")
        s.want(("M", 55), divide, "AGIECUT: divided contour length")
    s.done(t)


def cutcom(s, ctype, held21=False, held22=False, vectors=None, p_format=None, q_format=None,
           grinding=None, **g):
    """CUTCOM: valid; the control type (a key of CUTCOM_TYPES). G code types: codes (dict minor
    word -> code fields, "ignore" for a word left not valid), on and off placements (1 to 5),
    off_for_change, register (see cutcom_register), distance (format 23 fields or False),
    divide (AGIECUT's contour length). P,Q vectors: vectors (start, end: 1 normal, 2 the other),
    p_format and q_format (fields of formats 21, 22). P,V codes: p_format, register. Grinding: a
    dict: format (fields of register 18), axis (rotary_axis dict), offset, g (the G code
    arguments above, or None for no G codes). held21, held22: another command holds the
    format on this machine."""
    word_validity(s, "CUTCOM", 1)
    s.want(("I", 783), 1, "CUTCOM valid")
    item, v = CUTCOM_TYPES[ctype]
    s.choose(item, "HOW IS CUTTER COMPENSATION CONTROLLED?")
    s.want(("I", 958), v, "cutter compensation type " + ctype)
    if v in (1, 2, 4):
        s.want(group_valid(6), 1, "CUTCOM G codes: group 6 valid")
        if v == 2:
            for k, a, held in ((21, "X", held21), (22, "Y", held22)):
                if not held:
                    s.want(fmt_valid(k), 1, "I,J start-up format %d valid" % k)
                    s.want(fmt_address(k), a, "I,J start-up address")
                    s.want(fmt_length(k), 1, "I,J start-up address length")
                    s.want(fmt_sign(k), 1, "I,J start-up: plus suppressed")
                    s.want(("L", 161 + k), True, "I,J start-up: address only")
                    s.want(fmt_digits(k), 0, "I,J start-up: address only, no digits")
                    s.want(fmt_decimals(k), 0, "I,J start-up: address only, no decimal places")
        cutcom_g_codes(s, v, **g)
    elif v == 3:
        s.want(group_valid(6), 0, "P,Q vectors: group 6 not valid")
        s.want(fmt_valid(29), 2, "P,Q vectors: no offset register")
        t = "P,Q START AND END VECTORS"
        if vectors:
            for val, item_, i, texts in ((vectors[0], "THE P,Q START VECTOR DIRECTION IS", 1701,
                                          ("NORMAL TO TRAVEL DIR", "OPPOSITE TRAVEL DIR")),
                                         (vectors[1], "THE P,Q END VECTOR DIRECTION IS", 1702,
                                          ("NORMAL TO TRAVEL DIR", "ALONG TRAVEL DIR"))):
                s.toggle_to(item_, texts[val - 1])
                s.want(("I", i), val, item_.lower())
        s.done(t)
        if not held21:
            s.want(fmt_valid(21), 1, "P vector format 21 valid")
            pf = dict(p_format or {})
            pf.setdefault("address", "P")
            fmt(s, 21, "FORMAT FOR CUTCOM P-CODE", what="CUTCOM P vector (format 21)", **pf)
        if not held22:
            s.want(fmt_valid(22), 1, "Q vector format 22 valid")
            qf = dict(q_format or {})
            qf.setdefault("address", "Q")
            fmt(s, 22, "FORMAT FOR CUTCOM Q-CODE", what="CUTCOM Q vector (format 22)", **qf)
    elif v == 5:
        s.want(group_valid(6), 0, "P,V codes: group 6 not valid")
        if not held21:
            s.want(fmt_valid(21), 1, "P code format 21 valid")
            fmt(s, 21, "FORMAT FOR CUTCOM P-CODE", what="CUTCOM P code (format 21)",
                **(p_format or {}))
        cutcom_register(s, g.get("register", False))
    elif v == 6:
        s.want(fmt_valid(18), 1, "C axis grinding: register 18 valid")
        s.want(("I", 1426), 1, "C axis grinding: tool axis method")
        fmt(s, 18, "C AXIS GRINDING FORMAT", what="C axis grinding (format 18)",
            **grinding.get("format", {}))
        rotary_axis(s, 2, grinding.get("axis", {}))
        if "offset" in grinding:
            real_item(s, "C AXIS ANGULAR OFFSET VALUE", "THE ANGULAR OFFSET VALUE IS",
                      grinding["offset"],
                      ("R", 1093), "C axis angular offset")
        s.done("C AXIS ANGULAR OFFSET VALUE")
        gc = grinding.get("g")
        yes_no(s, "ARE G CODES REQUIRED?", gc is not None)
        s.want(group_valid(6), 1 if gc is not None else 0, "C axis grinding: G codes")
        if gc is not None:
            cutcom_g_codes(s, 6, **gc)


# ---- CYCLE --------------------------------------------------------------------------------------

CYCLE_AXIS_CHARS = {10: 310, 11: 307, 12: 313, 13: 341, 14: 344}  # + spindle axis (3: Z)
POSITIONING_ITEMS = ["X,Y OUTPUT IN THE CANNED CYCLE BLOCK",
                     "X,Y OUTPUT BEFORE THE CANNED CYCLE BLOCK",
                     "X,Y AND RAPID CLEARANCE POINT OUTPUT BEFORE",
                     "X,Y AND RAPID CLEARANCE POINT OUTPUT BEFORE CAN",
                     "X,Y,Z OUTPUT AFTER A DEFINITION BLOCK CYCLE G CODE",
                     "X,Y,Z+RAPTO OUTPUT IN RAPID MODE TO EXECUTE",
                     "X Y & RAPID CLEARANCE POINT OUTPUT BEFORE",
                     "X,Y OUTPUT AFTER THE CANNED CYCLE BLOCK"]
RAPTO_ITEMS = ["RAPID CLEARANCE POINT OUTPUT IN CANNED CYCLE BLOCK",
               "RAPID CLEARANCE POINT NOT OUTPUT WITH CANNED CYCLE",
               "RAPID CLEARANCE POINT DEFINED IN CYCLE", "RAPID CLEARANCE POINT IS DEFINED AS",
               "RAPTO VALUE USED ONLY FOR TIME CALCULATION"]
FEDTO_ITEMS = ["FEED DEPTH OUTPUT IN CANNED CYCLE BLOCK",
               "NEGATIVE INCREMENTAL DISTANCE FROM RAPID",
               "POSITIVE INCREMENTAL DISTANCE FROM RAPID",
               "PROGRAMMED FEDTO VALUE OUTPUT IN CANNED",
               "FEDTO VALUE USED ONLY FOR TIME CALCULATION"]
RTRCTO_ITEMS = ["THE RTRCTO MOVE WILL BE OUTPUT AFTER THE CANNED",
                "A AUTOMATIC RETRACT PLANE G-CODE WILL BE OUTPUT",
                "THE RETRCTO MOVE WILL BE OUTPUT IN THE CANNED",
                "THE PROGRAMMED RTRCTO VALUE MINUS THE RAPTO VALUE",
                "THE PROGRAMMED RTRCTO VALUE WILL BE OUTPUT IN THE",
                "THE PROGRAMMED RTRCTO VALUE WILL BE USED ONLY FOR"]
STEP_ITEMS = ["FEED INCREMENT (STEP) PARAMETER NOT TAPE", "FEED INCREMENT (STEP) OUTPUT IN CANNED",
              "FEED INCREMENT AND FEED INCREMENT MODIFIER",
              "FEED INCREMENT OUTPUT IN BLOCK BEFORE CYCLE"]
CYCLE_SCREENS = {"DRILL": "DRILL CYCLE", "BORE": "BORE CYCLE", "TAP": "TAP CYCLE",
                 "MILL": "MILL CYCLE",
                 "MANUAL": "MANUAL CYCLE"}


def cycle_types(s, first, value, what):
    for i in range(37):
        s.want(("I", first + i), value, what)


def exchanged_format(s, k, title, fields, what):
    """A cycle parameter format edited through the spindle axis characters (axis Z)."""
    fmt(s, k, title, what=what, **fields)
    if "address" in fields:
        s.want(("C", CYCLE_AXIS_CHARS[k] + 3), fields["address"], what + ": Z axis character")


def cycle_parameters(s, positioning=None, rapto=None, fedto=None, rtrcto=None, cam=None, step=None,
                     nodrag=None, back=None, rotary=None, cycle_off=None, feed_first=None,
                     held14=False):
    """The cycle parameters. positioning (1 to 8; 5 with the definition block code 17 fields as
    a second value); rapto (item 1 to 5, format 10 fields); fedto (item 1 to 5, format 11 fields,
    modal); rtrcto (item 1 to 6, format 12 fields or the dict of codes 118, 119); cam (format 58
    fields, modal) or False; step (item 1 to 4, format 13 fields, format 14 fields, modal);
    nodrag and back (format 16 fields); rotary (1 prior, 2 with); cycle_off (True/False);
    feed_first (True/False). held14: format 14 is the wire height of this machine."""
    t = "CYCLE PARAMETERS"
    if positioning is not None:
        p, codefields = positioning if isinstance(positioning, tuple) else (positioning, None)
        s.choose("CYCLE X,Y POSITIONING FORMAT", t)
        s.choose(POSITIONING_ITEMS[p - 1], "X,Y CYCLE POSITIONING BLOCKS", prefix=True,
                 nth=2 if p == 4 else 1)
        s.want(("I", 955), p - 1, "cycle X,Y positioning type %d" % p)
        if p == 5:
            code(s, 17, "DEFINTION BLOCK CYCLE G CODE", what="definition block cycle G code (17)",
                 **(codefields or {}))
    if rapto is not None:
        item, fields = rapto
        s.choose("RAPID CLEARANCE POINT (RAPTO)", t)
        s.choose(RAPTO_ITEMS[item - 1], "RAPID CLEARANCE POINT (RAPTO) OUTPUT TYPE", prefix=True)
        cycle_types(s, 92, item - 1, "RAPTO output type %d" % item)
        if item in (2, 5):
            s.want(fmt_valid(10), 2, "RAPTO not output: format 10 not valid")
        else:
            s.want(fmt_valid(10), 1, "RAPTO format 10 valid")
            exchanged_format(s, 10, "RAPTO OUTPUT FORMATS", fields, "RAPTO (format 10)")
    if fedto is not None:
        item, fields, modal = fedto
        s.choose("FEED DEPTH POINT (FEDTO)", t)
        s.choose(FEDTO_ITEMS[item - 1], "FEED DEPTH PARAMETER (FEDTO) OUTPUT TYPE", prefix=True)
        cycle_types(s, 55, item - 1, "FEDTO output type %d" % item)
        if item == 5:
            s.want(fmt_valid(11), 2, "FEDTO for time only: format 11 not valid")
        else:
            s.want(fmt_valid(11), 1, "FEDTO format 11 valid")
            exchanged_format(s, 11, "FEED TO DEPTH PARAMETER", fields, "FEDTO (format 11)")
            s.toggle_to("FEDTO PARAMETER IS", "MODAL" if modal else "NOT MODAL")
            s.want(("I", 1671), 1 if modal else 2, "FEDTO modality")
            s.done("FEDTO PARAMETER MODALITY")
    if rtrcto is not None:
        item, fields = rtrcto
        tt = "RETRACTION CLEARANCE PLANE (RTRCTO) OUTPUT TYPE"
        s.choose("RETRACT CLEARANCE POINT (RTRCTO)", t)
        s.choose(RTRCTO_ITEMS[item - 1], tt, prefix=True)
        cycle_types(s, 1429, item - 1, "RTRCTO output type %d" % item)
        if item == 2:
            s.want(group_valid(9), 1, "RTRCTO,AUTO G codes: group 9 valid")
            for n, f in fields.items():
                s.choose({118: "G CODE WHEN RTRCTO,AUTO IS PROGRAMMED",
                          119: "G CODE WHEN RTRCTO,AUTO IS NOT PROGRAMMED"}[n],
                         "AUTOMATIC RETRACT PLANE G-CODES")
                code(s, n, "RTRCTO,AUTO", what="automatic retract plane G code (%d)" % n, **f)
            s.done("AUTOMATIC RETRACT PLANE G-CODES")
        elif item in (3, 4, 5):
            s.want(fmt_valid(12), 1, "RTRCTO format 12 valid")
            exchanged_format(s, 12, "RTRCTO OUTPUT FORMATS", fields, "RTRCTO (format 12)")
        if tt in s.screen():
            s.choose(RTRCTO_ITEMS[item - 1], tt, prefix=True)
    if cam is not None:
        s.choose("CANNED CYCLE CAM", t)
        word_validity(s, "CAM", 1 if cam else 2)
        s.want(("I", 1646), 1 if cam else 2, "CAM validity")
        s.want(fmt_valid(58), 1 if cam else 2, "CAM format 58 validity")
        if cam:
            fields, modal = cam
            fmt(s, 58, "CAM OUTPUT FORMATS", what="CAM (format 58)", **fields)
            s.toggle_to("CAM IS", "MODAL" if modal else "NOT MODAL")
            s.want(("I", 1672), 1 if modal else 2, "CAM modality")
            s.done("CAM MODALITY")
    if step is not None:
        item, f13, f14, modal = step
        s.choose("INCREMENTAL FEEDS IN DEEP AND BRKCHP (STEP)", t)
        s.choose(STEP_ITEMS[item - 1], "INCREMENTAL FEEDS (STEP) FOR DEEP AND BRKCHP CYCLES",
                 prefix=True)
        s.want(("I", 130), item - 1, "STEP output type %d" % item)
        if item == 1:
            s.want(fmt_valid(13), 2, "no STEP: format 13 not valid")
            if not held14:
                s.want(fmt_valid(14), 2, "no STEP: format 14 not valid")
        elif item in (2, 3):
            s.want(fmt_valid(13), 1, "STEP format 13 valid")
            exchanged_format(s, 13, "FEED INCREMENT (STEP) FORMAT", f13 or {},
                             "STEP increment (format 13)")
            if item == 3:
                s.want(fmt_valid(14), 1, "STEP modifier format 14 valid")
                exchanged_format(s, 14, "FEED INCREMENT MODIFIER (STEP) FORMAT", f14 or {},
                                 "STEP modifier (format 14)")
            elif not held14:
                s.want(fmt_valid(14), 2, "STEP without its modifier: format 14 not valid")
            s.toggle_to("STEP PARAMETER(S) IS", "MODAL" if modal else "NOT MODAL")
            s.want(("I", 1673), 1 if modal else 2, "STEP modality")
            s.done("STEP PARAMETERS MODALITY")
        else:
            for k, a, title, f in ((13, "(TD", "FEED INCREMENT FOR CYCLE/DRILL,DEEP,STEP,N", f13),
                                   (14, "(FI", "FEED INCREMENT FOR CYCLE/DRILL,BRKCHP,STEP,N",
                                    f14)):
                if not (k == 14 and held14):
                    s.want(fmt_valid(k), 1, "SWINC step format %d valid" % k)
                    s.want(fmt_address(k), a, "SWINC step address")
                    s.want(("C", CYCLE_AXIS_CHARS[k] + 3), a,
                           "SWINC step address: Z axis character")
                    s.want(("C", 112 + k), ")", "SWINC step trailing character")
                    s.want(("L", 477 + k), True, "SWINC step trailing character required")
                    s.want(fmt_length(k), 3, "SWINC step address length")
                if k == 14 and held14:
                    # the wire height holds format 14: CYCLE says so and leaves it
                    continue
                fmt(s, k, title, what="SWINC step (format %d)" % k, **(f or {}))
    for v, item, i, title, other in ((nodrag, "CANNED CYCLE BORE/NODRAG PARAMETER", 956,
                                      "NODRAG ORIENT", "NODRAG ORIENT OUTPUT FORMATS"),
                                     (back, "CANNED CYCLE BORE/BACK PARAMETER", 957,
                                      "BORE/BACK PARAMETER", "BORE/BACK PARAMETER OUTPUT FORMATS")):
        if v is None:
            continue
        s.choose(item, t)
        s.choose("OUTPUT WORD ADDRESS IN CYCLE BLOCK" if v is not False else "NOT TAPE CONTROLLED",
                 title)
        s.want(("I", i), 1 if v is not False else 0, item.lower())
        if v is not False:
            s.want(fmt_valid(16), 1, "bore parameter format 16 valid")
            fmt(s, 16, other, what="bore parameter (format 16)", **v)
    if rotary is not None:
        s.choose("ROTARY COMBINED WITH CYCLE OUTPUT MODE", t)
        s.choose(["ROTARY MOVES OUTPUT PRIOR TO CANNED CYCLE BLOCK",
                  "ROTARY MOVES OUTPUT WITH CANNED CYCLE BLOCK"][rotary - 1],
                 "ROTARY COMBINED WITH CYCLE OUTPUT MODE")
        s.want(("I", 1397), rotary, "rotary moves with the cycle %d" % rotary)
    if cycle_off is not None:
        s.choose("CANCEL CYCLE FOR NON-CYCLE MOTION", t)
        yes_no(s, "OUTPUT CYCLE/OFF G CODE FOR NON-CYCLE MOTION", cycle_off)
        s.want(("I", 1466), 1 if cycle_off else 2, "CYCLE/OFF G code for non-cycle motion")
    if feed_first is not None:
        s.toggle_to("FEEDRATE OUTPUT BEFORE CYCLE BLOCK", "YES" if feed_first else "NO")
        s.want(("L", 839), feed_first, "feed rate output before the cycle block")
    s.done(t)


DRILL_COPIES = {19: 27, 20: 28, 21: 29, 22: 30}


def cycle(s, state=1, parameters=None, assignments=None, off=None, mill_contour=None, held14=False,
          held_formats=()):
    """CYCLE: its validity; the parameters (cycle_parameters arguments); the assignments: dict
    screen ("DRILL", "BORE", ...) -> dict (item text, code) -> code fields; the CYCLE/OFF code
    18 fields; for CYCLE/MILL left valid, mill_contour 0 (linear G code) or 1 (cycle G code).
    held_formats: the cycle parameter formats another setting outputs (left by CYCLE not
    valid)."""
    was_valid = s.current(("I", 830)) == "1"
    word_validity(s, "CYCLE", state)
    s.want(("I", 830), state, "CYCLE validity")
    if state != 1:
        if not was_valid:
            return  # confirmed not valid: the parameter formats stay as they are
        for k in range(10, 17):
            if k not in held_formats:
                s.want(fmt_valid(k), 2, "CYCLE not valid: cycle parameter format %d not valid" % k)
        s.want(("I", 1425), 2, "CYCLE not valid: punch cycles not valid")
        return
    t = "DEFINE CYCLE OUTPUT CODES"
    if parameters is not None:
        s.choose("PARAMETERS", t)
        cycle_parameters(s, held14=held14, **parameters)
    for screen, codes in (assignments or {}).items():
        s.choose(CYCLE_SCREENS[screen], t)
        st = "CYCLE %s ASSIGNMENTS" % screen
        for (item, n), fields in codes.items():
            s.choose(item, st)
            edited = any(s.changes(e, v) for e, v in code_fields(n, fields))
            code(s, n, item, what="%s code (%d)" % (item, n), **fields)
            if n in DRILL_COPIES and edited:
                m = DRILL_COPIES[n]
                if "text" in fields:
                    s.want(("C", 493 + m), fields["text"],
                           "%s copied to its countersink code %d" % (item, m))
                    s.want(("I", 4073 + m), len(fields["text"]),
                           "%s copied to code %d (length)" % (item, m))
                if "valid" in fields:
                    s.want(("I", 3473 + m), 1 if fields["valid"] else 0,
                           "%s copied to code %d (validity)" % (item, m))
            if n == 51 and "CYCLE MILL G CODE USED FOR CONTOURING" in s.screen():
                s.choose(["LINEAR MOTION G CODE", "CANNED CYCLE G CODE"][mill_contour],
                         "CYCLE MILL G CODE USED FOR CONTOURING")
                s.want(("I", 132), mill_contour, "CYCLE/MILL contouring G code")
        s.done(st)
    if off is not None:
        s.choose("CYCLE OFF", t)
        code(s, 18, "CYCLE OFF G CODE", what="CYCLE/OFF G code (18)", **off)
    s.done(t)


# ---- SPINDL -------------------------------------------------------------------------------------

S_FORMATS = {"RPM": (110, 699, 703, 684, 404), "SFM": (109, 700, 704, 685, 405),
             "SMM": (109, 701, 705, 696, 406), "MAXRPM": (401, 699, 703, 684, 404)}


def s_format(s, which, title, fields):
    """An S code format edited through the working format 25 and kept in entries of its own."""
    fmt(s, 25, title, what="%s S code" % which, **fields)
    for e in (("C", 33), ("I", 538), ("I", 163), ("I", 238), ("I", 313), ("I", 388), ("L", 36),
              ("L", 502), ("C", 137)):
        s.drop(e)  # format 25 is the working copy
    c, dg, dc, z, p = S_FORMATS[which]
    if "address" in fields:
        s.want(("C", c), fields["address"], "%s S code address" % which)
    if "digits" in fields:
        s.want(("I", dg), fields["digits"], "%s S code digits" % which)
    if "decimals" in fields:
        s.want(("I", dc), fields["decimals"], "%s S code decimal places" % which)
    if "zero" in fields:
        s.want(("I", z),
               {"NONE": 0, "TRAILING": 1, "LEADING": 2, "LEADING AND TRAILING": 3}[fields["zero"]],
               "%s S code zero suppression" % which)
    if "point" in fields:
        s.want(("L", p), fields["point"], "%s S code decimal point" % which)


def spindl(s, rpm=None, css=None, ranges=None, one_range=None, state=1, centre=None, mill=None,
           direction=None):
    """SPINDL: its validity. rpm: dict format (S format fields), g_code (code 114 fields),
    s_with_t, speed_code (code 271 fields). css: dict sfm (S format fields or False), smm
    (likewise), one_block, g_code (115 fields), max_rpm (value, S format fields), maxrpm_code
    (411), inhibit (263), cancel (264), startup ("radius" or "diameter", format fields, g92),
    g97, g95, ipr. ranges: dict count (1 to 10), dwell (seconds), m_codes (toggle), place (1 to
    3), limits (list of (max, min, range code fields)). one_range (max, min) with RANGE not
    valid. direction: dict taped (True/False: IS SPINDLE DIRECTION TAPE CONTROLLED?).
    centre: a production centre's spindle codes, 1 the same for both modes, 2 different:
    the menu then runs for the lathe mode with the arguments above and for the mill mode with
    `mill` (a dict of the same arguments). The RPM address is kept per mode (C(274) lathe, C(282)
    mill)."""
    word_validity(s, "SPINDL", state)
    s.want(("I", 807), state, "SPINDL validity")
    if state != 1:
        return
    if centre is None:
        spindl_menu(s, "MAJOR WORD SPINDL", rpm, css, ranges, one_range, direction)
        return
    s.choose(["MILL AND LATHE MODE HAVE SAME CODES FOR SPINDLE",
              "MILL AND LATHE MODE HAVE DIFFERENT CODES"][centre - 1],
             "SPINDLE CONTROL FOR PRODUCTION CENTERS")
    s.want(("I", 1302), centre, "production centre spindle codes")
    if centre == 1:
        spindl_menu(s, "MAJOR WORD SPINDL", rpm, css, ranges, one_range)
        address = (rpm or {}).get("format", {}).get("address")
        if address:
            s.want(("C", 274), address, "RPM address of the lathe mode")
            s.want(("C", 282), address, "RPM address of the mill mode")
        return
    spindl_menu(s, "MAJOR WORD SPINDL - PRODUCTION CENTER LATHE", rpm, css, ranges, one_range)
    address = (rpm or {}).get("format", {}).get("address")
    if address:
        s.want(("C", 274), address, "RPM address of the lathe mode")
    spindl_menu(s, "MAJOR WORD SPINDL - PRODUCTION CENTER MILL", **(mill or {}))
    address = ((mill or {}).get("rpm") or {}).get("format", {}).get("address")
    if address:
        s.want(("C", 282), address, "RPM address of the mill mode")


def spindl_menu(s, title, rpm=None, css=None, ranges=None, one_range=None, direction=None):
    """The SPINDL menu once (see spindl); title: its title (a production centre's mode)."""
    t = title
    if direction is not None:
        s.choose("DIRECTION", t)
        d = "SPINDLE DIRECTION"
        if direction.get("taped") is not None:
            taped = direction["taped"]
            s.toggle_to("IS SPINDLE DIRECTION TAPE CONTROLLED?", "YES" if taped else "NO")
            s.want(("L", 476), not taped, "spindle direction %stape controlled"
                   % ("" if taped else "not "))
        s.done(d)
    if rpm is not None:
        s.choose("RPM", t)
        word_validity(s, "RPM", 1)
        s_format(s, "RPM", "FORMAT FOR RPM S CODE", rpm.get("format", {}))
        r = "RPM MODE"
        if "g_code" in rpm:
            s.choose("G CODE FOR RPM MODE IS", r)
            code(s, 114, "G CODE FOR RPM MODE IS", what="RPM mode G code (114)", **rpm["g_code"])
        if rpm.get("s_with_t") is not None:
            s.toggle_to("SHOULD S CODE GO OUT WITH T CODE?", "YES" if rpm["s_with_t"] else "NO")
            s.want(("L", 444), rpm["s_with_t"], "S code with the T code")
        if "speed_code" in rpm:
            s.choose("SPINDLE SPEED CHANGE M CODE REQUIRED WITH S CODE", r)
            code(s, 271, "SPINDLE SPEED CHANGE M CODE", what="spindle speed change M code (271)",
                 **rpm["speed_code"])
        s.done(r)
    if css is not None:
        s.choose("CONSTANT SURFACE SPEED", t)
        for word, v in (("SFM", css.get("sfm")), ("SMM", css.get("smm"))):
            word_validity(s, word, 1 if v is not False and v is not None else 2)
            s.want(("I", 1060 if word == "SFM" else 1063), 1 if v else 2, "%s validity" % word)
            if v:
                s_format(s, word, "FORMAT FOR %s S CODE" % word, v)
        if not css.get("sfm") and not css.get("smm"):
            if s.current(("I", 830)) != "1" and s.current(fmt_valid(10)) == "1":
                # the start-up format is constant surface speed's only while SFM or SMM is
                # valid; then it is CYCLE's RAPTO format, not valid while CYCLE is not
                s.want(fmt_valid(10), 2, "CSS off, CYCLE not valid: format 10 not valid")
            css = {}  # neither speed mode: no CSS screen
        c = "CONSTANT SURFACE SPEED"
        if css.get("one_block") is not None:
            s.toggle_to("SHOULD ALL CSS DATA BE OUTPUT IN ONE BLOCK?",
                        "YES" if css["one_block"] else "NO")
            s.want(("L", 685), css["one_block"], "all CSS data in one block")
        for key, item, n in (("g_code", "G CODE FOR CSS MODE", 115),
                             ("maxrpm_code", "G CODE TO GO OUT WITH MAXRPM", 411),
                             ("inhibit", "CODE TO INHIBIT SFM DURING RAPID MOVES", 263),
                             ("cancel", "CODE TO CANCEL SFM INHIBIT", 264)):
            if key in css:
                s.choose(item, c)
                code(s, n, item, what="%s (%d)" % (item.lower(), n), **css[key])
                if n in (263, 264) and "valid" in css[key]:
                    s.want(("I", 1064 if n == 263 else 1065), 1 if css[key]["valid"] else 3,
                           "SFM inhibit selector")
        if "max_rpm" in css:
            value, f = css["max_rpm"]
            s.choose("MAX RPM DURING CSS", c)
            word_validity(s, "MAXRPM", 1)
            s.want(("I", 1058), 1, "MAXRPM valid")
            s.number_answer(value)
            s.want(("R", 941), value, "maximum RPM during CSS")
            s_format(s, "MAXRPM", "FORMAT FOR CSS MAXRPM", f)
            if css.get("one_block"):
                s.want(fmt_valid(12), 1, "MAXRPM in the one CSS block: format 12 valid")
        if "startup" in css:
            kind, f, g92 = css["startup"]
            s.choose("RADIUS OR DIAMETER REQUIRED FOR CSS START UP?", c)
            s.choose("RADIUS REQUIRED" if kind == "radius" else "DIAMETER REQUIRED",
                     "RADIUS OR DIAMETER REQUIRED FOR CSS START UP?")
            s.want(("L", 410), kind == "radius", "CSS start-up radius")
            s.want(("L", 728), kind == "diameter", "CSS start-up diameter")
            fmt(s, 10, "FORMAT FOR CSS INITIAL " + kind.upper(),
                what="CSS start-up %s (format 10)" % kind, **f)
            if "address" in f:
                s.want(("C", 197), f["address"], "CSS start-up address (second copy)")
            s.want(fmt_valid(10), 1, "CSS start-up format 10 valid")
            s.choose(("OUTPUT %s IN G92 BLOCK" if g92 else "OUTPUT %s IN G96 BLOCK") % kind.upper(),
                     "%s TO BE IN G92 BLOCK OR G96 BLOCK?" % kind.upper())
            s.want(("L", 583), g92, "CSS start-up in the G92 block")
        for key, item, l in (("g97", "SHOULD RVX OUTPUT CALC G97 RPM BEFORE SFM?", 584),
                             ("g95", "G95 NEEDED PRIOR TO G96 BLOCK?",
                              588), ("ipr", "ALWAYS HAVE IPR MODE FOR SFM?", 824)):
            if css.get(key) is not None:
                s.toggle_to(item, "YES" if css[key] else "NO")
                s.want(("L", l), css[key], item.lower())
        if css:
            s.done(c)
    if one_range is not None:
        s.choose("RANGE", t)
        word_validity(s, "RANGE", 2)
        yes_no(s, "ARE RPM CODES RESTRICTED TO ODD? (EVEN?)", False)
        real_item(s, "ONLY ONE RANGE", "MAXIMUM RPM", one_range[0], ("R", 1139), "maximum RPM")
        real_item(s, "ONLY ONE RANGE", "MINIMUM RPM", one_range[1], ("R", 1149), "minimum RPM")
        s.done("ONLY ONE RANGE")
    if ranges is not None:
        s.choose("RANGE", t)
        word_validity(s, "RANGE", 1)
        s.want(("I", 1061), 1, "RANGE valid")
        d = "RANGE DATA"
        s.choose("RANGE CHANGE DATA", d)
        ch = "RANGE CHANGE DATA"
        if "count" in ranges:
            s.choose("NUMBER OF RANGES", ch)
            s.choose(["ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE",
                      "TEN"][ranges["count"] - 1],
                     "NUMBER OF RANGES")
            s.want(("I", 707), ranges["count"], "number of spindle ranges")
        if "dwell" in ranges:
            s.toggle_to("IS DWELL REQUIRED FOR RANGE CHANGE?", "YES")
            s.want(("L", 409), True, "dwell for a range change")
            s.choose("DWELL TIME IN SECONDS", ch)
            s.number_answer(ranges["dwell"])
            s.want(("R", 107), ranges["dwell"], "range change dwell seconds")
        if "place" in ranges:
            s.choose("RANGE CODE IS OUTPUT IN A BLOCK", ch)
            s.choose(["RANGE CODE IS OUTPUT BEFORE THE S CODE", "RANGE CODE IS OUTPUT AFTER S CODE",
                      "RANGE CODE IS OUTPUT WITH THE S CODE"][ranges["place"] - 1],
                     "SPINDLE RANGE AND S CODE OUTPUT")
            s.want(("I", 8013), ranges["place"], "range code placement")
        s.done(ch)
        for r, (mx, mn, fields) in enumerate(ranges.get("limits", []), start=1):
            s.choose("RANGE %d" % r, d)
            rt = "RANGE %d" % r
            real_item(s, rt, "MAXIMUM RPM FOR RANGE %d" % r, mx, ("R", 1138 + r),
                      "maximum RPM of range %d" % r)
            real_item(s, rt, "MINIMUM RPM FOR RANGE %d" % r, mn, ("R", 1148 + r),
                      "minimum RPM of range %d" % r)
            if fields:
                s.choose("RANGE CODE", rt)
                code(s, 165 + r, "RANGE CODE", what="range %d code (%d)" % (r, 165 + r), **fields)
            s.done(rt)
        s.done(d)
    s.done(t)


# ---- TMARK and the alignment blocks -------------------------------------------------------------

LATHE_BLOCK = {"CURRENT T CODE & ADJUST CODE": 759, "CURRENT POSITION IN TOOL CHANGE BLOCK": 759,
               "TURRET DIRECTION M CODE": 775, "ABSOL/INCR MODE G CODE": 771,
               "SPINDL SPEED & DIRECTION CODES IF ON": 767, "CUTTER COMPENSATION CODE": 778,
               "FEED RATE MODE G CODE": 773, "MOTION G CODE": 769, "CURRENT FEED RATE": 763,
               "COOLNT CODE IF COOLNT ON": 765}
OTHER_BLOCK = {"CURRENT T CODE & ADJUST CODE": 707, "CURRENT POSITION IN TOOL CHANGE BLOCK": 707,
               "ABSOL/INCR MODE G CODE": 719, "SPINDL SPEED & DIRECTION CODES IF ON": 715,
               "CUTTER COMPENSATION CODE": 782, "FEED RATE MODE G CODE": 721,
               "CIRCLE PLANE G CODE": 780,
               "MOTION G CODE": 717, "TOOL LENGTH ADJUST CODE": 786, "CURRENT FEED RATE": 711,
               "FIXTURE OFFSET CODE": 784, "COOLNT CODE IF COOLNT ON": 713}


def alignment_block(s, lathe, kind, items, switch_valid=False):
    """An alignment block screen (kind 1 TMARK, 2 TURRET or LOAD/TOOL): items, a dict item text
    -> True/False, flipped until they show it. On a lathe the turret direction M code in the
    block makes format 28 the turret direction code, unless SET/SWITCH holds it."""
    table = LATHE_BLOCK if lathe else OTHER_BLOCK
    for item, on in items.items():
        s.toggle_to(item, "YES" if on else "NO")
        s.want(("L", table[item] + kind - 1), on, "alignment block %d: %s" % (kind, item.lower()))
    s.done("FORCE OUT FOR")
    if lathe and items.get("TURRET DIRECTION M CODE") and not switch_valid:
        s.want(fmt_address(28), "M", "turret direction code format 28: address M")
        s.want(fmt_valid(28), 1, "turret direction code format 28 valid")
        s.want(("C", 215), "M", "turret direction code: dependent head address")


def tmark(s, lathe, items, switch_valid=False):
    """TMARK: valid; its alignment block (see alignment_block)."""
    word_validity(s, "TMARK", 1)
    s.want(("I", 781), 1, "TMARK valid")
    alignment_block(s, lathe, 1, items, switch_valid)


# ---- the validation summary ---------------------------------------------------------------------

SUMMARY_PAGES = [
    "AIR 36, ARCSLP 54, ASLOPE 78, AUXFUN 47, BARFED 117, BREAK 16, CATCHR 116, CHECK 48, CLAMP"
    " 99, CLEARP 29, CLRSRF 82, COOLNT 55, COPY 65, CUTCOM 32",
    "CYCLE 79, DELAY 35, DISPLY 46, DRAFT 84, END 1, FACEML 22, FEDRAT 34, GOHOME 17, HEAD 27, "
    "IGNORE 105, INDEX 64, INSERT 71, JAWS 118, LEADER 38",
    "LETTER 68, LINTOL 92, LOAD 100, LOCKX 21, MACALL 120, MACND 122, MACHN 40, MACST 121, "
    "MAXDPM 87, MCHFIN 43, MCHTOL 41, MODE 28, NDLOOP 124, NOMORE 53",
    "OFSTNO 108, OP 102, OPSKIP 37, OPSTOP 3, ORIGIN 52, OVPLOT 67, PARTNO 70, PENDWN 12, PENUP"
    " 11, PIVOTZ 42, PLOT 66, PPLOT 39, PPRINT 69, PREFUN 73",
    "PROBX 19, PROBY 18, RAPID 5, RESET 15, REST 119, RESTOR 106, RETRCT 7, REWIND 31, ROTATE "
    "91, RUTHED 60, SAFETY 94, SCALE 25, SELECT 126, SEQNO 44",
    "SET 112, SLOWDN 88, SMALL 26, SPINDL 56, STLOOP 123, STOP 2, SWITCH 6, THREAD 61, TIME "
    "113, TLSTCK 115, TMARK 30, TOOLNO 50, TRACUT 63, TRANS 62",
    "TURRET 58, UNITS 90, UNLOAD 10, ULOCKX 20, USERCM 14, ZERO 13",
]
SUMMARY = [[(w.split()[0], int(w.split()[1])) for w in page.split(", ")] for page in SUMMARY_PAGES]


def validation_summary(s, states):
    """The command validation summary from the POSTPROCESSOR COMMANDS menu: states, a dict word
    -> 1 valid, 2 not valid, 3 ignored; every page is passed."""
    s.editor = "VALIDATION SUMMARY"
    s.choose("POSTPROCESSOR COMMAND VALIDATION SUMMARY", "POSTPROCESSOR COMMANDS")
    for page in SUMMARY:
        for word, k in page:
            if word in states:
                st = states[word]
                s.choose(word, "POSTPROCESSOR COMMAND VALIDATION SUMMARY")
                s.choose(["VALID", "NOT VALID", "IGNORE WORD"][st - 1], word)
                was_valid = s.current(("I", 751 + k)).strip() == "1"
                s.want(("I", 751 + k), st,
                       "%s word %s" % (word, ["valid", "not valid", "ignored"][st - 1]))
                if word == "MCHTOL":
                    s.want(("L", 689), st == 1, "deceleration spans required while MCHTOL is valid")
                if word == "ROTATE" and st != 1 and was_valid:
                    # ROTATE's validity is the entry its editor answers: not valid, the axes
                    # have no plane and no type, their direction M code groups and registers
                    # 17 and 18 are not valid
                    for n, what in ((2, "4th axis plane"), (3, "5th axis plane"),
                                    (4, "4th axis type"), (5, "5th axis type")):
                        s.want(("I", n), 0, "ROTATE not valid: no %s" % what)
                    for g in (13, 14):
                        s.want(group_valid(g), 0, "ROTATE not valid: group %d not valid" % g)
                    for k in (17, 18):
                        s.want(fmt_valid(k), 2, "ROTATE not valid: register %d not valid" % k)
                    s.want(("I", 1316), 2, "ROTATE not valid: register 17 not valid (copy)")
                if word in ("STOP", "OPSTOP") and st == 1 and not was_valid:
                    # the word's editor makes its code valid where the word turns valid
                    s.want(code_valid(245 if word == "STOP" else 244), 1,
                           "%s valid: its code valid" % word)
        s.done("POSTPROCESSOR COMMAND VALIDATION SUMMARY")


# ---- coordinate axes ----------------------------------------------------------------------------

def axes(s, items, spread_keep=(), title="COORDINATE AXES VALIDITY", second=None):
    """The coordinate axes editor: items, a list of (item text, format number, fields): fields
    False makes the axis not valid, a dict (fmt fields) valid with its format. After format 1,
    formats 2 to 12 take its digits, decimals, suppressions and point, except spread_keep (the
    formats that hold another setting on this machine). A production centre shows the lathe
    side, then the mill side (`second`, a list as items)."""
    edit_menu(s, "MACHINE TOOL COORDINATE AXES VALIDITY")
    s.editor = "COORDINATE AXES"
    for side in ([items] if second is None else [items, second]):
        for item, k, fields in side:
            s.choose(item, title)
            s.choose("VALID" if fields is not False else "NOT VALID", item)
            s.want(fmt_valid(k), 1 if fields is not False else 2, "axis %s validity" % item.strip())
            if fields is False:
                continue
            fmt(s, k, "FORMAT DEFINITION", what="axis %s (format %d)" % (item.strip(), k), **fields)
            if k == 1:
                for f in range(2, 13):
                    if f in spread_keep:
                        continue
                    for key, entry, conv in (("digits", fmt_digits, int),
                                             ("decimals", fmt_decimals, int),
                                             ("zero", lambda x: ("I", 288 + x),
                                              lambda z: {"NONE": 0, "TRAILING": 1, "LEADING": 2,
                                                         "LEADING AND TRAILING": 3}[z]),
                                             ("sign", lambda x: ("I", 363 + x),
                                              lambda z: {"NONE": 0, "PLUS": 1,
                                                         "PLUS AND MINUS": 2}[z]),
                                             ("point", lambda x: ("L", 11 + x), bool)):
                        if key in fields:
                            s.want(entry(f), conv(fields[key]),
                                   "format %d takes format 1's %s" % (f, key))
        s.done(title)


# ---- output validation --------------------------------------------------------------------------

VALIDATION_GROUPS = ["COORDINATE FILES", "CYCLE PARAMETER FILES", "ROTARY, LEAD, MISC FILES",
                     "FEEDRATE,SPINDLE,TOOL,ADJUST,DELAY,M,G FILES", "NON-FORMATTED CODES",
                     "SUBROUTINE PROGRAMMING FILES", "MISCELLANEOUS FILES", "USERCM FILES"]


def output_validation(s, groups):
    """OUTPUT FILE VALIDATION: groups, a dict group item -> list of (register item, format
    number, fields): False makes the register not valid, a dict valid with its format."""
    edit_menu(s, "OUTPUT FILE VALIDATION")
    s.editor = "OUTPUT FILE VALIDATION"
    for group, registers in groups.items():
        s.choose(group, "VALIDITY OF FILE OUTPUT")
        for item, k, fields in registers:
            s.choose(item, "CURRENT STATUS")
            s.choose("VALID" if fields is not False else "NOT VALID", item)
            s.want(fmt_valid(k), 1 if fields is not False else 2,
                   "register %s validity" % item.lower())
            if fields is not False:
                fmt(s, k, item, what="register %s (format %d)" % (item.lower(), k), **fields)
        s.done("CURRENT STATUS")
    s.done("VALIDITY OF FILE OUTPUT")


REGISTER_GROUPS = [("COORDINATE FILES", 1, 9), ("CYCLE PARAMETER FILES", 10, 16),
                   ("ROTARY, LEAD, MISC FILES", 17, 23),
                   ("FEEDRATE,SPINDLE,TOOL,ADJUST,DELAY,M,G FILES", 24, 32),
                   ("SUBROUTINE PROGRAMMING FILES", 46, 51), ("MISCELLANEOUS FILES", 52, 63),
                   ("USERCM FILES", 64, 75)]


def register_flips(s, flips, keep=None):
    """OUTPUT FILE VALIDATION by register number: each register of flips is set to the other
    validity than the one its screen shows (made valid, its format editor is confirmed as it
    shows). A register the screen names NOT USED on this machine is left, and so is a register
    of keep (a dict register -> the validity it must show, True valid; another fails the run).
    Returns the registers set, each with its new validity (True valid)."""
    edit_menu(s, "OUTPUT FILE VALIDATION")
    s.editor = "OUTPUT FILE VALIDATION"
    keep = keep or {}
    done = {}
    for group, first, last in REGISTER_GROUPS:
        ks = [k for k in sorted(flips) if first <= k <= last]
        if not ks:
            continue
        s.choose(group, "VALIDITY OF FILE OUTPUT")
        for k in ks:
            item = s.item_text(k - first + 1)
            if "NOT USED" in item:
                continue
            if k in keep:
                if (s.value(item) == "VALID") != keep[k]:
                    raise ZarvError("register %d (%s) shows %s, not %s as it must be kept" % (
                        k, item, s.value(item), "VALID" if keep[k] else "NOT VALID"))
                continue
            valid = s.value(item) != "VALID"
            s.ask("CURRENT STATUS", k - first + 1)
            s.choose("VALID" if valid else "NOT VALID", item)
            s.want(fmt_valid(k), 1 if valid else 2,
                   "register %d (%s) made %s by the user" % (k, item.lower(),
                                                              "valid" if valid else "not valid"))
            if k == 17:
                s.want(("I", 1316), 1 if valid else 2, "register 17's validity (copy)")
            if valid:
                fmt(s, k, None, what="register %d (format %d)" % (k, k))
            done[k] = valid
        s.done("CURRENT STATUS")
    s.done("VALIDITY OF FILE OUTPUT")
    return done


# ---- motion control -----------------------------------------------------------------------------

MILL_AXES = ["ONE, SINGLE AXIS MOVE PER BLOCK", "TWO, X AND Y ONLY", "TWO, X AND Y, THEN Z",
             "TWO, X AND Z, THEN Y",
             "TWO, Y AND Z, THEN X", "ANY TWO OF X, Y AND Z", "THREE, X, Y AND Z ONLY",
             "THREE, X, Y AND ROTARY, THEN Z",
             "THREE, ROTARY, THEN X, Y AND Z", "ANY THREE OF X, Y, Z AND ROTARY",
             "FOUR, X, Y, Z AND ROTARY",
             "THREE, TWO ROTARY, THEN X, Y AND Z", "ANY THREE OF X, Y, Z AND TWO ROTARY",
             "ANY FOUR OF X, Y, Z AND TWO ROTARY", "FIVE, X, Y, Z AND 2 ROTARY"]


def motion_linear(s, axes=None, rotate_=None, z_output=None, spindle_axis=None,
                  reverse_spindle=False,
                  part_rotation=None, tool_axis_used=None, resolution=None, mirror=(),
                  rotary_tolerance=None):
    """MACHINE TOOL MOTION CONTROL, LINEAR INTERPOLATION MOTION PARAMETERS of a mill: axes of
    simultaneous motion (1 to 15; 8 and above open ROTATE with the arguments rotate_), the Z
    output word (0 ignored, 1 Z, 2 W, 3 V), the spindle axis (1 to 6, the menu item), the spindle
    axis direction reversed, the part coordinate rotation (1 to 5), the tool axis I,J,K used,
    the minimum resolution, the mirrored axes ("X", "Y", "Z"), the rotary move tolerance."""
    edit_menu(s, "MACHINE TOOL MOTION CONTROL")
    s.editor = "MOTION CONTROL"
    s.choose("LINEAR INTERPOLATION MOTION PARAMETERS", "MACHINE TOOL MOTION CONTROL")
    t = "LINEAR AND TRAVERSE MOTION PARAMETERS"
    if axes is not None:
        s.choose("AXES OF SIMULTANEOUS MOTION;AXES CONFIGURATION", t)
        s.choose(MILL_AXES[axes - 1], "AXIS OF SIMULTANEOUS MOTION")
        s.want(("I", 1032), axes, "axes of simultaneous motion %d" % axes)
        s.want(("I", 2170), axes, "axes of simultaneous motion %d (copy)" % axes)
        if axes >= 8:
            s.editor = "ROTATE"
            rotate(s, ask=False, **(rotate_ or {}))
            s.editor = "MOTION CONTROL"
    if z_output is not None:
        s.choose("MACHINE Z COORDINATE OUTPUT AS (Z,W OR V)", t)
        s.choose(["CL Z IGNORED BY POSTPROCESSOR", "Z COORDINATE WORD IS ASSIGNED TO CL Z",
                  "W COORDINATE WORD IS ASSIGNED TO CL Z",
                  "V COORDINATE WORD IS ASSIGNED TO CL Z"][z_output], "Z AXIS DEFAULT")
        s.want(("I", 6), z_output, "machine Z output as %d" % z_output)
    if spindle_axis is not None:
        s.choose("MACHINE COORDINATE SPINDLE AXIS (X,Y,Z)", t)
        s.ask("DEFAULT SPINDLE AXIS", spindle_axis)
        s.want(("I", 1079), 3 if spindle_axis % 3 == 0 else spindle_axis % 3, "cycle spindle axis")
        s.want(("I", 2157), (spindle_axis - 1) // 3, "spindle axis negative")
    if reverse_spindle:
        s.choose("SPINDLE AXIS POSITIVE DIRECTION", t)
        s.want(("R", 19), -1.0, "spindle axis positive direction reversed")
    if part_rotation is not None:
        s.choose("PART COORDINATE ROTATION", t)
        s.ask("PART COORDINATE ROTATION OF INPUT CL DATA", part_rotation)
        s.want(("I", 1076), part_rotation, "part coordinate rotation %d" % part_rotation)
    if tool_axis_used is not None:
        s.toggle_to("CL TOOL AXIS (I,J,K) PROCESSING METHOD",
                    "I,J,K USED FOR ROTARY" if tool_axis_used else "TOOL AXIS NOT USED")
        s.want(("I", 1426), 0 if tool_axis_used else 1, "CL tool axis processing")
    if resolution is not None:
        real_item(s, t, "MINIMUM RESOLUTION FOR COORDINATE OUTPUT", resolution, ("M", 41),
                  "minimum resolution")
    for axis in mirror:
        s.toggle_to("MIRROR THE MACHINE %s AXIS" % axis, "YES")
        s.want(("L", {"X": 753, "Y": 754, "Z": 755}[axis]), True, "machine %s axis mirrored" % axis)
    if rotary_tolerance is not None:
        s.choose("COMBINE CONSECUTIVE ROTARY MOVES/TOLERANCE", t)
        s.number_answer(rotary_tolerance)
        s.want(("R", 1236), rotary_tolerance, "rotary move combining tolerance")
        s.want(("L", 814), True, "consecutive rotary moves combined")
    s.done(t)
    s.done("MACHINE TOOL MOTION CONTROL")


# ---- commands of a few output codes -------------------------------------------------------------

CODE_COMMANDS = {  # word: (validity entry, screen title, {item: code})
    "AIR": (787, "MAJOR WORD AIR", {"AIR/ON CODE": 220, "AIR/OFF CODE": 219}),
    "SAFETY": (845, "SAFETY M-CODE ASSIGNMENT",
               {"M CODE FOR SAFETY/ON": 241, "M CODE FOR SAFETY/OFF": 240}),
    "TLSTCK": (866, "MAJOR WORD TLSTCK",
               {"IN CODE": 247, "OUT CODE": 249, "AUTO/IN CODE": 246, "AUTO/OUT CODE": 248}),
    "RESET": (766, "MAJOR WORD RESET", {"G CODE FOR RESET": 432, "G CODE FOR RESET/OFF": 421}),
}


def code_command(s, word, codes, state=1, tail=None):
    """AIR, SAFETY, TLSTCK, RESET: the word's validity, then codes (dict item -> code fields);
    tail answers what follows the screen (TLSTCK's dwell: seconds or False)."""
    entry, title, items = CODE_COMMANDS[word]
    word_validity(s, word, state)
    s.want(("I", entry), state, word + " validity")
    if state != 1:
        return
    for item, fields in codes.items():
        n = items[item]
        s.choose(item, title)
        code(s, n, item, what="%s %s (code %d)" % (word, item.lower(), n), **fields)
        if n == 421 and "SHOULD RESET/OFF CANCEL XOFF AND YOFF ?" in s.screen():
            yes_no(s, "SHOULD RESET/OFF CANCEL XOFF AND YOFF ?", bool(tail))
            s.want(("L", 601), bool(tail), "RESET/OFF cancels XOFF and YOFF")
    s.done(title)
    if word == "TLSTCK":
        yes_no(s, "TLSTCK CODES TO GO OUT WITH DWELL?", bool(tail))
        s.want(("L", 429), bool(tail), "TLSTCK codes with a dwell")
        if tail:
            s.number_answer(tail)
            s.want(("R", 112), tail, "TLSTCK dwell seconds")


def leader(s, length=None, trailer=None, null=None):
    """LEADER: valid; leader and trailer lengths M(23), M(24); the leader character NULL."""
    word_validity(s, "LEADER", 1)
    s.want(("I", 789), 1, "LEADER valid")
    t = "POSTPROCESSOR OUTPUT LEADER AND TRAILER"
    if length is not None:
        real_item(s, t, "LENGTH OF LEADER", length, ("M", 23), "length of leader")
    if trailer is not None:
        real_item(s, t, "LENGTH OF TRAILER", trailer, ("M", 24), "length of trailer")
    if null is not None:
        s.toggle_to("CHARACTER PUNCHED AS LEADER", "NULL" if null else "SPACE")
        s.want(("I", 1467), 0 if null else 32, "leader character")
    s.done(t)


def lintol(s, value):
    word_validity(s, "LINTOL", 1)
    s.want(("I", 843), 1, "LINTOL valid")
    s.number_answer(value)
    s.want(("M", 40), value, "default linearization tolerance")


def retract(s, required, codes=None, position=None):
    """RETRCT: valid; a retract M code required; its screen: codes (dict 272/429 -> fields),
    the axis position after a full retract M(10)."""
    word_validity(s, "RETRCT", 1)
    s.want(("I", 758), 1, "RETRCT valid")
    yes_no(s, "M CODE FOR RETRACT REQUIRED?", required)
    s.want(("R", 18), 6.0 if required else -1.0, "retract M code required")
    if not required:
        return
    t = "RETRACT/FULL OUTPUT REQUIREMENTS"
    for n, fields in (codes or {}).items():
        item = {272: "M CODE TO PRODUCE FULL SPINDLE RETRACT",
                429: "G CODE REQUIRED WITH M CODE"}[n]
        s.choose(item, t)
        code(s, n, item, what="%s (%d)" % (item.lower(), n), **fields)
    if position is not None:
        real_item(s, t, "AXIS POSITION AFTER FULL RETRACT", position, ("M", 10),
                  "axis position after a full retract")
    s.done(t)


# ---- COOLNT, CLAMP, ZERO ------------------------------------------------------------------------

COOLNT_WORDS = {"ON": ("CODE FOR ON", 668, 161), "OFF": ("CODE FOR OFF", 669, 160),
                "FLOOD": ("CODE FOR FLOOD", 670, 154), "MIST": ("CODE FOR MIST", 671, 155),
                "THRU": ("CODE FOR THRU", 672,
                         156), "FLOOD,THRU": ("CODE FOR FLOOD,THRU", 673, 157),
                "MIST,THRU": ("CODE FOR MIST,THRU", 674,
                              158), "THRU,OPTION": ("CODE FOR THRU,OPTION", 675, 159)}
CLAMP_WORDS = {"ON": ("ON CODE", 1080, 222), "OFF": ("OFF CODE", 1081, 221),
               "OPEN": ("OPEN CODE", 1082, 225),
               "CLOSE": ("CLOSE CODE", 1083,
                         226), "HIGH": ("HIGH CODE", 1084, 224), "LOW": ("LOW CODE", 1085, 223),
               "AAXIS/ON": ("CODE FOR CLAMP/AAXIS,ON", 1086,
                            230), "AAXIS/OFF": ("CODE FOR CLAMP/AAXIS,OFF", 1087, 236),
               "BAXIS/ON": ("CODE FOR CLAMP/BAXIS,ON", 1088,
                            231), "BAXIS/OFF": ("CODE FOR CLAMP/BAXIS,OFF", 1089, 237),
               "CAXIS/ON": ("CODE FOR CLAMP/CAXIS,ON", 1090,
                            232), "CAXIS/OFF": ("CODE FOR CLAMP/CAXIS,OFF", 1091, 238),
               "XAXIS/ON": ("CODE FOR CLAMP/XAXIS,ON", 1092,
                            227), "XAXIS/OFF": ("CODE FOR CLAMP/XAXIS,OFF", 1093, 233),
               "YAXIS/ON": ("CODE FOR CLAMP/YAXIS,ON", 1094,
                            228), "YAXIS/OFF": ("CODE FOR CLAMP/YAXIS,OFF", 1095, 234),
               "ZAXIS/ON": ("CODE FOR CLAMP/ZAXIS,ON", 1096,
                            229), "ZAXIS/OFF": ("CODE FOR CLAMP/ZAXIS,OFF", 1097, 235)}
ZERO_WORDS = {"CHECK": ("CODE FOR CHECK", 692, 417), "ON": ("CODE FOR ON", 694, 418),
              "OFF": ("CODE FOR OFF", 693, 419), "THRU": ("CODE FOR THRU", 695, 420)}


def selector_codes(s, title, table, codes, command_word):
    """Minor word codes of a selector screen: codes, a dict word -> code fields ("ignore" True
    for a word left not valid and ignored)."""
    for word, fields in codes.items():
        item, sel, n = table[word]
        fields = dict(fields)
        ignore = fields.pop("ignore", False)
        s.choose(item, title)
        code(s, n, item, what="%s/%s code (%d)" % (command_word, word, n), ignore=ignore, **fields)
        if "valid" in fields:
            s.want(("I", sel), 1 if fields["valid"] else 3 if ignore else 2,
                   "%s/%s selector" % (command_word, word))


def coolnt(s, codes=None, with_z=None, more=None, state=1):
    """COOLNT: its validity; codes of ON, OFF, FLOOD, MIST; with Z motion; more (THRU codes) or
    None for no more (the THRU words then not valid)."""
    word_validity(s, "COOLNT", state)
    s.want(("I", 806), state, "COOLNT validity")
    if state != 1:
        s.want(group_valid(12), 0, "COOLNT not valid: group 12 not valid")
        return
    s.want(group_valid(12), 1, "COOLNT valid: group 12 valid")
    t = "COOLNT PARAMETERS"
    selector_codes(s, t, COOLNT_WORDS, codes or {}, "COOLNT")
    s.done(t)
    yes_no(s, "COOLNT CODE TO GO OUT WITH Z MOTION?", bool(with_z))
    s.want(("L", 439), bool(with_z), "COOLNT codes with Z motion")
    yes_no(s, "ANY MORE COOLNT CODES?", more is not None)
    if more is None:
        for w in ("THRU", "FLOOD,THRU", "MIST,THRU", "THRU,OPTION"):
            s.want(("I", COOLNT_WORDS[w][1]), 2, "no more COOLNT codes: %s not valid" % w)
        return
    selector_codes(s, t, COOLNT_WORDS, more, "COOLNT")
    s.done(t)


def clamp(s, codes=None, dwell=None, more=None):
    """CLAMP: valid; the codes ON to LOW; a dwell (seconds) or None; more (axis clamp codes) or
    None (then not valid)."""
    word_validity(s, "CLAMP", 1)
    s.want(("I", 850), 1, "CLAMP valid")
    selector_codes(s, "MAJOR WORD CLAMP", CLAMP_WORDS, codes or {}, "CLAMP")
    s.done("MAJOR WORD CLAMP")
    yes_no(s, "CLAMP CODES TO GO OUT WITH DWELL ?", dwell is not None)
    s.want(("L", 431), dwell is not None, "CLAMP codes with a dwell")
    if dwell is not None:
        s.number_answer(dwell)
        s.want(("R", 115), dwell, "clamping dwell seconds")
    yes_no(s, "ANY MORE CLAMP CODES ?", more is not None)
    if more is None:
        for w in list(CLAMP_WORDS)[6:]:
            s.want(("I", CLAMP_WORDS[w][1]), 2, "no more CLAMP codes: %s not valid" % w)
        return
    selector_codes(s, "CLAMP PARAMETERS", CLAMP_WORDS, more, "CLAMP")
    s.done("CLAMP PARAMETERS")


def zero(s, codes=None):
    """ZERO: valid; its minor word codes."""
    word_validity(s, "ZERO", 1)
    s.want(("I", 764), 1, "ZERO valid")
    selector_codes(s, "ZERO PARAMETERS", ZERO_WORDS, codes or {}, "ZERO")
    s.done("ZERO PARAMETERS")


# ---- FEDRAT -------------------------------------------------------------------------------------

FREQUENCY_ITEMS = ["MODAL, ONLY WHEN CHANGES OR ALIGNMENT BLOCKS", "EVERY MOTION BLOCK",
                   "EVERY OUTPUT BLOCK"]


def rates(s, label, maximum, minimum, entries, what):
    real_item(s, label, "MAXIMUM RATE", maximum, entries[0], what + " maximum")
    real_item(s, label, "MINIMUM RATE", minimum, entries[1], what + " minimum")
    s.done(label)


def fedrat(s, units, feed_format=None, limits=None, default=None, frequency=None, edm=False):
    """FEDRAT: valid; the per minute feed rate format (address, digits, decimals kept in C(105),
    I(10), I(11)), its limits (maximum, minimum: M(2), M(3)), the default feed rate M(1) and the
    output frequency I(1688) (1 to 3). A wire EDM has one screen of these."""
    word_validity(s, "FEDRAT", 1)
    s.want(("I", 785), 1, "FEDRAT valid")
    pm = "IPM" if units == "inch" else "MMPM"
    t = "FEEDRATE PARAMETERS"
    if feed_format:
        s.choose("FORMAT" if edm else pm + " FORMAT", t)
        fmt(s, 24, None, what="feed rate per minute (format 24 as a working copy)", **feed_format)
        for e in (("C", 32), ("I", 537), ("I", 162), ("I", 237)):
            s.drop(e)
        if "address" in feed_format:
            s.want(("C", 105), feed_format["address"], "feed rate per minute address")
        if "digits" in feed_format:
            s.want(("I", 10), feed_format["digits"], "feed rate per minute digits")
        if "decimals" in feed_format:
            s.want(("I", 11), feed_format["decimals"], "feed rate per minute decimal places")
    if limits:
        label = "MINIMUN/MAXIMUM" if edm else pm + " MINIMUN/MAXIMUM"
        s.choose(label, t)
        rates(s, label, limits[0], limits[1], (("M", 2), ("M", 3)), "feed rate per minute")
    if edm and frequency is not None:
        s.choose("OUTPUT FREQUENCY", t)
        s.choose(FREQUENCY_ITEMS[frequency - 1], "FEEDRATE OUTPUT FREQUENCY")
        s.want(("I", 1688), frequency, "feed rate output frequency")
    s.done(t)
    if edm:
        return
    m = "MISCELLANEOUS FEEDRATE DATA"
    if default is not None:
        real_item(s, m, "DEFAULT FEEDRATE EXPRESSED IN UNITS PER MINUTE", default, ("M", 1),
                  "default feed rate")
    if frequency is not None:
        s.choose(pm + " FEEDRATE OUTPUT FREQUENCY", m)
        s.choose(FREQUENCY_ITEMS[frequency - 1], "FEEDRATE OUTPUT FREQUENCY")
        s.want(("I", 1688), frequency, "feed rate output frequency")
    s.done(m)


# ---- listing and run time -----------------------------------------------------------------------

def listing_control(s, stem, lines=None, columns=None, punch_spaces=None, listing_spaces=None,
                    name=None):
    """LISTING AND PUNCH CONTROL: lines per page, columns per line, spaces between fields in the
    punch output and the listing, the machine/control name (the first 24 characters of C(6),
    whose characters 26 to 50 hold the file's name)."""
    edit_menu(s, "LISTING AND PUNCH CONTROL")
    s.editor = "LISTING AND PUNCH CONTROL"
    t = "LISTING AND PUNCH CONTROL"
    for v, item, i in ((lines, "LINES PER PAGE", 136), (columns, "COLUMNS PER LINE", 589),
                       (punch_spaces, "SPACES BETWEEN FIELDS IN PUNCH OUTPUT CODE", 1686),
                       (listing_spaces, "SPACES BETWEEN FIELDS IN LISTING", 1687)):
        if v is not None:
            s.choose(item, t)
            s.number_answer(v)
            s.want(("I", i), v, item.lower())
    if name is not None:
        s.choose("MACHINE/CONTROL NAME, MAX 24 CHAR", t)
        s.text_answer(name)
        s.want(("C", 6), name.ljust(25) + stem + ".mdfa",
               "machine/control name, then the file's name")
    s.done(t)


def run_time(s, terminal=None, listing=None, commentary=None):
    """RUN TIME OPTIONS: error messages to the terminal and to the listing, commentary data."""
    edit_menu(s, "RUN TIME OPTIONS")
    s.editor = "RUN TIME OPTIONS"
    t = "RUN TIME OPTIONS"
    yes_no_items(s, ((terminal, "ERROR MESSAGE TERMINAL", 435),
                     (listing, "ERROR MESSAGE LISTING", 436),
                     (commentary, "COMMENTARY DATA", 437)))
    s.done(t)


# ---- SEQNO --------------------------------------------------------------------------------------

def seqno(s, seq_format=None, restart=None, tmark=None, tool_change=None, increment=None,
          blocks=None,
          initial=None, maximum=None):
    """SEQNO: valid; the sequence number format 46 (its address kept in C(88), one character);
    the restart character C(87) with where it is valid (TMARK L(836), tool change L(837)); the
    increment R(1210), blocks per number I(135), first R(1211) and largest R(1204) numbers."""
    word_validity(s, "SEQNO", 1)
    s.want(("I", 795), 1, "SEQNO valid")
    f = seq_format or {}
    fmt(s, 46, "SEQUENCE NUMBER WORD ADDRESS", what="sequence number (format 46)", **f)
    if "address" in f:
        s.want(("C", 88), f["address"][0], "sequence number address (one character)")
    t = "MAJOR WORD SEQNO (SEQUENCE NUMBER)"
    if restart is not None:
        s.choose("CHARACTER FOR ALIGNMENT (RESTART) BLOCK", t)
        s.text_answer(restart)
        s.want(("C", 87), restart, "restart block character")
        yes_no_items(s, ((tmark, "VALID FOR TMARK", 836),
                         (tool_change, "VALID FOR TOOL CHANGE", 837)),
                     lambda item: "restart character " + item.lower())
        s.done("CHARACTER FOR ALIGNMENT (RESTART) BLOCK")
    for v, item, e in ((increment, "SEQNO INCREMENT", ("R", 1210)),
                       (blocks, "NUMBER OF BLOCKS PER SEQNO", ("I", 135)),
                       (initial, "INITIAL SEQUENCE NUMBER",
                        ("R", 1211)), (maximum, "MAXIMUM SEQUENCE NUMBER", ("R", 1204))):
        if v is not None:
            real_item(s, t, item, v, e, item.lower())
    s.done(t)


# ---- circular interpolation ---------------------------------------------------------------------

def circular(s, linear=False, two_blocks=None, suppress_zero=None, suppress_equal=None,
             reinstate=None,
             max_radius=None, min_radius=None, type_code=None):
    """The circular interpolation editor (from MOTION CONTROL or the punch cycles): arcs as
    circular blocks (linear True: all arcs linear), in two blocks (None: one block; a number:
    two blocks with a linear approach that many degrees before a quadrant boundary), the
    suppressions of I, J, K, the radius limits M(11), M(12), the circular type code 430."""
    s.choose("ALL ARCS WILL BE OUTPUT LINEARLY" if linear
             else "ALL VALID ARCS WILL BE OUTPUT AS CIRCULAR",
             "CIRCULAR INTERPOLATION VALIDITY")
    s.want(("L", 470), not linear, "arcs output as circular blocks")
    if linear:
        return
    s.choose("OUTPUT I J IN BLOCK BEFORE X Y BLOCK" if two_blocks
             else "OUTPUT X Y I J IN SAME BLOCK",
             "CIRCULAR INTERPOLATION OUTPUT IN 2 BLOCKS?")
    s.want(("L", 686), bool(two_blocks), "circular interpolation in two blocks")
    if two_blocks:
        yes_no(s, "LINEAR APPROACH TO QUADRANT BOUNDARIES?", True)
        s.number_answer(two_blocks)
        s.want(("L", 696), True, "linear approach to quadrant boundaries")
        s.want(("R", 1170), two_blocks, "degrees before a quadrant boundary")
    t = "SUPPRESSION OF I, J, K"
    yes_no_items(s, ((suppress_zero, "SUPPRESS I, J, OR K IF EQUAL TO 0", 690),
                     (suppress_equal, "SUPPRESS I, J, OR K IF EQUAL TO  X, Y, OR Z", 691),
                     (reinstate, "RE-INSTATE NON-MOVING AXIS AFTER CIRCULAR MOVE?", 702)))
    s.done(t)
    m = "CIRCULAR INTERPOLATION MOTION"
    for v, item, e in ((max_radius, "MAXIMUM RADIUS FOR CIRCULAR INTERPOLATION", ("M", 11)),
                       (min_radius, "MINIMUM RADIUS FOR CIRCULAR INTERPOLATION", ("M", 12))):
        if v is not None:
            real_item(s, m, item, v, e, item.lower())
    if type_code is not None:
        s.choose("G CODE FOR CIRCULAR INTERPOLATION OUTPUT TYPE", m)
        code(s, 430, "G CODE FOR CIRCULAR INTERPOLATION OUTPUT TYPE",
             what="circular type code (430)", **type_code)
    s.done(m)


def motion_circular(s, **kw):
    """MACHINE TOOL MOTION CONTROL, CIRCULAR INTERPOLATION MOTION PARAMETERS."""
    edit_menu(s, "MACHINE TOOL MOTION CONTROL")
    s.editor = "MOTION CONTROL"
    s.choose("CIRCULAR INTERPOLATION MOTION PARAMETERS", "MACHINE TOOL MOTION CONTROL")
    circular(s, **kw)
    s.done("MACHINE TOOL MOTION CONTROL")


# ---- SLOWDN -------------------------------------------------------------------------------------

def slowdn(s, g_codes=None, word_format=None, on=None, off=None, angle=None, non_modal=None,
           causes=None):
    """SLOWDN: valid; G codes (True) or a word of format 53 (False, with word_format); the codes
    416 (ON) and 415 (OFF); the largest angle before deceleration (degrees; R(13) holds its
    cosine); the non-modal code 414 and whether it causes deceleration L(473)."""
    import math
    word_validity(s, "SLOWDN", 1)
    s.want(("I", 839), 1, "SLOWDN valid")
    t = "MAJOR WORD SLOWDN (DECELERATION CODES)"
    if g_codes is not None:
        s.choose("ARE THE SLOW DOWN CODES G CODES ?", t)
        yes_no(s, "ARE THE SLOW DOWN CODES G CODES ?", g_codes)
        s.want(("I", 1403), 1 if g_codes else 2, "slowdown codes are G codes")
        s.want(fmt_valid(53), 2 if g_codes else 1, "slowdown word format 53 validity")
        if not g_codes:
            fmt(s, 53, "SLOW DOWN CODE", what="slowdown word (format 53)", **(word_format or {}))
    for fields, item, n in ((on, "CODE FOR SLOWDN/ON (DECEL ACTIVE)", 416),
                            (off, "CODE FOR SLOWDN/OFF (DECEL CANCEL)", 415),
                            (non_modal, "NON-MODAL CODE FOR SLOWDN", 414)):
        if fields is not None:
            s.choose(item, t)
            code(s, n, item, what="%s (%d)" % (item.lower(), n), **fields)
    if angle is not None:
        s.choose("MAXIMUM ANGLE BEFORE DECELERATION ACTIVATED", t)
        s.choose("VALID", "MAXIMUM ANGLE BEFORE DECELERATION ACTIVATED")
        s.number_answer(angle)
        s.want(("R", 13), math.cos(float(angle) * 0.01745329251994328),
               "cosine of the largest angle before deceleration, %s degrees" % angle)
    if causes is not None:
        s.toggle_to("FUNCTION OF NON-MODAL CODE",
                    "CAUSE DECELERATION" if causes else "PREVENT DECELERATION")
        s.want(("L", 473), causes, "the non-modal code causes deceleration")
    s.done(t)


# ---- DELAY --------------------------------------------------------------------------------------

def delay(s, dwell_type, seconds_format=None, limits=None, factor=None, g_code=None):
    """DELAY: valid; the type (1 G code and word, 2 word only, 3 G code only); for a word, the
    dwell in seconds: its format (the address of format 30, digits I(1022), decimals I(1023)),
    the limits (maximum R(61), minimum R(62)), the conversion factor R(1090); the G code 412."""
    word_validity(s, "DELAY", 1)
    s.want(("I", 786), 1, "DELAY valid")
    s.choose(["G CODE AND WORD ADDRESS FORMAT FOR TIME", "WORD ADDRESS FORMAT FOR TIME ONLY",
              "G CODE ONLY"][dwell_type - 1],
             "DWELL OUTPUT TYPE")
    s.want(("I", 908), 2 if dwell_type == 3 else 1, "dwell time word validity")
    if dwell_type == 3:
        if g_code:
            s.choose("G CODE FOR DWELL", "DWELL G CODE")
            code(s, 412, "G CODE FOR DWELL", what="dwell G code (412)", **g_code)
        s.done("DWELL G CODE")
        return
    s.choose("SECONDS ONLY", "DWELL OUTPUT MODE")
    s.want(("I", 1026), 1, "dwell in seconds")
    if dwell_type == 1:
        if g_code:
            s.choose("G CODE FOR DWELL SECONDS", "DWELL G CODE OUTPUT FORMAT")
            code(s, 412, "G CODE FOR DWELL SECONDS", what="dwell seconds G code (412)", **g_code)
        s.done("DWELL G CODE OUTPUT FORMAT")
    f = seconds_format or {}
    fmt(s, 30, "DWELL SECONDS FORMAT", what="dwell seconds (format 30)", **f)
    for e in (("I", 168), ("I", 243)):
        s.drop(e)
    if "digits" in f:
        s.want(("I", 1022), f["digits"], "dwell seconds digits")
    if "decimals" in f:
        s.want(("I", 1023), f["decimals"], "dwell seconds decimal places")
    t = "DWELL SECONDS LIMITS"
    if limits:
        real_item(s, t, "MAXIMUM SECONDS DWELL", limits[0], ("R", 61), "maximum seconds dwell")
        real_item(s, t, "MINIMUM SECONDS DWELL", limits[1], ("R", 62), "minimum seconds dwell")
    if factor is not None:
        real_item(s, t, "CONVERSION FACTOR FOR SECONDS (BRIDGEPORT)", factor, ("R", 1090),
                  "seconds conversion factor")
    s.done(t)


# ---- code formats -------------------------------------------------------------------------------

def code_formats(s, g_per_block=None, m_per_block=None):
    """PREPARATORY, AUXILIARY, AND EVENT CODE FORMATS: the G and M codes per block (I(137),
    I(7900))."""
    edit_menu(s, "PREPARATORY, AUXILIARY, AND EVENT CODE FORMATS")
    s.editor = "CODE FORMATS"
    t = "PREPARATORY, AUXILIARY AND EVENT CODE PARAMETERS"
    for v, item, i in ((g_per_block, "NUMBER OF PREPARATORY CODES PER BLOCK", 137),
                       (m_per_block, "NUMBER OF AUXILIARY FUNCTION CODES PER BLOCK", 7900)):
        if v is not None:
            s.choose(item, t)
            s.number_answer(v)
            s.want(("I", i), v, item.lower())
    s.done(t)


# ---- MACALL ---------------------------------------------------------------------------------------

MACALL_CODES = {"NON-MODAL G CODE": 428, "MODAL G CODE": 426, "G CODE TO CANCEL MODAL G CODE": 427}
MACALL_FORMATS = {  # item: (format, suppression question, its L entry)
    "FORMAT FOR MACST CODE?": (47, "SUPPRESS SEQUENCE NUMBERS IN MACST BLKS?", 604),
    "FORMAT FOR MACND CODE?": (48, "SUPPRESS SEQUENCE NUMBER IN MACND BLKS?", 603),
    "FORMAT FOR MACALL CODE?": (49, "SUPPRESS SEQUENCE NUMBER IN MACALL BLKS?", 434),
}


def macall(s, g_codes=None, formats=None, second=None, repeat=None):
    """MACALL: valid (MACST and MACND follow it, formats 47 to 49 in use); g_codes, a dict item
    of MACALL_CODES -> code fields (MACALL then requires G codes, L(602)); formats, a dict item
    of MACALL_FORMATS -> (fmt fields, suppress the sequence number); second, the fmt fields of
    format 60 (two numbers call a subroutine, I(938)); repeat, those of format 50 (the minor word
    REPEAT valid, I(928))."""
    word_validity(s, "MACALL", 1)
    s.want(("I", 871), 1, "MACALL valid")
    for k, word in ((872, "MACST"), (873, "MACND")):
        s.want(("I", k), 1, "%s valid with MACALL" % word)
    for k in (47, 48, 49):
        s.want(fmt_valid(k), 1, "MACALL: format %d in use" % k)
    t = "SUBROUTINE CALL REQUIREMENTS"
    if g_codes:
        s.choose("DOES MACALL REQUIRE G CODE(S)?", t)
        yes_no(s, "DOES MACALL REQUIRE G CODE(S)?", True)
        s.want(("L", 602), True, "MACALL requires G codes")
        for item, fields in g_codes.items():
            n = MACALL_CODES[item]
            s.choose(item, "G CODES FOR MACALL")
            code(s, n, item, what="MACALL %s (code %d)" % (item.lower(), n), **fields)
        s.done("G CODES FOR MACALL")
    for item, (fields, suppress) in (formats or {}).items():
        k, question, entry = MACALL_FORMATS[item]
        s.choose(item, t)
        fmt(s, k, None, what="MACALL %s (format %d)" % (item.lower().rstrip("?"), k), **fields)
        yes_no(s, question, suppress)
        s.want(("L", entry), suppress, question.lower().rstrip("?"))
    if second is not None:
        s.choose("FORMAT FOR MACALL 2ND NUMBER", t)
        yes_no(s, "ARE TWO NUMBERS REQUIRED TO CALL SUBROUTINE?", True)
        s.want(fmt_valid(60), 1, "two numbers call a subroutine (format 60 in use)")
        fmt(s, 60, None, what="MACALL second number (format 60)", **second)
        if "address" not in second and s.current(fmt_length(60)) == "0":
            s.want(fmt_length(60), 1, "format 60's address length raised to 1")
    if repeat is not None:
        s.choose("FORMAT FOR MACALL REPEAT CODE?", t)
        word_validity(s, "REPEAT", 1)
        s.want(fmt_valid(50), 1, "the minor word REPEAT valid (format 50 in use)")
        fmt(s, 50, None, what="MACALL repeat code (format 50)", **repeat)
    s.done(t)


# ---- USERCM ---------------------------------------------------------------------------------------

USER_WORDS = {"PLOT": 1041, "LETTER": 1043, "DRAFT": 1059, "PPLOT": 1014}


def usercm(s, words):
    """USERCM: valid; words on the first page, a dict n (1 to 12) -> dict word (a vocabulary
    word of USER_WORDS), on, off (codes), buffer (66 to 75) and format (fmt fields of that
    buffer; its address is kept by the word in C(282 + n))."""
    word_validity(s, "USERCM", 1)
    s.want(("I", 765), 1, "USERCM valid")
    s.choose("USER VOCABULARY WORDS 1 THRU 13", "USER COMMAND VOCABULARY")
    page = "USER COMMAND VOCABULARY WORDS 1 THRU 13"
    for n, w in words.items():
        s.choose("USER WORD %d" % n, page)
        t = "USER WORD %d" % n
        s.choose("VOCABULARY WORD", t)
        s.text_answer(w["word"])
        s.want(("I", 1336 + n), USER_WORDS[w["word"]], "user word %d: %s" % (n, w["word"]))
        for key, item, r in (("on", 'CODE FOR "ON"', 976), ("off", 'CODE FOR "OFF"', 1001)):
            if key in w:
                real_item(s, t, item, w[key], ("R", r + n), "user word %d code for %s" % (n, key.upper()))
        f = w["buffer"]
        s.choose("USER OUTPUT BUFFER NUMBER", t)
        s.number_answer(f)
        s.want(("I", 1361 + n), f, "user word %d output buffer" % n)
        fmt(s, f, t, what="user word %d buffer (format %d)" % (n, f), **w.get("format", {}))
        if "address" in w.get("format", {}):
            s.want(("C", 282 + n), w["format"]["address"], "user word %d address" % n)
        s.want(fmt_valid(f), 1, "user buffer format %d valid" % f)
    s.done(page)
    s.choose("ENTRY COMPLETE", "USER COMMAND VOCABULARY")


# ---- values no screen produces (the unusual variants) ----------------------------------------------

# Minor word selectors: 1 the word is output (through its code, where it has one), 2 not valid
# with a warning, 3 not valid and ignored. Selector entry: (command, minor word, the output code
# it guards or None, the machine kinds whose editors never write it). The screens set 2 or 3 only
# through the validity of the code, so a file holds every pairing the programs' own editors can
# leave; the unusual variants set each selector to 2 in one file of a kind and 3 in the other,
# with its code made not valid as the code editor leaves it.
NOT_ON_EDM = ("2-axis wire EDM", "4-axis wire EDM")
EXCEPT_MERGING = ("mill", "lathe", "punch", "2-axis wire EDM", "4-axis wire EDM",
                       "production centre")
MINOR_WORDS = dict(
    [(sel, ("COOLNT", w, n, NOT_ON_EDM)) for w, (_, sel, n) in COOLNT_WORDS.items()] +
    [(sel, ("CLAMP", w, n, ())) for w, (_, sel, n) in CLAMP_WORDS.items()] +
    [(sel, ("ZERO", w, n, ())) for w, (_, sel, n) in ZERO_WORDS.items()] +
    [(691, ("ZERO", "N", 445, ()))] +
    [(sel, ("CUTCOM", w, n, ())) for w, (_, sel, n) in CUTCOM_WORDS.items()] +
    [(735, ("THREAD", "INCR", 57, ())), (734, ("THREAD", "DECR", 56, ())),
     (740, ("THREAD", "FINE", None, ())), (741, ("THREAD", "FINISH", None, ())),
     (1054, ("SPINDL", "CLW", 123, NOT_ON_EDM)), (1053, ("SPINDL", "CCLW", 124, NOT_ON_EDM)),
     (1056, ("SPINDL", "OFF", None, NOT_ON_EDM)), (1057, ("SPINDL", "RPM", None, NOT_ON_EDM)),
     (1058, ("SPINDL", "MAXRPM", None, NOT_ON_EDM)), (1059, ("SPINDL", "LOCK", None, NOT_ON_EDM)),
     (1060, ("SPINDL", "SFM", None, NOT_ON_EDM)), (1061, ("SPINDL", "RANGE", None, NOT_ON_EDM)),
     (1062, ("SPINDL", "ORIENT", None, NOT_ON_EDM)), (1063, ("SPINDL", "SMM", None, NOT_ON_EDM)),
     (1064, ("SPINDL", "SFM inhibit during rapid", 263, NOT_ON_EDM)),
     (1065, ("SPINDL", "cancel of the SFM inhibit", 264, NOT_ON_EDM)),
     (1066, ("MERGING CONTROL", "SFM controlling head 1 G code", 437, EXCEPT_MERGING)),
     (1067, ("MERGING CONTROL", "SFM controlling head 2 G code", 438, EXCEPT_MERGING)),
     (642, ("TURRET", "FACE", None, ())), (643, ("TURRET", "ADJUST", None, ())),
     (714, ("LOAD", "TOOL", None, ())), (717, ("LOAD", "ADJUST", None, ())),
     (729, ("LOAD", "HOLDER", None, ())),
     (1695, ("LOAD", "unload a large holder, independent head", 407, ())),
     (1696, ("LOAD", "unload a small holder, independent head", 408, ())),
     (1697, ("LOAD", "unload a large holder, dependent head", 409, ())),
     (1698, ("LOAD", "unload a small holder, dependent head", 410, ())),
     (1122, ("ADJUST", "PLUS", 206, ())), (1123, ("ADJUST", "MINUS", 207, ())),
     (1125, ("ADJUST", "ON", 208, ())), (1121, ("ADJUST", "OFF", 209, ())),
     (994, ("SELECT", "TOOL", None, ())), (992, ("SELECT", "PALLET", None, ())),
     (995, ("SELECT", "TOOL,COLLET", 260, ())), (996, ("SELECT", "TOOL,COLLET,SMALL", 261, ())),
     (997, ("SELECT", "TOOL,COLLET,LARGE", 262, ())),
     (1034, ("SET", "SWITCH", None, ())), (1151, ("SET", "SWITCH,ON", None, ())),
     (1152, ("SET", "SWITCH,OFF", None, ())),
     (1646, ("CYCLE", "CAM", None, ()))])

# Integer settings chosen from a menu whose items store 1 and up, or stepped so that any other
# value becomes one of theirs: no item marks 0, and the screens show (and the listing reads) any
# other value, so a file may hold 0 there. Entry: what it sets. Left out: the settings a choice
# steps to 3 minus their value (from 0 that makes 3, a value their Parts do not name: I(1050),
# I(1207), I(1209), I(8010), I(1671) to I(1673), I(1707)); I(6), whose menu's first item stores 0;
# I(954), which the listing sets to 1 in the data when it holds another value; I(1755), which
# its status screen sets from 0 to 1 before it shows it.
MODE_ZERO = {
    990: "CUTCOM: where CUTCOM/ON codes go out (1 with the next motion .. 5)",
    991: "CUTCOM: where CUTCOM/OFF codes go out (1 with the next motion .. 5)",
    1701: "CUTCOM: P,Q start vector direction (1 normal, 2 opposite the travel; a choice makes "
          "any other value 1)",
    1702: "CUTCOM: P,Q end vector direction (1 normal, 2 along the travel; a choice makes any "
          "other value 1)",
    1634: "END and REWIND: end message (1 with the M code, 2 without)",
    1688: "FEDRAT: IPM feed rate output frequency (1 modal, 2 every motion block, 3 every block)",
    1689: "FEDRAT: IPR feed rate output frequency (as I(1688))",
    1690: "FEDRAT: FRN feed rate output frequency (as I(1688))",
    1048: "MOTION CONTROL: absolute/incremental mode output control (1 G codes .. 5 trailing "
          "character)",
    1468: "MOTION CONTROL: rapid Z axis positioning mode (1 as XY rapid .. 4)",
    1076: "MOTION CONTROL: part coordinate rotation (1 none, 2 to 5 the four turns)",
    1710: "wire EDM set-up: secondary plane coordinate output mode (1 to 4)",
    8013: "SPINDL: range code before (1), after (2) or with (3) the S code",
    1403: "SLOWDN: the slowdown codes are G codes (1 yes, 2 no)",
    1387: "production centre: radius definition in mill mode (1 shortest, 2 positive, 3 negative)",
}

# The texts the editors write that are neither an output code's text nor a word address: they
# keep their case in the unusual variants.
NOT_ADDRESSES = {2: "the summary file name", 6: "the machine/control name and the file's name",
                 99: "the ISO control-out string", 100: "the ISO control-in string",
                 101: "the EIA control-out string", 102: "the EIA control-in string",
                 112: "the filing date", 424: "the punch output code parity format"}

# The 39 commands of the command selection and the entry of each one's validity (1 valid); None:
# the command has no validity of its own (STAN serves only a wire EDM).
COMMAND_VALIDITY = {
    "AIR": 787, "CHECK": 799, "CLAMP": 850, "COOLNT": 806, "CUTCOM": 783, "CYCLE": 830,
    "DELAY": 786, "END": 752, "FEDRAT": 785, "FINI": None, "FLUSH": 760, "FROM": None,
    "INSERT": None, "LEADER": 789, "LINTOL": 843, "LOAD": 851, "MACALL": 871, "OPSTOP": 754,
    "PARTNO": None, "POWER": 759, "RESET": 766, "RETRCT": 758, "REWIND": 782, "ROTATE": 842,
    "SAFETY": 845, "SELECT": 877, "SEQNO": 795, "SET": 863, "SLOWDN": 839, "SPINDL": 807,
    "STAN": None, "STOP": 753, "THREAD": 812, "TLSTCK": 866, "TMARK": 781, "TURRET": 809,
    "UNLOAD": 761, "USERCM": 765, "ZERO": 764,
}
