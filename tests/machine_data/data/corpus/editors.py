"""The answers of each editor the corpus fills in, one function an editor (or a part of one), and
the records each answer is meant to write. Every function starts at the screen the editor opens
with and ends where the editor returns; arguments left None are not touched."""
from corpus_kit import (ZarvError, code, code_valid, edit_menu, fmt, fmt_address, fmt_valid,
                        group_valid, on_screen, word_validity, yes_no)

# ---- machine tool type ---------------------------------------------------------------------------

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


# ---- wire EDM commands ---------------------------------------------------------------------------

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
            code(s, n, "CODE FOR " + word, text=text, valid=True, what="FLUSH/%s code (%d)" % (word, n))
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


# ---- punch ----------------------------------------------------------------------------------------

NIBBLE_TYPES = {
    "generated": ("POSTPROCESSOR GENERATES ALL PUNCH LOCATIONS", 1),
    "interpolated": ("CONTROL INTERPOLATES TO PROGRAMMED CL POSITION", 2),
    "radius angle": ("CONTROL INTERPOLATES TO PROGRAMMED CL POSITION", 3),
}
PAIRED_NIBBLE = {  # item text -> first code
    "G CODE(S) TO TURN ON NIBBLE MODE": 59, "M CODE(S) TO TURN ON NIBBLE MODE": 273,
    "G CODE(S) TO TURN OFF NIBBLE MODE": 61, "M CODE(S) TO TURN OFF NIBBLE MODE": 275,
    "G CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE": 63, "M CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE": 277,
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
            for item_, v, m in (("MAXIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", distances[0], 42),
                                ("MINIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", distances[1], 43)):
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
        titles = {4: "RADIUS PARAMETER FOR NIBBLING", 5: "CIRCULAR NIBBLING START ANGLE, LINEAR MOTION ANGLE",
                  6: "CIRCULAR ANGLE, DELTA DEGREES", 16: "PUNCH DIAMETER"}
        names = {4: "nibble radius", 5: "nibble start angle", 6: "nibble delta angle", 16: "punch diameter"}
        for k in (4, 5, 6, 16):
            fmt(s, k, titles[k], what="%s (format %d)" % (names[k], k), **(radius_formats or {}).get(k, {}))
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
        s.want(("I", 1707), 2 if feed_programmed else 1, "positioning time at the programmed feed rate")
    if hits is not None:
        s.choose("NUMBER OF HITS PER MINUTE", t)
        s.number_answer(hits)
        s.want(("I", 1708), hits, "hits per minute")
    s.done(t)


# ---- turrets and the merging lathe -------------------------------------------------------------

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
                s.choose("NON-MERGING, HEADS ARE FIXED DISTANCE APART", "TWO TURRET LATHE HEAD CONTROL")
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
                s.choose("MERGING, HEADS ARE INDEPENDENTLY CONTROLLED", "TWO TURRET LATHE HEAD CONTROL")
                merging(s)
            if distances:
                real_item(s, h, "X DISTANCE INDEPENDENT TO DEPENDENT HEAD", distances[0], ("M", 13),
                          "X distance independent to dependent head")
                real_item(s, h, "Y DISTANCE INDEPENDENT TO DEPENDENT HEAD", distances[1], ("M", 14),
                          "Y distance independent to dependent head")
            for key, item, l in (("reverse", "REVERSE CIRCULAR G CODES FOR DEPENDENT HEAD", 586),
                                 ("mirror z", "MIRROR CL DATA ABOUT Z AXIS FOR DEPENDENT HEAD", 585),
                                 ("mirror x", "MIRROR CL DATA ABOUT X AXIS FOR DEPENDENT HEAD", 735)):
                if dependent and key in dependent:
                    s.toggle_to(item, "YES")
                    s.want(("L", l), True, item.lower())
            s.done(h)
    if misc:
        s.choose("TURRET MISCELLANEOUS", t)
        misc(s)
    s.done(t)


MERGE_TYPES = {1: "CONTROL DOES MERGING, G OR M CODES DEFINE", 2: "WORD ADDRESS CHARACTERS DETERMINE HEAD TO BE",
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
    "IPM": ("CHARACTER FOR IPM/MMPM FEED RATE", 105, 263), "IPR": ("CHARACTER FOR IPR/MMPR FEED RATE", 106, 264),
    "FRN": ("CHARACTER FOR FRN FEED RATE", 107, 265), "VARIABLE LEAD": ("CHARACTER FOR THREAD VARIABLE LEAD", 93, 266),
    "TOOL": ("CHARACTER FOR TOOL SELECTION CODE", 34, 213),
}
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
                fmt(s, 52, "AXIS SYNCHRONIZATION CHARACTER", what="axis synchronization (format 52)",
                    **sync["format"])
            for key, item, i in (("initial", "INTIAL AXIS SYNCHRONIZATION VALUE", 1205),
                                 ("increment", "INCREMENT BETWEEN AXIS SYNCHRONIZATION CODES", 1206)):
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
                s.choose(["ONLY 1ST BLOCK OF SPINDL", "IN ALL SPINDL BLOCKS", "NONE"][sync["spindl"]], item)
                s.want(("I", 1208), sync["spindl"], item.lower())
            s.done(t)
    else:
        s.want(("I", 930), 2, "merging by characters: no axis synchronization codes")
    if ctype == 2:
        t = "WORD ADDRESS CHARACTERS MERGING CONTROL"
        for key, (ind, dep) in (addresses or {}).items():
            item, ci, cd = MERGE_ADDRESSES[key]
            for nth, text, c in ((1, ind, ci), (2, dep, cd)):
                if text is None:
                    continue
                s.choose(item, t, nth=nth, prefix=True)
                s.text_answer(text)
                s.want(("C", c), text, "%s, %s head" % (item.lower(), "independent" if nth == 1 else "dependent"))
                if key == "PREP":
                    for k in range((41 if nth == 1 else 220), (49 if nth == 1 else 228)):
                        s.want(("C", k), text, "preparatory function character copied")
        s.done(t)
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
            s.want(("C", c), text, "sequence number character, %s head" % ("independent" if nth == 1 else "dependent"))
            if nth == 1:
                s.want(("C", 88), text[0], "sequence number character copied")
        s.done(t)
    if ctype == 2:
        t = "WORD ADDRESS CHARACTERS MERGING CONTROL"
        for key, (ind, dep) in (feeds or {}).items():
            item, ci, cd = MERGE_FEEDS[key]
            for nth, text, c in ((1, ind, ci), (2, dep, cd)):
                if text is None:
                    continue
                s.choose(item, t, nth=nth, prefix=True)
                s.text_answer(text)
                s.want(("C", c), text, "%s, %s head" % (item.lower(), "independent" if nth == 1 else "dependent"))
        s.done(t)
    t = "MISCELLANEOUS MERGING PARAMETERS"
    for n, fields in (codes or {}).items():
        s.ask(t, MERGE_MISC_CODES.index(n) + 1)
        code(s, n, "CODE TO", what="merging code %d" % n, **fields)
    for item, sel, n, fields in ((9, 1066, 437, (sfm or (None, None))[0]), (10, 1067, 438, (sfm or (None, None))[1])):
        if fields is None:
            continue
        s.ask(t, item)
        code(s, n, "SFM CONTROLLING HEAD", what="SFM controlling head G code %d" % n, ignore=False, **fields)
        s.want(("I", sel), 1 if fields.get("valid") else 2, "SFM controlling head selector")
    for key, item, l in (("op n", 11, 558), ("reverse", 12, 586), ("mirror z", 13, 585), ("mirror x", 14, 735)):
        if toggles and key in toggles:
            s.ask(t, item)
            s.want(("L", l), True, "merging parameter item %d on" % item)
    s.done(t)
    s.editor = ed


# ---- LOAD and ADJUST -------------------------------------------------------------------------------

SPINDLE_NAMES = {"FRONT": 148, "REAR": 149, "LEFT": 8, "RIGHT": 24, "HIGH": 62, "LOW": 63}
ADJUST_TYPES = {"register": ("OFFSET REGISTER ONLY", 1), "register g": ("OFFSET REGISTER AND G CODE", 2),
                "g": ("G CODE ONLY", 3)}


def adjust(s, valid=1, on=None, adjust_format=None, combined=None, registers=None, g_codes=None,
           off=None, off_register=None, off_code=None, held_z=None):
    """ADJUST (from LOAD or TURRET): its validity (1, 2, 3); the ON code type (a key of
    ADJUST_TYPES) with the adjust format 27, combined with the tool code (None, or True/False
    for the tool code on the left), the register range (max, min), the G codes (dict PLUS /
    MINUS / ON -> code fields); the OFF word validity `off` (1, 2, 3) with its type, register
    code and G code 209 fields; the code held for Z motion."""
    word_validity(s, "ADJUST", valid)
    for e in (717, 643, 720, 721, 651, 652):
        s.want(("I", e), valid, "ADJUST validity")
    if valid != 1:
        return
    t = "ADJUST CODE TYPE"
    if on:
        s.choose('ADJUST CODE TYPE FOR "ON" or "n"', t)
        item, v = ADJUST_TYPES[on]
        s.choose(item, 'ADJUST,ON or "n" CODE TYPE')
        s.want(("I", 1469), v, "ADJUST,ON code type " + on)
        if v in (1, 2):
            fmt(s, 27, "FORMAT FOR ADJUST CODE", what="ADJUST code (format 27)", **(adjust_format or {}))
            r = "ADJUST OFFSET REGISTER PARAMETERS"
            if combined is not None:
                s.choose("OFFSET REG CODE COMBINED WITH TOOL CODE?", r)
                yes_no(s, "OFFSET REG CODE COMBINED WITH TOOL CODE?", True)
                yes_no(s, "IS TOOL CODE ON LEFT IN COMBINED CODE?", combined)
                s.want(("L", 465), True, "offset register code combined with the tool code")
                s.want(("L", 466), combined, "tool code on the left in the combined code")
                s.want(("I", 905), 2, "offset register code combined")
            if registers:
                real_item(s, r, "MAXIMUM OFFSET REGISTER NUMBER", registers[0], ("R", 34), "maximum offset register")
                real_item(s, r, "MINIMUM OFFSET REGISTER NUMBER", registers[1], ("R", 35), "minimum offset register")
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
            otype = "register" if off_code is None else ("g" if off_register is None else "register g")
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
                item = {215: "M-CODE FOR INDEPENDENT SPINDLE", 405: "G-CODE FOR INDEPENDENT SPINDLE",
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
        fmt(s, 26, "FORMAT FOR TOOL CODE", what="LOAD tool code (format 26)", **tool.get("format", {}))
        tp = "TOOL PARAMETERS"
        c = "TOOL CHANGE REQUIREMENTS"
        s.choose(c, tp)
        if "m" in tool:
            s.choose("M-CODE FOR AUTO TOOL CHANGE", c)
            yes_no(s, "IS M CODE REQUIRED FOR TOOL CHANGE", True)
            code(s, 204, "M-CODE FOR AUTO TOOL CHANGE", what="tool change M code (204)", **tool["m"])
        if "g" in tool:
            s.choose("G-CODE FOR AUTO TOOL CHANGE", c)
            yes_no(s, "IS G CODE REQUIRED FOR TOOL CHANGE", True)
            code(s, 205, "G-CODE FOR AUTO TOOL CHANGE", what="tool change G code (205)", **tool["g"])
        if "m" in tool or "g" in tool:
            s.want(("I", 1161), ("m" in tool) + 2 * ("g" in tool), "tool change M and G codes required")
        if "time" in tool:
            real_item(s, c, "TIME FOR AUTO TOOL CHANGE", tool["time"], ("R", 846), "time for auto tool change")
        if "dwell" in tool:
            s.choose("DOES TOOL CHANGE REQUIRE A DWELL?", c)
            yes_no(s, "DOES TOOL CHANGE REQUIRE A DWELL?", True)
            s.number_answer(tool["dwell"])
            s.want(("L", 474), True, "tool change requires a dwell")
            s.want(("R", 932), tool["dwell"], "dwell seconds with the T code")
        if "manual" in tool:
            s.choose("CODE FOR MANUAL TOOL CHANGE", c)
            code(s, 239, "CODE FOR MANUAL TOOL CHANGE", what="manual tool change code (239)", **tool["manual"])
        if tool.get("cancel") is not None:
            s.toggle_to("OUTPUT G CODE TO CANCEL CYCLE?", "YES" if tool["cancel"] else "NO")
            s.want(("L", 688), tool["cancel"], "G code to cancel a cycle at tool change")
        s.done(c)
        if any(k in tool for k in ("max", "min", "default", "toggles")):
            tc = "T CODE REQUIREMENTS"
            s.choose(tc, tp)
            for key, item, r in (("max", "MAXIMUM TOOL NUMBER", 848), ("min", "MINIMUM TOOL NUMBER", 849),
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


# ---- ROTATE ---------------------------------------------------------------------------------------

ROTARY_PLANES = {"XY": ("XY PLANE (USUALLY C AXIS)", 3), "ZX": ("ZX PLANE (USUALLY B AXIS)", 2),
                 "YZ": ("YZ PLANE (USUALLY A AXIS)", 1)}
ROTARY_TYPES = {"index table": ("INDEX OR POSITIONING TABLE", 0), "rotary": ("CONTOURING ROTARY OR TILTING TABLE", 1),
                "swivel": ("CONTOURING SWIVELING HEAD", 2), "index swivel": ("INDEX OR POSITIONING SWIVELING HEAD", 3)}
TABLE_OUTPUTS = {"word rapid": ("WORD ADDRESS WITH RAPID G CODE", 1), "word": ("WORD ADDRESS WITH NO RAPID G CODE", 4),
                 "hyperdex": ("HYPERDEX TABLE", 2), "m per stop": ("ONE M CODE PER STOP", 3),
                 "char per stop": ("ONE CHARACTER CODE PER STOP", 5), "m defines": ("M CODE DEFINES POSITION", 6)}
DIRECTION_ITEMS = ["SIGN OF ANGLE, PLUS IS CLW, MINUS IS CCLW", "ROTARY AXIS ROTATES CLW TO A LARGER ANGLE",
                   "M CODES FORCE DIRECTION OF ROTATION", "ROTATION IS ALWAYS CLW", "ROTATION IS ALWAYS CCLW",
                   "ROTATION IS ALWAYS SHORTEST DIRECTION", "SIGN OF ANGLE, MINUS IS CLW, PLUS IS CCLW",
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
    t = "PARAMETERS AND LIMITS"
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
            for item, n, fields in (("M CODE TO FORCE CLOCKWISE ROTATION", 160 + 2 * a, ax.get("clw", {})),
                                    ("M CODE TO FORCE COUNTER CLOCKWISE ROTATION", 161 + 2 * a, ax.get("cclw", {}))):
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
                        code(s, 259, "M CODE TO EXECUTE TABLE INDEX", what="table index M code (259)",
                             **ax["index code"])
                    s.done("ONE M CODE PER STOP")
                elif ov == 6:
                    table_positions(s, "M CODE DEFINES POSITION", ax.get("positions"), ax.get("angles"),
                                    ax.get("m codes"))
                    s.done("M CODE DEFINES POSITION")
                elif ov == 5:
                    table_positions(s, "ONE CHARACTER PER STOP", ax.get("positions"), ax.get("angles"))
                    if "index char" in ax:
                        s.choose("CHARACTER CODE TO EXECUTE TABLE INDEX", "ONE CHARACTER PER STOP")
                        s.text_answer(ax["index char"])
                        s.want(("C", 423), ax["index char"], "character code to execute a table index")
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
        s.want(fmt_valid(54), 1 if ax["radius"] is not False else 2, "radius parameter format 54 validity")
        if ax["radius"] is not False:
            fmt(s, 54, "FORMAT FOR RADIUS PARAMETER", what="radius parameter (format 54)", **ax["radius"])
    if "pivot" in ax:
        value, horizontal = ax["pivot"]
        s.choose("DISTANCE FROM PIVOT POINT TO SPINDLE GAGE LINE", t)
        s.number_answer(value)
        s.choose("HORIZONTAL AND VERTICAL APPLICATION ONLY" if horizontal else "STANDARD - ALWAYS IN EFFECT",
                 "PIVOTZ APPLICATION")
        s.want(("M", 44), value, "distance from the pivot point to the gage line")
        s.want(("I", 2158), 1 if horizontal else 0, "PIVOTZ application")
    if "reset" in ax:
        r = ax["reset"]
        s.choose("RESET ROTARY TABLE", t)
        rt = "RESET ROTARY TABLE"
        if r.get("block") is not None:
            s.choose("RESET BLOCK", rt)
            s.choose(["ROTARY AXIS ONLY", "UNWIND CODE ONLY", "UNWIND CODE AND ROTARY AXIS"][r["block"]], "RESET BLOCK")
            s.want(("I", 2169), r["block"], "reset block type %d" % r["block"])
            if r["block"] >= 1:
                s.text_answer(r["unwind"])
                s.want(("C", 493), r["unwind"], "unwind code")
            if r["block"] != 1 and "limit" in r:
                s.choose(["OUTPUT ", "OUTPUT VALID ROTARY POSITION CLOSEST TO PREVIOUS POSITION"][r["limit"] - 1],
                         "WHEN DESIRED ROTARY MOTION", prefix=True)
                s.want(("I", 1632), r["limit"], "output when a rotary motion violates the limits")
        s.done(rt)
    if "rounding" in ax:
        s.choose("MAXIMUM ALLOWABLE ERROR IN DEGREE ROUNDING", t)
        s.number_answer(ax["rounding"])
        s.want(("L", 839 + a), True, name + " axis rounding error checked")
        s.want(("R", 1261 + a), ax["rounding"], name + " axis largest rounding error")
    s.done(t)


def rotate(s, fourth=None, fifth=None, state=1):
    """ROTATE: its validity; the 4th and 5th axes, each a dict: increment, direction (1 to 8;
    3 with clw and cclw code fields), max_angle, min_angle, max_feed, min_feed, plane (XY, ZX,
    YZ), type (a key of ROTARY_TYPES) with its output (a key of TABLE_OUTPUTS), positions,
    angles, m codes, index code, index char, clw base, cclw base; factor, reversed, radius (fmt
    fields of format 54, or False), pivot (distance, horizontal only), reset (dict block 0 to 2,
    unwind, limit 1 or 2), rounding; format (fmt fields of register 17 or 18), offset, zero
    (x, y, z; the 4th axis) or centres (x, y, z; the 5th axis)."""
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
            fmt(s, reg, "%s AXIS %sWORD ADDRESS FORMAT" % (name.upper(), "ROTARY " if a == 1 else ""),
                what="%s axis (format %d)" % (name, reg), **ax.get("format", {}))
            if a == 1 and "format" in ax and "address" in ax["format"]:
                s.want(("C", 281), ax["format"]["address"], "word address form of register 17's address")
            o = "%s AXIS ANGULAR OFFSET VALUE" % name.upper()
            if "offset" in ax:
                real_item(s, o, "THE ANGULAR OFFSET VALUE IS", ax["offset"], ("R", 1092 if a == 1 else 1093),
                          name + " axis angular offset")
            s.done(o)
            z = "MACHINE ZERO TO CENTER OF 4TH AXIS" if a == 1 else "CENTER OF 4TH AXIS TO CENTER OF 5TH AXIS"
            key, m0 = ("zero", 7) if a == 1 else ("centres", 25)
            for i, (item, v) in enumerate(zip(("DELTA X DISTANCE", "DELTA Y DISTANCE", "DELTA Z DISTANCE"),
                                              ax.get(key, ()))):
                real_item(s, z, item, v, ("M", m0 + i), "%s: %s" % (z.lower(), item.lower()))
            s.done(z)
            if a == 2 and "IS B INCLINED TO C" in s.screen():
                yes_no(s, "IS B INCLINED TO C AT OTHER THAN 90 DEGREES?", "inclination" in ax)
                s.want(("L", 698), "inclination" in ax, "B inclined to C at other than 90 degrees")
                if "inclination" in ax:
                    real_item(s, "INCLINATION OF B AXIS TO C AXIS", "ANGLE OF INCLINATION B AXIS TO C AXIS",
                              ax["inclination"], ("R", 1193), "angle of inclination of B to C")
                    s.done("INCLINATION OF B AXIS TO C AXIS")
        if ax.get("direction") == 3 and "plane" in ax:
            s.want(group_valid(12 + a), 1, "%s axis direction M codes group valid" % name)
    s.done(t)


# ---- production centre and SET ---------------------------------------------------------------------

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
        s.choose(["CARTESIAN X,Y,Z", "POLAR, X (RADIUS OR DIAM), Z AND ROTARY ANGLE", "CARTESIAN X,Y,Z OR POLAR"][system - 1],
                 "PRODUCTION CENTER MILL COORDINATE SYSTEM")
        s.want(("I", 1301), system, "production centre mill coordinate system %d" % system)
        st = "CARTESIAN X,Y,Z MACHINE SYSTEM" if system == 1 else "RADIUS(OR DIAM) AND ROTARY ANGLE MACHINE SYSTEM"
        if system == 1:
            s.want(("L", 733), False, "cartesian: no cross drilling")
        if system != 1:
            if radius is not None:
                s.choose("RADIUS(OR DIAM) DEFINITION (SET/TOOL,NORMAL)", st)
                s.choose(["POSTPROCESSOR DECIDES CLOSEST POSITION", "RADIUS COORDINATE IS ALWAYS ON POSITIVE SIDE",
                          "RADIUS COORDINATE IS ALWAYS ON NEGATIVE SIDE"][radius - 1],
                         "MILL MODE RADIUS DEFINITION")
                s.want(("I", 1387), radius, "mill mode radius definition %d" % radius)
            if cross is not None:
                s.choose("CROSS DRILLING OPERATION (SET/TOOL,THRU)", st)
                s.toggle_to("ALLOW THE TOOL TO CROSS CENTER-LINE ?", "YES" if cross else "NO")
                s.done("CROSS DRILLING OPERATION (SET/TOOL,THRU)")
                s.want(("L", 733), cross, "cross drilling allowed")
            for v, item, l in ((y_polar, "YAXIS OUTPUT DURING POLAR?", 823),
                               (arcs_polar, "OUTPUT G,I,J,K FOR ARC DURING POLAR?", 825)):
                if v is not None:
                    s.toggle_to(item, "YES" if v else "NO")
                    s.want(("L", l), v, item.lower())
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
        for i, (lt, ml) in enumerate(zip(["Z", "X", "", "K", "I", "", "", "S"], ["X", "Y", "Z", "I", "J", "K", "", "S"])):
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
    for v, item, word, sel, r in ((on, "SWITCH ON CODE", "ON", 1151, 78), (off, "SWITCH OFF CODE", "OFF", 1152, 77)):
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
        s.choose(["SET/MODE,MILL", "SET/MODE,TURN", "SET/MODE,PUNCH", "SET/MODE,LASER"][paired["call"] - 1],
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
