#!/usr/bin/env python3
"""Makes the corpus of filled-in machine data files: for every file, runs the built zarv with
the answers a user would give (create the file, fill in the editors with distinctive values,
file it) and keeps what zarv saves, with the answers and the records they are meant to write.

Usage: gen_corpus.py [--zarv PATH] [--out DIR] [--only STEM ...] [--trace]
  --zarv   the program (default: build/zarv of the checkout this file is in)
  --out    where the files go (default: the directory of this script)
  --only   make only these files
  --trace  print every screen and answer

Each file is made in one run: created, filled in, filed, then loaded and filed again unchanged
(the first load writes a new file's undefined suppressions as 0), so that loading and filing a
corpus file gives it back. For each file STEM it writes STEM.mdfa (the saved file, its filing
date C(112) replaced by the placeholder DD MON YY so that a file made again differs only where
the program saves something else), STEM.answers (the standard input of the run) and
STEM.records (the records the answers are meant to write; README.md describes the three and is
written here too, with the table of files). The records come from what each answer means, never
from the saved file; after the run each is looked up in the saved file and every one it does not
hold is reported (those in KNOWN as known faults of the program, which the records keep as the
answers mean them). The run fails on any other.
"""
import argparse
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from corpus_kit import (Session, ZarvError, command, commands, create, end_commands,  # noqa: E402
                        leave_selection, save_and_end, selection_again)
import gen_golden  # noqa: E402  (the record line writer and the date placeholder; found by corpus_kit)
import editors as ed  # noqa: E402


# ---- the files ----------------------------------------------------------------------------------

def edm4_mcs_inch(s):
    ed.machine_type(s, "edm")
    ed.edm_setup(s, 4, mode="mcs", wire_height=True,
                 height_format=dict(address="H", digits=6, decimals=3, sign="NONE"),
                 height_code=dict(text="G92", valid=True), height_default="1.75")
    commands(s)
    command(s, "FLUSH")
    ed.flush(s, nozzle={"ON": "M81", "OFF": "M82"}, pressure={"LOW": "M71", "HIGH": "M73"},
             pressure_format=dict(address="P", digits=3, zero="NONE"), next_block=True,
             tank={"IN": "M91", "OUT": "M92"})
    command(s, "STAN")
    ed.stan(s, register=dict(address="TP", digits=3), next_block=True)
    command(s, "POWER")
    ed.power(s, codes={"N": dict(text="E1", valid=True, ctype="OTHER")},
             register=dict(address="E", digits=2), next_block=True)
    command(s, "LOAD")
    ed.load_wire(s, text="M60", ctype="M CODE")
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


def punch_radius_angle_mm(s):
    ed.machine_type(s, "punch")
    ed.punch_cycles(
        s, nibble="radius angle",
        nibble_codes={"G CODE(S) TO TURN ON NIBBLE MODE": (dict(text="G68", valid=True), dict(text="G69", valid=True)),
                      "M CODE(S) TO TURN OFF NIBBLE MODE": (dict(text="M13", valid=True), None)},
        distances=("12.5", "0.75"),
        single={"M CODE(S) TO PUNCH SINGLE HOLE": (dict(text="M12", valid=True), None)},
        radius_formats={4: dict(address="RN", digits=6, decimals=2), 5: dict(address="AS", decimals=1),
                        6: dict(address="DA", digits=5, decimals=2), 16: dict(address="PD", digits=4)},
        tangent=True, distance_format=dict(address="Q", digits=5, decimals=2),
        atangl=dict(digits=6, decimals=2, sign="NONE"), feed_programmed=True, hits=240)


def lathe_two_turrets_inch(s):
    ed.machine_type(s, "lathe")
    commands(s)
    command(s, "TURRET")
    ed.turret(s, heads=2, face=dict(address="TT", digits=6), faces=("14", "3", "28", "15"),
              names=("SADDLE", "LEFT"), control="non-merging",
              head_codes={"G1": dict(text="G110", valid=True), "M2": dict(text="M121", valid=True)},
              distances=("6.25", "-1.5"), dependent={"reverse", "mirror z"})
    end_commands(s)


def merge2_mm(s):
    ed.machine_type(s, "merging")
    ed.merging_control(s, 2, addresses={"X": ("XA", "XB"), "Z": ("ZA", "ZB"), "LEAD TURN": ("KT", "KU"),
                                        "LEAD FACE": ("IT", "IU"), "PREP": (None, "GH")},
                       seq=("N", "O"), feeds={"IPM": ("FA", "FB"), "TOOL": ("TA", "TB")},
                       codes={435: dict(text="G141", valid=True), 270: dict(text="M142", valid=True)},
                       toggles={"op n", "mirror x"})
    commands(s)
    command(s, "TURRET")
    ed.turret(s, heads=2, faces=("10", "1", "20", "11"))
    command(s, "LOAD")
    ed.load(s, spindles=dict(names=("RIGHT", "LOW"), distances=("4.5", "2.25"),
                             codes={215: dict(text="M151", valid=True)}),
            tool=dict(format=dict(address="TL", digits=5), m=dict(text="M66", valid=True), time="2.75",
                      max="48", min="2", toggles={"OUTPUT T CODE FOR MANUAL LOAD?"}),
            adjust_=dict(on="register", adjust_format=dict(address="HD", digits=3), registers=("64", "2"),
                         off=1, off_register="99"))
    end_commands(s)


def mill5_head_inch(s):
    ed.machine_type(s, "mill")
    commands(s)
    command(s, "ROTATE")
    ed.rotate(s, fourth=dict(increment=".005", direction=1, max_angle="120.0", min_angle="-30.0",
                             max_feed="7200.0", min_feed="2.5", plane="ZX", type="swivel", factor="2.0",
                             format=dict(address="B", digits=7, decimals=3), offset="1.5",
                             zero=("3.25", "-4.5", "12.75")),
              fifth=dict(increment=".002", direction=3, clw=dict(text="M121", valid=True),
                         cclw=dict(text="M122", valid=True), max_angle="350.0", min_angle="10.0",
                         plane="XY", type="swivel", factor="3.0", pivot=("8.5", True),
                         format=dict(address="C", digits=8, decimals=4), offset="-2.25",
                         centres=("0.5", "1.25", "-6.0"), inclination="45.0"))
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", text="M101", valid=False)
    end_commands(s)


def centre_polar_inch(s):
    ed.machine_type(s, "centre")
    ed.production_centre(s, codes={210: dict(text="M141", valid=True), 401: dict(text="G118", valid=True)},
                         system=2, x_diameter=True, radius=3, cross=True, y_polar=False, gohome=False)
    commands(s)
    command(s, "SET")
    ed.set_(s, switch=dict(switch_format=dict(address="SW", digits=3), max_="48", min_="3", on="61",
                           off=False, held=True))
    end_commands(s)


def edm2_inch(s):
    ed.machine_type(s, "edm")
    ed.edm_setup(s, 2)
    commands(s)
    command(s, "FLUSH")
    ed.flush(s, nozzle={"ON,ALL": "M87", "OFF,FLOOD": "M94"}, pressure={"MEDIUM": "M72"},
             pressure_format=dict(address="P", digits=2, sign="NONE"), next_block=False)
    command(s, "STAN")
    ed.stan(s, next_block=True)
    end_commands(s)


def lathe1_inch(s):
    ed.machine_type(s, "lathe")
    commands(s)
    command(s, "TURRET")
    ed.turret(s, heads=1, face=dict(address="T", digits=6, zero="LEADING"), faces=("12", "2"))
    command(s, "SET")
    ed.set_(s, switch=dict(state=2))
    command(s, "TMARK")
    ed.tmark(s, True, {"TURRET DIRECTION M CODE": True, "CURRENT FEED RATE": True, "MOTION G CODE": False})
    command(s, "THREAD")
    ed.thread(s, cycle=2, lead="E", lead_format=dict(digits=8, decimals=5), max_lead="2.5", min_lead="0.002",
              max_rpm="1800", constant=dict(text="G33", valid=True), incr=dict(text="G34", valid=True),
              decr=dict(text="G35", valid=True), modifier="EV", fine=dict(address="FN", digits=5, decimals=3),
              finish=("FS", 6, 3), turn=dict(text="M23", valid=True), modal=True)
    command(s, "SPINDL")
    ed.spindl(s, rpm=dict(format=dict(address="S", digits=5), g_code=dict(text="G97", valid=True), s_with_t=True),
              css=dict(sfm=dict(digits=4, decimals=1), smm=False, one_block=True, max_rpm=("2500", dict(digits=5)),
                       startup=("radius", dict(address="RX", digits=6, decimals=3), True), g95=True),
              ranges=dict(count=3, dwell="3", place=2,
                          limits=[("800", "20", dict(text="M41", valid=True)), ("1600", "700", dict(text="M42", valid=True)),
                                  ("3200", "1500", dict(text="M43", valid=True))]))
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", text="M01", valid=False)
    end_commands(s)


def mill3_inch(s):
    commands(s)
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    command(s, "CYCLE")
    ed.cycle(s, parameters=dict(positioning=2, rapto=(1, dict(address="R", digits=6, decimals=3)),
                                fedto=(2, dict(address="ZF", digits=6, decimals=3), False),
                                rtrcto=(3, dict(address="RR", digits=6)),
                                step=(3, dict(address="Q", digits=5, decimals=3), dict(address="QM", digits=4), False),
                                nodrag=dict(address="D", digits=3), rotary=2, cycle_off=False, feed_first=True),
             assignments={"DRILL": {("CYCLE/DRILL", 19): dict(text="G81", valid=True),
                                    ("CYCLE/DRILL,DEEP", 23): dict(text="G83", valid=True)},
                          "TAP": {("CYCLE/TAP,CCLW", 47): dict(text="G74", valid=True)}},
             off=dict(text="G80", valid=True))
    command(s, "THREAD")
    ed.thread(s, lead="IK", lead_format=dict(digits=7, decimals=4), incr=dict(text="G34", valid=True),
              modifier="KV", fine=dict(address="FQ", digits=4, decimals=2))
    command(s, "SPINDL")
    ed.spindl(s, rpm=dict(format=dict(digits=5), speed_code=dict(text="M19", valid=True)),
              ranges=dict(count=2, place=3, limits=[("1200", "50", dict(text="M41", valid=True)),
                                                    ("6000", "1000", dict(text="M42", valid=True))]))
    leave_selection(s)
    ed.validation_summary(s, {"THREAD": 2, "COOLNT": 3, "AIR": 2, "LEADER": 3, "ZERO": 2})
    selection_again(s)
    command(s, "CUTCOM")
    ed.cutcom(s, "startup", codes={"LEFT": dict(text="G41", valid=True), "RIGHT": dict(text="G42", valid=True)},
              off_for_change=False, register=("1", "32", dict(address="D", digits=2)),
              distance=None)
    end_commands(s)


FILES = [
    # stem, units, kind, what it sets, the answers
    ("mill3_inch", "inch", "3-axis mill",
     "OPSTOP not valid; CYCLE parameters (RAPTO, FEDTO, RTRCTO, STEP with modifier, NODRAG) and drill "
     "and tap codes; THREAD with I,K lead, INCR and FINE, then made not valid in the validation summary "
     "with COOLNT and LEADER ignored, AIR and ZERO not valid; SPINDL with two ranges; CUTCOM with I,J "
     "start-up and its offset register", mill3_inch),
    ("mill5_head_inch", "inch", "5-axis mill, B and C swivelling head",
     "ROTATE 4th axis B (ZX) and 5th axis C (XY) contouring heads, direction by M codes on the 5th, "
     "pivot distance, B inclined to C; OPSTOP not valid", mill5_head_inch),
    ("lathe1_inch", "inch", "lathe with one turret",
     "TURRET one head; SET valid with SET/SWITCH not valid; TMARK with the turret direction M code "
     "(format 28); THREAD one block cycle, lead E with INCR/DECR modifier EV, FINE, FINISH, thread M "
     "code; SPINDL RPM format, CSS SFM with start-up radius in G92 and MAXRPM in one block, three "
     "ranges; OPSTOP not valid", lathe1_inch),
    ("lathe_two_turrets_inch", "inch", "lathe with two turrets, not merging",
     "TURRET with two heads SADDLE and LEFT, face numbers, head codes, head distances", lathe_two_turrets_inch),
    ("merge2_mm", "mm", "4-axis merging lathe, heads told by word address characters",
     "merging control type 2 with both heads' addresses (turn lead KT/KU), sequence characters, "
     "merging codes; TURRET two heads; LOAD two spindles with the spindle distances M(13), M(14), "
     "tool change time 2.75, ADJUST by register", merge2_mm),
    ("centre_polar_inch", "inch", "production centre, polar mill coordinate system",
     "production centre codes, polar system with X as a diameter, radius always negative, cross "
     "drilling, GOHOME not deciding; SET/SWITCH with its format 28", centre_polar_inch),
    ("edm2_inch", "inch", "2-axis wire EDM",
     "secondary axes Q and R, FLUSH with pressure format 25 address P, STAN by slope and angle",
     edm2_inch),
    ("punch_radius_angle_mm", "mm", "punch, nibbling by the control with radius and angle output",
     "nibble radius, angle and delta formats 4 to 6, punch diameter 16, distance format 61, ATANGL "
     "(format 22), nibble and single punch codes, punch time", punch_radius_angle_mm),
    ("edm4_mcs_inch", "inch", "4-axis wire EDM, output in the machine coordinate system",
     "wire height (format 14, G code 431), FLUSH with pressure format 25 address P, STAN through a "
     "register, POWER with its register, LOAD/WIRE, OPSTOP not valid", edm4_mcs_inch),
]

# Records the program does not keep today: (file, record entry) -> what happens.
KNOWN = {
    ("mill3_inch", "C29"): "CUTCOM I,J start-up leaves format 21 to THREAD FINE although THREAD is not valid",
    ("mill3_inch", "C30"): "CUTCOM I,J start-up leaves format 22 to THREAD INCR although THREAD is not valid",
    ("mill3_inch", "L182"): "CUTCOM I,J start-up leaves format 21 to THREAD FINE although THREAD is not valid",
    ("mill3_inch", "L183"): "CUTCOM I,J start-up leaves format 22 to THREAD INCR although THREAD is not valid",
    ("edm2_inch", "C33"): "FLUSH pressure address P saved as S",
    ("edm4_mcs_inch", "C33"): "FLUSH pressure address P saved as S",
}


# ---- making them --------------------------------------------------------------------------------

def saved_records(path):
    recs = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n").rstrip(" ")
            if line[:1] in "IRMLC" and "," in line and line[1:line.index(",")].isdigit():
                recs[line[:line.index(",")]] = line[line.index(",") + 1:]
    return recs


def make(zarv, out, stem, units, kind, what, fill, trace):
    work = tempfile.mkdtemp(prefix="corpus_")
    try:
        s = Session(zarv, work, stem, units, kind, trace=sys.stdout if trace else None)
        try:
            create(s, stem, units)
            fill(s)
            save_and_end(s, stem)
            answers = s.finish()
        finally:
            s.z.kill()
        with open(os.path.join(work, stem + ".mdfa"), encoding="latin-1") as f:
            saved_lines = f.read().split("\n")
        for i, line in enumerate(saved_lines):
            if line.startswith("C112,"):
                saved_lines[i] = gen_golden.record_line("C", 112, gen_golden.DATE_PLACEHOLDER)
        with open(os.path.join(out, stem + ".mdfa"), "w", encoding="latin-1", newline="\n") as f:
            f.write("\n".join(saved_lines))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(os.path.join(out, stem + ".answers"), "w", encoding="latin-1", newline="\n") as f:
        f.write("".join(a + "\n" for a in answers))
    lines = ["# %s.mdfa: %s, %s. %s." % (stem, kind, units, what),
             "# record (or -ENTRY: no record, the entry at its built-in default)\teditor\twhat the answer means"]
    order = {"I": 0, "R": 1, "C": 2, "L": 3, "M": 4}
    for (letter, n), (value, editor, meaning) in sorted(s.expected.items(),
                                                        key=lambda e: (order[e[0][0]], e[0][1])):
        record = "-%s%d" % (letter, n) if value is None else "%s%d,%s" % (letter, n, value)
        lines.append("%s\t%s\t%s" % (record, editor, meaning))
    with open(os.path.join(out, stem + ".records"), "w", encoding="latin-1", newline="\n") as f:
        f.write("".join(l + "\n" for l in lines))
    saved = saved_records(os.path.join(out, stem + ".mdfa"))
    problems = []
    for (letter, n), (value, editor, meaning) in sorted(s.expected.items()):
        entry = "%s%d" % (letter, n)
        got = saved.get(entry)
        kept = got is None if value is None else got is not None and got.rstrip(" ") == value
        if kept:
            if (stem, entry) in KNOWN:
                problems.append(("kept now", entry, value, got, editor, meaning))
            continue
        kind_ = "known" if (stem, entry) in KNOWN else "NEW"
        problems.append((kind_, entry, value if value is not None else "(no record)", got, editor, meaning))
    return problems


README = """# Filled-in machine data files

Input files for the tests that load a machine data file of every kind, walk its editors and
file it again. Each file was made through zarv's own screens by `gen_corpus.py`, which runs the
built program with the answers a user would type (create the file, fill in the editors with
values that differ from the defaults, file it, load it and file it again) and keeps:

- `STEM.mdfa`: the saved file (its filing date C(112) written as DD MON YY); loading and filing
  it gives it back unchanged;
- `STEM.answers`: the standard input of that run (`zarv < STEM.answers` in an empty folder makes
  the file again);
- `STEM.records`: the records the answers are meant to write, one a line: the record as the file
  holds it (trailing blanks dropped), a tab, the editor that answered, a tab, what the answer
  means. They come from what each answer means, not from the saved file. Filing writes only
  the entries that differ from the built-in defaults, so an answer that leaves an entry at its
  default is not listed, unless an earlier answer had set it: that line reads `-ENTRY` (`-C29`),
  the file holds no record of the entry. A record the saved file does not hold is a fault of the
  program, kept as the answer means it.

Make the files again with `python3 gen_corpus.py` (after building zarv in `build/`); it reports
every expected record the saved files do not hold. `--trace` prints every screen and answer.

| file | machine | units | what is set |
|---|---|---|---|
"""


def write_readme(out):
    rows = "".join("| %s | %s | %s | %s |\n" % (stem + ".mdfa", kind, units, what)
                   for stem, units, kind, what, _ in FILES)
    with open(os.path.join(out, "README.md"), "w", encoding="ascii", newline="\n") as f:
        f.write(README + rows)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zarv", default=os.path.join(HERE, "..", "..", "..", "..", "build", "zarv"))
    p.add_argument("--out", default=HERE)
    p.add_argument("--only", nargs="*")
    p.add_argument("--trace", action="store_true")
    a = p.parse_args()
    zarv = os.path.abspath(a.zarv)
    if not a.only:
        write_readme(a.out)
    failed = False
    for stem, units, kind, what, fill in FILES:
        if a.only and stem not in a.only:
            continue
        try:
            problems = make(zarv, a.out, stem, units, kind, what, fill, a.trace)
        except ZarvError as e:
            print("%s: %s" % (stem, e))
            failed = True
            continue
        print("%s: %d records expected" % (stem, sum(1 for _ in open(os.path.join(a.out, stem + ".records"))) - 2))
        for kind_, entry, value, got, editor, meaning in problems:
            print("  %-8s %s: expected %r, saved %r (%s: %s)" % (kind_, entry, value, got, editor, meaning))
            failed = failed or kind_ == "NEW"
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
