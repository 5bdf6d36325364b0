#!/usr/bin/env python3
"""Makes the corpus of filled-in machine data files: for every file, runs the built zarv with
the answers a user would give (create the file, fill in the editors with distinctive values,
file it) and keeps what zarv saves, with the answers and the records they are meant to write.

Usage: gen_corpus.py [--zarv PATH] [--out DIR] [--only STEM ...] [--trace] [--entry-map FILE]
                     [--unusual-only]
  --zarv          the program (default: build/zarv of the checkout this file is in); the unusual
                  variants also need md_entry_map of its build (brought up to date with ninja)
  --out           where the files go (default: the directory of this script)
  --only          make only these files (and their variants)
  --trace         print every screen and answer
  --entry-map     the entry map the unusual variants take their entries from (default: made from
                  the plain files with the build, some minutes)
  --unusual-only  make only the unusual variants, from the files already in the folder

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

Then the variants with values no screen produces (unusual/STEM, two files of each machine kind)
are made from the saved files by a script: their records edited by fixed rules (unusual_values)
over the entries the entry map lists for the kind, then loaded and filed through zarv. The same
saved files, build and entry map give the same variants. Last, README.md is written, with the
table of files and the commands each file holds valid; the run fails when a command is valid in
no file.
"""
import argparse
import decimal
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from corpus_kit import (DEFAULTS, Session, ZarvError, back_to_edit_menu, command, commands,  # noqa: E402
                        create, edit_menu, is_default, value_text,
                        end_commands, leave_selection, save_and_end, selection_again)
import gen_golden  # noqa: E402  (record lines, the date placeholder; corpus_kit finds it)
import editors as ed  # noqa: E402


# ---- the files ----------------------------------------------------------------------------------

def edm4_mcs_inch(s):
    ed.code_formats(s, g_per_block=2, m_per_block=2)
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
    command(s, "STOP")
    ed.single_code(s, "STOP", 753, 245, "MAJOR WORD STOP", text="M00", modal=True)
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


def punch_radius_angle_mm(s):
    ed.code_formats(s, g_per_block=3, m_per_block=1)
    ed.machine_type(s, "punch")
    ed.punch_cycles(
        s, nibble="radius angle",
        nibble_codes={"G CODE(S) TO TURN ON NIBBLE MODE": (dict(text="G68", valid=True),
                                                           dict(text="G69", valid=True)),
                      "M CODE(S) TO TURN OFF NIBBLE MODE": (dict(text="M13", valid=True), None)},
        distances=("12.5", "0.75"),
        single={"M CODE(S) TO PUNCH SINGLE HOLE": (dict(text="M12", valid=True), None)},
        radius_formats={4: dict(address="RN", digits=6, decimals=2),
                        5: dict(address="AS", decimals=1),
                        6: dict(address="DA", digits=5,
                                decimals=2), 16: dict(address="PD", digits=4)},
        tangent=True, distance_format=dict(address="Q", digits=5, decimals=2),
        atangl=dict(digits=6, decimals=2, sign="NONE"), feed_programmed=True, hits=240)


def lathe_two_turrets_inch(s):
    ed.machine_type(s, "lathe")
    commands(s)
    leave_selection(s)
    ed.validation_summary(s, {"CUTCOM": 2, "SLOWDN": 3, "OPSTOP": 3})
    selection_again(s)
    command(s, "SEQNO")
    ed.seqno(s, seq_format=dict(address="O", digits=3), restart="/", tool_change=False,
             increment="1",
             initial="1", maximum="750")
    command(s, "TURRET")
    ed.turret(s, heads=2, face=dict(address="TT", digits=6), faces=("14", "3", "28", "15"),
              names=("SADDLE", "LEFT"), control="non-merging",
              head_codes={"G1": dict(text="G110", valid=True), "M2": dict(text="M121", valid=True)},
              distances=("6.25", "-1.5"), dependent={"reverse", "mirror z"})
    end_commands(s)


def merge2_mm(s):
    ed.code_formats(s, g_per_block=3, m_per_block=3)
    ed.machine_type(s, "merging")
    ed.merging_control(s, 2,
                       addresses={"X": ("XA", "XB"), "Z": ("ZA", "ZB"), "LEAD TURN": ("KT", "KU"),
                                        "LEAD FACE": ("IT", "IU"), "PREP": (None, "GH")},
                       seq=("N", "O"), feeds={"IPM": ("FA", "FB"), "TOOL": ("TA", "TB")},
                       codes={435: dict(text="G141", valid=True),
                              270: dict(text="M142", valid=True)},
                       toggles={"op n", "mirror x"})
    commands(s)
    command(s, "TURRET")
    ed.turret(s, heads=2, faces=("10", "1", "20", "11"))
    command(s, "LOAD")
    ed.load(s, spindles=dict(names=("RIGHT", "LOW"), distances=("4.5", "2.25"),
                             codes={215: dict(text="M151", valid=True)}),
            tool=dict(format=dict(address="TL", digits=5), m=dict(text="M66", valid=True),
                      time="2.75",
                      max="48", min="2", toggles={"OUTPUT T CODE FOR MANUAL LOAD?"}),
            adjust_=dict(on="register", adjust_format=dict(address="HD", digits=3),
                         registers=("64", "2"),
                         off=1, off_register="99"))
    end_commands(s)


def mill5_head_inch(s):
    ed.code_formats(s, g_per_block=4, m_per_block=3)
    ed.machine_type(s, "mill")
    commands(s)
    command(s, "ROTATE")
    ed.rotate(s, fourth=dict(increment=".005", direction=1, max_angle="120.0", min_angle="-30.0",
                             max_feed="7200.0", min_feed="2.5", plane="ZX", type="swivel",
                             factor="2.0",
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
    ed.code_formats(s, g_per_block=4, m_per_block=2)
    ed.machine_type(s, "centre")
    ed.production_centre(s,
                         codes={210: dict(text="M141", valid=True),
                                401: dict(text="G118", valid=True)},
                         system=2, x_diameter=True, radius=3, cross=True, y_polar=False,
                         gohome=False)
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
    leave_selection(s)
    ed.validation_summary(s, {"SPINDL": 3, "CYCLE": 2, "TMARK": 3})
    selection_again(s)
    end_commands(s)


def lathe1_inch(s):
    ed.code_formats(s, g_per_block=2, m_per_block=3)
    ed.machine_type(s, "lathe")
    commands(s)
    command(s, "TURRET")
    ed.turret(s, heads=1, face=dict(address="T", digits=6, zero="LEADING"), faces=("12", "2"))
    command(s, "SET")
    ed.set_(s, switch=dict(state=2))
    command(s, "TMARK")
    ed.tmark(s, True,
             {"TURRET DIRECTION M CODE": True, "CURRENT FEED RATE": True, "MOTION G CODE": False})
    command(s, "THREAD")
    ed.thread(s, cycle=2, lead="E", lead_format=dict(digits=8, decimals=5), max_lead="2.5",
              min_lead="0.002",
              max_rpm="1800", constant=dict(text="G33",
                                            valid=True), incr=dict(text="G34", valid=True),
              decr=dict(text="G35",
                        valid=True), modifier="EV", fine=dict(address="FN", digits=5, decimals=3),
              finish=("FS", 6, 3), turn=dict(text="M23", valid=True), modal=True)
    command(s, "SPINDL")
    ed.spindl(s,
              rpm=dict(format=dict(address="S", digits=5), g_code=dict(text="G97", valid=True),
                       s_with_t=True),
              css=dict(sfm=dict(digits=4, decimals=1), smm=False, one_block=True,
                       max_rpm=("2500", dict(digits=5)),
                       startup=("radius", dict(address="RX", digits=6, decimals=3),
                                True), g95=True),
              ranges=dict(count=3, dwell="3", place=2,
                          limits=[("800", "20", dict(text="M41", valid=True)),
                                  ("1600", "700", dict(text="M42", valid=True)),
                                  ("3200", "1500", dict(text="M43", valid=True))]))
    command(s, "DELAY")
    ed.delay(s, 1, seconds_format=dict(address="U", digits=5, decimals=2), limits=("60", "0.1"),
             factor="1.5",
             g_code=dict(text="G04", valid=True))
    command(s, "TLSTCK")
    ed.code_command(s, "TLSTCK",
                    {"IN CODE": dict(text="M21", valid=True),
                     "OUT CODE": dict(text="M22", valid=True)},
                    tail="1.5")
    command(s, "RESET")
    ed.code_command(s, "RESET", {"G CODE FOR RESET/OFF": dict(text="G52", valid=True)}, tail=True)
    command(s, "COOLNT")
    ed.coolnt(s, codes={"FLOOD": dict(text="M08", valid=True), "OFF": dict(text="M09", valid=True)})
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", text="M01", valid=False)
    end_commands(s)


def mill3_inch(s):
    ed.code_formats(s, g_per_block=3, m_per_block=2)
    ed.listing_control(s, "mill3_inch", lines=58, columns=100, listing_spaces=1,
                       name="VERTICAL MILL 3X")
    ed.motion_circular(s, two_blocks="5", suppress_zero=True, reinstate=True, max_radius="75.125",
                       min_radius="0.0125")
    ed.run_time(s, terminal=False, commentary=False)
    commands(s)
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    command(s, "CYCLE")
    ed.cycle(s, parameters=dict(positioning=2, rapto=(1, dict(address="R", digits=6, decimals=3)),
                                fedto=(2, dict(address="ZF", digits=6, decimals=3), False),
                                rtrcto=(3, dict(address="RR", digits=6)),
                                step=(3, dict(address="Q", digits=5, decimals=3),
                                      dict(address="QM", digits=4), False),
                                nodrag=dict(address="D",
                                            digits=3), rotary=2, cycle_off=False, feed_first=True),
             assignments={"DRILL": {("CYCLE/DRILL", 19): dict(text="G81", valid=True),
                                    ("CYCLE/DRILL,DEEP", 23): dict(text="G83", valid=True)},
                          "TAP": {("CYCLE/TAP,CCLW", 47): dict(text="G74", valid=True)}},
             off=dict(text="G80", valid=True))
    command(s, "THREAD")
    ed.thread(s, lead="IK", lead_format=dict(digits=7, decimals=4),
              incr=dict(text="G34", valid=True),
              modifier="KV", fine=dict(address="FQ", digits=4, decimals=2))
    command(s, "COOLNT")
    ed.coolnt(s, codes={"ON": dict(text="M51", valid=True), "OFF": dict(text="M09", valid=True),
                        "MIST": dict(valid=False, ignore=True)}, with_z=True,
              more={"THRU": dict(text="M88", valid=True)})
    command(s, "FEDRAT")
    ed.fedrat(s, "inch", feed_format=dict(digits=6, decimals=2), limits=("250.0", "0.5"),
              default="35.0",
              frequency=2)
    command(s, "DELAY")
    ed.delay(s, 2, seconds_format=dict(address="P", digits=6, decimals=3), limits=("99.5", "0.05"))
    command(s, "AIR")
    ed.code_command(s, "AIR",
                    {"AIR/ON CODE": dict(text="M12", valid=True),
                     "AIR/OFF CODE": dict(text="M13", valid=True)})
    command(s, "LEADER")
    ed.leader(s, length="12.0", trailer="6.0", null=True)
    command(s, "SPINDL")
    ed.spindl(s, rpm=dict(format=dict(digits=5), speed_code=dict(text="M19", valid=True)),
              ranges=dict(count=2, place=3, limits=[("1200", "50", dict(text="M41", valid=True)),
                                                    ("6000", "1000",
                                                     dict(text="M42", valid=True))]))
    leave_selection(s)
    ed.validation_summary(s, {"THREAD": 2, "COOLNT": 3, "AIR": 2, "LEADER": 3, "ZERO": 2})
    s.want(ed.group_valid(12), 0, "COOLNT ignored: group 12 not valid, as the summary leaves it")
    selection_again(s)
    command(s, "CUTCOM")
    ed.cutcom(s, "startup",
              codes={"LEFT": dict(text="G41", valid=True), "RIGHT": dict(text="G42", valid=True)},
              off_for_change=False, register=("1", "32", dict(address="D", digits=2)),
              distance=None)
    end_commands(s)

# -- mills

def mill3_mm(s):
    commands(s)
    command(s, "CYCLE")
    ed.cycle(s, parameters=dict(positioning=(5, dict(text="G79", valid=True)),
                                rapto=(3, dict(address="RP", digits=7, decimals=3)),
                                fedto=(4, dict(address="FZ", digits=7, decimals=3), True),
                                rtrcto=(2,
                                        {118: dict(text="G98", valid=True),
                                         119: dict(text="G99", valid=True)}),
                                cam=(dict(address="CM", digits=3), False),
                                step=(2, dict(address="QS", digits=6, decimals=3), None, True),
                                back=dict(address="BK", digits=5,
                                          decimals=2), rotary=1, cycle_off=True),
             assignments={"BORE": {("CYCLE/BORE", 31): dict(text="G85", valid=True),
                                   ("CYCLE/BORE,BACK", 43): dict(text="G87", valid=True)},
                          "MILL": {("CYCLE/MILL", 51): dict(text="G89", valid=True)}},
             mill_contour=0)
    command(s, "THREAD")
    ed.thread(s, cycle=2, lead="F", lead_format=dict(digits=7, decimals=4), max_lead="50.0",
              min_lead="0.05",
              decr=dict(text="G35",
                        valid=True), modifier="KD", modifier_format=dict(digits=6, decimals=4))
    command(s, "SPINDL")
    ed.spindl(s, rpm=dict(format=dict(digits=5, zero="NONE"), g_code=dict(text="G97", valid=False)),
              one_range=("8000", "40"))
    command(s, "CUTCOM")
    ed.cutcom(s, "pv", p_format=dict(address="P", digits=3),
              register=("1", "64", dict(address="H", digits=3)))
    command(s, "CLAMP")
    ed.clamp(s, codes={"ON": dict(text="M10", valid=True), "OFF": dict(text="M11", valid=True)},
             dwell="2",
             more={"AAXIS/ON": dict(text="M60", valid=True),
                   "AAXIS/OFF": dict(text="M61", valid=True)})
    command(s, "ZERO")
    ed.zero(s, codes={"CHECK": dict(text="G27", valid=True), "ON": dict(text="G28", valid=True)})
    command(s, "SAFETY")
    ed.code_command(s, "SAFETY", {"M CODE FOR SAFETY/ON": dict(text="M70", valid=True)})
    command(s, "FEDRAT")
    ed.fedrat(s, "mm", feed_format=dict(address="F", digits=5, decimals=0), limits=("12000", "5"),
              default="800")
    command(s, "LINTOL")
    ed.lintol(s, "0.025")
    command(s, "SLOWDN")
    ed.slowdn(s, g_codes=False, word_format=dict(address="DC", digits=2),
              on=dict(text="1", valid=True),
              off=dict(text="0", valid=True), angle="22.5", causes=True)
    command(s, "SEQNO")
    ed.seqno(s, seq_format=dict(digits=5, decimals=1), restart="R", tmark=False, increment="2.5",
             blocks=3,
             initial="5.5", maximum="8000.5")
    command(s, "MACALL")
    ed.macall(s, g_codes={"NON-MODAL G CODE": dict(text="G65", valid=True),
                          "MODAL G CODE": dict(text="G66", valid=True),
                          "G CODE TO CANCEL MODAL G CODE": dict(text="G67", valid=True)},
              formats={"FORMAT FOR MACST CODE?": (dict(address="O", digits=4), False),
                       "FORMAT FOR MACND CODE?": (dict(address="M", digits=2), True),
                       "FORMAT FOR MACALL CODE?": (dict(address="P", digits=4), True)},
              second=dict(address="L", digits=3), repeat=dict(address="K", digits=3))
    command(s, "RETRCT")
    ed.retract(s, True, codes={272: dict(text="M25", valid=True)}, position="450.0")
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


def mill4_table_mm(s):
    ed.motion_linear(s, axes=11, rotate_=dict(fourth=dict(
        increment=".01", direction=6, max_angle="99999.0", min_angle="-99999.0", max_feed="3600.0",
        plane="YZ",
        type="rotary", factor="1.5", reversed=True, format=dict(address="A", digits=8,
                                                                decimals=3), offset="0.25",
        zero=("150.0", "0.0", "-75.5"))), mirror=("X",), resolution="0.002")
    ed.output_validation(s,
                         {"ROTARY, LEAD, MISC FILES": [("ROTARY 5TH AXIS", 18,
                                                        dict(address="BV", digits=6))]})
    commands(s)
    command(s, "CUTCOM")
    ed.cutcom(s, "vectors", vectors=(2, 2), p_format=dict(digits=6, decimals=3),
              q_format=dict(digits=5))
    command(s, "THREAD")
    ed.thread(s, incr=dict(text="G34", valid=True), modifier="KM", modifier_held=True,
              modifier_format=dict(digits=6, decimals=5))
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", text="M11", valid=True, modal=True)
    command(s, "SLOWDN")
    ed.slowdn(s, g_codes=True, on=dict(text="G09", valid=True), off=dict(text="G64", valid=True),
              angle="12.5",
              non_modal=dict(text="G61", valid=True))
    end_commands(s)


def mill4_index_mcode_inch(s):
    commands(s)
    command(s, "ROTATE")
    ed.rotate(s, fourth=dict(plane="XY", type="index table", output="m per stop", positions=8,
                             angles=["0", "45", "90", "135", "180", "225", "270", "315"],
                             **{"index code": dict(text="M60", valid=True)}))
    command(s, "CUTCOM")
    ed.cutcom(s, "g",
              codes={"ON": dict(text="G40", valid=True), "XYPLAN": dict(text="G17", valid=True),
                             "DIAMTR": dict(text="G43", valid=True)},
              on=4, off=3, off_for_change=False, register=("2", "40", dict(address="D", digits=2)),
              distance=dict(address="E", digits=6, decimals=3))
    command(s, "LOAD")
    ed.load(s,
            tool=dict(format=dict(address="T", digits=3), m=dict(text="M06", valid=True),
                      time="12.5",
                         cancel=True, max="60", min="1", default="1",
                         toggles={"MUST T CODE BE SAME AS THE SELECT/TOOL?"}),
            adjust_=dict(on="register g", adjust_format=dict(address="H", digits=3),
                         registers=("99", "1"),
                         g_codes={"PLUS": dict(text="G43", valid=True)}, held_z=True))
    end_commands(s)


def mill4_index_mdefines_mm(s):
    commands(s)
    command(s, "CLAMP")
    ed.clamp(s, codes={"ON": dict(text="M10", valid=True), "OFF": dict(text="M11", valid=True)},
             more={"BAXIS/ON": dict(text="M78", valid=True),
                   "BAXIS/OFF": dict(text="M79", valid=True)})
    command(s, "SEQNO")
    ed.seqno(s, seq_format=dict(address="N", digits=6), increment="2", initial="2",
             maximum="999998")
    command(s, "USERCM")
    ed.usercm(s, {1: dict(word="PLOT", on="71", off="72", buffer=68, format=dict(address="PL", digits=3)),
                  2: dict(word="DRAFT", on="5", buffer=70,
                          format=dict(address="DR", digits=4, decimals=1))})
    command(s, "ROTATE")
    ed.rotate(s, fourth=dict(plane="ZX", type="index table", output="m defines", positions=4,
                             angles=["0", "90", "180", "270"], **{"m codes": [71, 72, 73, 74]}))
    command(s, "CUTCOM")
    ed.cutcom(s, "agiecut",
              codes={"STARTUP": dict(text="G38", valid=True),
                     "1ST POINT": dict(text="G39", valid=True)},
              divide="2.5")
    end_commands(s)


def mill4_index_char_inch(s):
    commands(s)
    command(s, "STOP")
    ed.single_code(s, "STOP", 753, 245, "MAJOR WORD STOP", text="M100", valid=False)
    command(s, "ROTATE")
    ed.rotate(s, fourth=dict(plane="YZ", type="index table", output="char per stop", positions=3,
                             angles=["0", "120", "240"], **{"index char": "H"}))
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


def mill5_table_mm(s):
    ed.motion_linear(s, axes=15, rotate_=dict(
        fourth=dict(increment=".002", direction=2, max_angle="110.0", min_angle="-20.0", plane="YZ",
                    type="rotary",
                    format=dict(address="A", digits=7, decimals=3), zero=("10.0", "20.0", "30.0")),
        fifth=dict(increment=".005", direction=7, plane="XY", type="rotary", factor="4.0",
                   reversed=True,
                   radius=dict(address="RD", digits=6, decimals=3),
                   reset=dict(block=2, unwind="M93", limit=2), rounding="0.125",
                   format=dict(address="C", digits=8,
                               decimals=3), centres=("1.5", "-2.5", "40.0"))),
        z_output=2, part_rotation=3)
    commands(s)
    command(s, "COOLNT")
    ed.coolnt(s,
              codes={"FLOOD": dict(text="M08", valid=True),
                     "MIST": dict(text="M07", valid=False)}, with_z=False)
    command(s, "LOAD")
    ed.load(s,
            tool=dict(format=dict(address="T", digits=2), m=dict(text="M06", valid=True),
                      time="8.5", manual=dict(text="M00", valid=True)))
    command(s, "CYCLE")
    ed.cycle(s, assignments={"DRILL": {("CYCLE/DRILL,DWELL", 21): dict(text="G82", valid=True)}})
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


def mill_grind_inch(s):
    commands(s)
    command(s, "CUTCOM")
    ed.cutcom(s, "grinding", grinding=dict(
        format=dict(address="C", digits=7, decimals=3),
        axis=dict(increment=".005", direction=6, max_angle="360.0", min_angle="0.0", factor="2.5"),
        offset="12.5",
        g=dict(codes={"LEFT": dict(text="G41", valid=True), "RIGHT": dict(text="G42", valid=True)},
               on=2, register=False)))
    leave_selection(s)
    ed.validation_summary(s, {"CLAMP": 2, "SAFETY": 3, "PPRINT": 3})
    selection_again(s)
    command(s, "SPINDL")
    ed.spindl(s, rpm=dict(format=dict(digits=5, decimals=1), s_with_t=False),
              one_range=("24000", "500"))
    command(s, "FEDRAT")
    ed.fedrat(s, "inch", feed_format=dict(digits=5, decimals=2), limits=("150.0", "0.25"))
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


# -- lathes

def lathe1_mm(s):
    ed.motion_circular(s, max_radius="1250.5", min_radius="0.025", suppress_zero=True)
    ed.listing_control(s, "lathe1_mm", lines=66, punch_spaces=1, name="SLANT BED LATHE")
    ed.machine_type(s, "lathe")
    commands(s)
    command(s, "TURRET")
    ed.turret(s, heads=1, face=dict(address="TO", digits=4), faces=("10", "1"))
    command(s, "SET")
    ed.set_(s,
            switch=dict(switch_format=dict(address="SW", digits=3), max_="20", min_="1", on="71",
                        off="72"))
    command(s, "TMARK")
    ed.tmark(s, True, {"TURRET DIRECTION M CODE": True, "COOLNT CODE IF COOLNT ON": True},
             switch_valid=True)
    command(s, "THREAD")
    ed.thread(s, cycle=1, lead="IK", lead_format=dict(digits=8, decimals=4),
              incr=dict(text="G34", valid=True),
              decr=dict(text="G35", valid=True), modifier="QV", face=dict(text="M24", valid=True))
    command(s, "SPINDL")
    ed.spindl(s, rpm=dict(format=dict(digits=4)),
              css=dict(sfm=False, smm=dict(digits=4), g_code=dict(text="G96", valid=True),
                       maxrpm_code=dict(text="G50", valid=True), max_rpm=("3000", dict(digits=4)),
                       startup=("diameter", dict(address="DX", digits=6, decimals=2),
                                False), g97=True, ipr=True),
              ranges=dict(count=2, limits=[("900", "30", dict(text="M41", valid=True)),
                                           ("2400", "600", dict(text="M42", valid=True))]))
    command(s, "CUTCOM")
    ed.cutcom(s, "g",
              codes={"LEFT": dict(text="G41", valid=True), "RIGHT": dict(text="G42", valid=True),
                             "OFF": dict(text="G40", valid=True)}, on=2, off=1, off_for_change=True)
    end_commands(s)


def lathe_two_turrets_mm(s):
    ed.machine_type(s, "lathe")
    commands(s)
    command(s, "TURRET")
    ed.turret(s, heads=2, face=dict(address="T", digits=4, zero="NONE"),
              faces=("16", "1", "32", "17"),
              names=("RIGHT", "SIDE"), control="non-merging",
              head_codes={"M1": dict(text="M131", valid=True), "G2": dict(text="G132", valid=True)},
              distances=("120.5", "-35.25"), dependent={"mirror x"})
    command(s, "SPINDL")
    ed.spindl(s,
              css=dict(sfm=dict(digits=4),
                       startup=("radius", dict(address="RS", digits=6, decimals=3), False)),
              one_range=("4500", "25"))
    command(s, "SPINDL")
    ed.spindl(s, css=dict(sfm=False, smm=False))
    command(s, "CYCLE")
    ed.cycle(s, state=2)
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    command(s, "AIR")
    ed.code_command(s, "AIR",
                    {"AIR/ON CODE": dict(text="M73", valid=True),
                     "AIR/OFF CODE": dict(text="M74", valid=True)})
    end_commands(s)


# -- merging lathes

def merge1_inch(s):
    ed.listing_control(s, "merge1_inch", name="TWIN TURRET LATHE")
    ed.machine_type(s, "merging")
    ed.merging_control(s, 1,
                       sync=dict(format=dict(address="SY", digits=4), initial=200, increment=5,
                                       turret=True, coolnt=True, rapid=True, spindl=1),
                       codes={433: dict(text="G151", valid=True),
                              267: dict(text="M150", valid=True),
                              434: dict(text="G152", valid=True)},
                       toggles={"reverse"})
    commands(s)
    command(s, "TURRET")
    ed.turret(s, heads=2, control="merging",
              merging=lambda s: ed.merging_control(s, 1, sync=dict(initial=200, increment=5)))
    command(s, "LOAD")
    ed.load(s, spindles=dict(names=("LEFT", "HIGH"), distances=("8.75", "-0.5"),
                             codes={216: dict(text="M162", valid=True)}),
            tool=dict(time="0.2"))
    command(s, "THREAD")
    ed.thread(s, lead="IK", lead_format=dict(digits=7, decimals=5))
    end_commands(s)


def merge1_nosync_mm(s):
    ed.machine_type(s, "merging")
    ed.merging_control(s, 1, sync=False,
                       sfm=(dict(text="G111", valid=True), dict(text="G112", valid=True)),
                       toggles={"mirror z"})
    commands(s)
    command(s, "LOAD")
    ed.load(s, spindles=dict(distances=("210.0", "15.5")),
            tool=dict(time="1.5", m=dict(text="M06", valid=True)))
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


def merge2_inch(s):
    ed.machine_type(s, "merging")
    ed.merging_control(s, 2,
                       addresses={"X": ("X", "U"), "Z": ("Z", "W"), "I": ("I", "P"),
                                  "K": ("K", "R"),
                                        "LEAD FACE": ("IF",
                                                      "JF"), "LEAD TURN": ("KT",
                                                                           "LT"), "PREP": ("G",
                                                                                           "H")},
                       seq=("N",
                            "M"), feeds={"IPR": ("F", "E"), "FRN": ("FR", "ER"),
                                         "VARIABLE LEAD": ("EV", "FV")})
    commands(s)
    command(s, "THREAD")
    ed.thread(s, lead="IK", lead_format=dict(digits=6, decimals=4))
    command(s, "LOAD")
    ed.load(s, spindles=dict(distances=("3.125", "0.75")))
    end_commands(s)


def merge3_inch(s):
    ed.machine_type(s, "merging")
    ed.merging_control(s, 3, seq=("A", "B"),
                       codes={269: dict(text="M181", valid=True),
                              436: dict(text="G182", valid=True)})
    commands(s)
    command(s, "SEQNO")
    ed.seqno(s, seq_format=dict(digits=5), increment="5", initial="100", maximum="90000")
    command(s, "TURRET")
    ed.turret(s, heads=2, faces=("6", "1", "12", "7"), names=("FRONT", "SADDLE"))
    command(s, "LOAD")
    ed.load(s, spindles=dict(distances=("5.5", "1.25")), tool=dict(time="3.75"))
    end_commands(s)


def merge3_mm(s):
    ed.machine_type(s, "merging")
    ed.merging_control(s, 3, seq=("Q", "R"), toggles={"op n", "reverse", "mirror z"})
    commands(s)
    command(s, "LOAD")
    ed.load(s, spindles=dict(distances=("95.0", "12.5")),
            adjust_=dict(on="g", g_codes={"ON": dict(text="G43", valid=True)}, off=2))
    command(s, "THREAD")
    ed.thread(s, lead="IK", lead_format=dict(digits=7, decimals=4), max_lead="40.0")
    command(s, "SPINDL")
    ed.spindl(s, css=dict(sfm=False, smm=dict(digits=4), g_code=dict(text="G96", valid=True),
                          startup=("diameter", dict(address="DS", digits=6, decimals=2), True)))
    end_commands(s)


# -- production centres

def centre_cartesian_mm(s):
    ed.machine_type(s, "centre")
    ed.production_centre(s,
                         codes={211: dict(text="M142", valid=True),
                                400: dict(text="G117", valid=True)},
                         system=1, y_diameter=True)
    ed.axes(s, [("X  COORDINATE (DIAMETER/RADIUS)", 2, dict(digits=8, decimals=3))],
            second=[("Y  COORDINATE", 2, dict(address="YM", digits=8, decimals=3))])
    commands(s)
    command(s, "SPINDL")
    ed.spindl(s, centre=2, rpm=dict(format=dict(address="SL", digits=4)), one_range=("3500", "10"),
              mill=dict(rpm=dict(format=dict(address="SM", digits=5)), one_range=("12000", "100")))
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


def centre_either_inch(s):
    ed.machine_type(s, "centre")
    ed.production_centre(s,
                         codes={210: dict(text="M143", valid=True),
                                211: dict(text="M144", valid=True)},
                         system=3, radius=2, y_polar=False, arcs_polar=False, gohome=False)
    commands(s)
    command(s, "SPINDL")
    ed.spindl(s, centre=1, rpm=dict(format=dict(address="SP", digits=5), s_with_t=True))
    end_commands(s)


# -- wire EDMs

def edm4_abs_rpc_mm(s):
    ed.listing_control(s, "edm4_abs_rpc_mm", name="WIRE EDM 4 AXIS")
    ed.run_time(s, listing=False)
    ed.machine_type(s, "edm")
    ed.edm_setup(s, 4, mode="abs rpc", wire_height=True,
                 height_format=dict(address="HW", digits=7, decimals=3), height_default="25.0")
    ed.axes(s, [("U  COORDINATE", 21, dict(address="U", digits=8, decimals=3)),
                ("V  COORDINATE", 22, dict(address="V", digits=8, decimals=3, sign="NONE"))])
    commands(s)
    command(s, "FLUSH")
    ed.flush(s,
             nozzle={"ON,UPPER": "M83", "OFF,UPPER": "M84", "ON,LOWER": "M85", "OFF,LOWER": "M86"},
             pressure_format=dict(address="P", digits=3), next_block=True)
    command(s, "POWER")
    ed.power(s, codes={"INTENS,ON": dict(text="M51", valid=True)},
             register=dict(address="PW", digits=3))
    command(s, "CYCLE")
    ed.cycle(s, parameters=dict(step=(2, dict(address="QS", digits=6, decimals=3), None, True)),
             held14=True)
    command(s, "THREAD")
    ed.thread(s, incr=dict(text="G34", valid=True), modifier="KV", modifier_held=True)
    end_commands(s)


def edm4_incr_rpc_inch(s):
    ed.machine_type(s, "edm")
    ed.edm_setup(s, 4, mode="incr rpc", wire_height=False)
    commands(s)
    command(s, "CYCLE")
    ed.cycle(s,
             parameters=dict(step=(3, dict(address="Q", digits=6, decimals=4),
                                   dict(address="QM", digits=4), False)))
    command(s, "LOAD")
    ed.load_wire(s, text="M50", valid=True)
    command(s, "UNLOAD")
    ed.single_code(s, "UNLOAD/WIRE", 761, 451, "MAJOR WORD UNLOAD/WIRE", text="M51", ctype="M CODE")
    command(s, "STAN")
    ed.stan(s, register=dict(address="TA", digits=4, decimals=2))
    command(s, "FEDRAT")
    ed.fedrat(s, "inch", feed_format=dict(address="F", digits=5, decimals=3),
              limits=("12.5", "0.002"),
              frequency=3, edm=True)
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


def edm4_inclination_mm(s):
    ed.machine_type(s, "edm")
    ed.edm_setup(s, 4, mode="inclination", wire_height=True,
                 height_format=dict(address="H", digits=6, decimals=3),
                 height_code=dict(text="G93", valid=True))
    commands(s)
    command(s, "FLUSH")
    ed.flush(s, pressure={"LOW": "M71", "MEDIUM": "M72", "HIGH": "M73"},
             pressure_format=dict(address="P", digits=2))
    command(s, "CYCLE")
    ed.cycle(s, parameters=dict(step=(4, None, None, None)), held14=True)
    command(s, "POWER")
    ed.power(s,
             codes={"INTENS,ON": dict(text="M53", valid=True),
                    "INTENS,OFF": dict(text="M54", valid=True)},
             register=dict(address="E", digits=3))
    command(s, "FEDRAT")
    ed.fedrat(s, "mm", feed_format=dict(digits=5, decimals=2), limits=("300", "0.05"), frequency=2,
              edm=True)
    command(s, "LOAD")
    ed.load_wire(s, text="M60", valid=True)
    end_commands(s)


def edm2_mm(s):
    ed.machine_type(s, "edm")
    ed.edm_setup(s, 2)
    ed.axes(s, [("Q  COORDINATE", 21, dict(address="Q", digits=8, decimals=3)),
                ("R  COORDINATE", 22, dict(address="R", digits=8, decimals=3, point=False))])
    commands(s)
    command(s, "THREAD")
    ed.thread(s, decr=dict(text="G35", valid=True), modifier="ED", modifier_held=True,
              modifier_format=dict(digits=5, decimals=4))
    command(s, "CUTCOM")
    ed.cutcom(s, "vectors", held21=True, held22=True, vectors=(2, 1))
    command(s, "POWER")
    ed.power(s, codes={"0": dict(text="M59", valid=True)}, register=dict(address="PW", digits=2),
             next_block=True)
    end_commands(s)


# -- punches

def punch_generated_inch(s):
    ed.machine_type(s, "punch")
    ed.punch_cycles(s, nibble="generated",
                    nibble_codes={"M CODE(S) TO TURN ON NIBBLE MODE": (dict(text="M20", valid=True),
                                                                       dict(text="M21",
                                                                            valid=True))},
                    distances=("0.875", "0.0625"),
                    single={"G CODE(S) TO POSITION AND DONT PUNCH": (dict(text="G70", valid=True),
                                                                     None)},
                    atangl=False, hits=300)
    commands(s)
    command(s, "FEDRAT")
    ed.fedrat(s, "inch", limits=("600.0", "1.0"), default="150.0")
    leave_selection(s)
    ed.validation_summary(s, {"CUTCOM": 3, "ROTATE": 2, "THREAD": 3})
    selection_again(s)
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


def punch_interpolated_mm(s):
    ed.listing_control(s, "punch_interpolated_mm", lines=40, columns=80, name="TURRET PUNCH")
    ed.machine_type(s, "punch")
    ed.punch_cycles(s, nibble="interpolated",
                    nibble_codes={"G CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE":
                                  (dict(text="G66", valid=True), None)},
                    distance_format=dict(address="Q", digits=6, decimals=3),
                    circular=lambda s: ed.circular(s, suppress_equal=True, max_radius="500.25",
                                                   min_radius="1.5"),
                    atangl=dict(address="AT", digits=5, decimals=1), feed_programmed=True)
    commands(s)
    command(s, "THREAD")
    ed.thread(s, decr=dict(text="G35", valid=True), modifier="E", modifier_held=True,
              modifier_format=dict(digits=4, decimals=3))
    end_commands(s)


def punch_radius_angle_inch(s):
    ed.machine_type(s, "punch")
    ed.punch_cycles(s, nibble="radius angle",
                    radius_formats={4: dict(digits=6, decimals=3), 5: dict(digits=5, decimals=1),
                                    6: dict(digits=5, decimals=2,
                                            sign="NONE"), 16: dict(address="D", digits=5)},
                    tangent=False, distance_format=dict(digits=6, decimals=3),
                    atangl=dict(digits=6, decimals=2), hits=150)
    ed.axes(s, [("X  COORDINATE", 1, dict(digits=8, decimals=3))], spread_keep=(4, 5, 6))
    commands(s)
    command(s, "CYCLE")
    ed.cycle(s, parameters=dict(feed_first=True))
    end_commands(s)


def punch_off_mm(s):
    ed.machine_type(s, "punch")
    ed.punch_cycles(s, valid=False)
    commands(s)
    command(s, "CYCLE")
    ed.cycle(s, parameters=dict(positioning=2, cycle_off=True))
    command(s, "COOLNT")
    ed.coolnt(s, codes={"ON": dict(text="M08", valid=True)}, with_z=True)
    command(s, "FEDRAT")
    ed.fedrat(s, "mm", limits=("25000", "10"), default="5000", frequency=3)
    command(s, "SEQNO")
    ed.seqno(s, seq_format=dict(digits=5), increment="5", initial="5", maximum="99995")
    command(s, "OPSTOP")
    ed.single_code(s, "OPSTOP", 754, 244, "MAJOR WORD OPSTOP", valid=False)
    end_commands(s)


def mill_untaped_inch(s):
    commands(s)
    command(s, "SPINDL")
    ed.spindl(s, direction=dict(taped=False))
    end_commands(s)


def new_file(kind, axes=None):
    """A new file of the kind: the machine type chosen (a mill is what a new file is), and the
    type's own set-up confirmed with what it shows."""
    def fill(s):
        if kind == "mill":
            return
        ed.machine_type(s, kind)
        if axes is not None:
            s.choose("TWO AXIS" if axes == 2 else "FOUR AXIS", "EDM, 2 AXIS OR 4 AXIS")
            s.want(("I", 1709), 1 if axes == 2 else 2, "%d-axis wire EDM" % axes)
        back_to_edit_menu(s)
    return fill



FILES = [
    # stem, units, kind, what it sets, the answers
    ("mill3_inch", "inch", "3-axis mill",
     "G and M codes per block; listing and run time options; circular interpolation in two blocks "
     "with radius limits; OPSTOP not valid; CYCLE parameters (RAPTO, FEDTO, RTRCTO, STEP with "
     "modifier, NODRAG) with drill and tap codes; THREAD with I,K lead, INCR and FINE; COOLNT with "
     "THRU; FEDRAT format, limits and frequency; DELAY word in seconds; AIR; LEADER; SPINDL two "
     "ranges; validation summary THREAD, AIR and ZERO not valid, COOLNT and LEADER ignored; then "
     "CUTCOM I,J start-up with its register",
     mill3_inch),
    ("mill3_mm", "mm", "3-axis mill",
     "CYCLE with a definition block code, RAPTO, FEDTO, RTRCTO,AUTO codes, CAM, STEP, BORE/BACK "
     "and bore and mill codes; THREAD lead F with DECR and its modifier format; SPINDL one range; "
     "CUTCOM P,V codes; CLAMP with axis clamps; ZERO; SAFETY; FEDRAT; LINTOL; SLOWDN by its own "
     "word; SEQNO with decimals; MACALL with its G codes, formats, second number and repeat code; "
     "RETRCT; OPSTOP not valid",
     mill3_mm),
    ("mill4_table_mm", "mm", "4-axis mill, A rotary table (contouring)",
     "axes of simultaneous motion four, ROTATE 4th axis A in YZ reversed, mirrored X, resolution "
     "0.002; OUTPUT FILE VALIDATION ROTARY 5TH AXIS valid; CUTCOM P,Q vectors, then THREAD INCR "
     "with its modifier format chosen (format 22 stays CUTCOM's Q vector); OPSTOP as a modal M11; "
     "SLOWDN by G codes",
     mill4_table_mm),
    ("mill4_index_mcode_inch", "inch", "4-axis mill, index table with one M code per stop",
     "ROTATE 4th axis index table, eight positions, index M code; CUTCOM G codes with placements, "
     "register and start-up distance; LOAD tool change M06, time, T code rules, ADJUST register "
     "and G code",
     mill4_index_mcode_inch),
    ("mill4_index_mdefines_mm", "mm", "4-axis mill, index table whose M code defines the position",
     "ROTATE 4th axis index table with four positions and their M codes; CUTCOM AGIECUT; CLAMP "
     "with B axis clamps; SEQNO; USERCM words PLOT and DRAFT with their buffers 68 and 70",
     mill4_index_mdefines_mm),
    ("mill4_index_char_inch", "inch", "4-axis mill, index table with one character per stop",
     "STOP not valid; ROTATE 4th axis index table by the character H, three positions; OPSTOP not "
     "valid",
     mill4_index_char_inch),
    ("mill5_table_mm", "mm", "5-axis mill, A and C rotary tables",
     "axes of simultaneous motion five, ROTATE 4th A (YZ) and 5th C (XY) tables, tool tip radius "
     "format 54, reset block with unwind code, rounding error; Z output as W, part coordinate "
     "rotation; COOLNT; LOAD tool change; CYCLE drill dwell code; OPSTOP not valid",
     mill5_table_mm),
    ("mill_grind_inch", "inch", "mill grinding by CUTCOM's C axis",
     "CUTCOM C axis grinding with its format 18, axis parameters, offset and G codes; validation "
     "summary CLAMP not valid, SAFETY and PPRINT ignored; SPINDL; FEDRAT; OPSTOP not valid",
     mill_grind_inch),
    ("mill5_head_inch", "inch", "5-axis mill, B and C swivelling head",
     "G and M codes per block; ROTATE 4th axis B (ZX) and 5th axis C (XY) contouring heads, "
     "direction by M codes on the 5th, pivot distance, B inclined to C; OPSTOP not valid",
     mill5_head_inch),
    ("lathe1_inch", "inch", "lathe with one turret",
     "G and M codes per block; TURRET one head; SET valid with SET/SWITCH not valid; TMARK with "
     "the turret direction M code (format 28); THREAD one block cycle, lead E with INCR/DECR "
     "modifier EV, FINE, FINISH, thread M code; SPINDL RPM format, CSS SFM with start-up radius in "
     "G92 and MAXRPM in one block, three ranges; DELAY G code and word; TLSTCK with dwell; "
     "RESET/OFF cancelling offsets; COOLNT; OPSTOP not valid",
     lathe1_inch),
    ("lathe_two_turrets_inch", "inch", "lathe with two turrets, not merging",
     "validation summary CUTCOM not valid, SLOWDN and OPSTOP ignored; SEQNO; TURRET with two heads "
     "SADDLE and LEFT, face numbers, head codes, head distances",
     lathe_two_turrets_inch),
    ("lathe1_mm", "mm", "lathe with one turret",
     "circular interpolation radius limits; listing control; TURRET one head; SET/SWITCH valid "
     "with format 28, then TMARK with the turret direction M code (left to SET/SWITCH); THREAD I,K "
     "lead with INCR/DECR; SPINDL SMM with a start-up diameter and two ranges; CUTCOM G codes",
     lathe1_mm),
    ("lathe_two_turrets_mm", "mm", "lathe with two turrets, not merging",
     "TURRET two heads RIGHT and SIDE, head codes, head distances, dependent head mirrored about "
     "X; SPINDL CSS start-up radius, then SFM and SMM not valid; CYCLE not valid; OPSTOP not "
     "valid; AIR with its codes",
     lathe_two_turrets_mm),
    ("merge1_inch", "inch", "4-axis merging lathe, the control merges by G or M codes",
     "listing control; merging control type 1 with axis synchronization codes (format 52, values, "
     "outputs), OP codes; TURRET two heads MERGING; then LOAD two spindles LEFT and HIGH with "
     "distances, tool change time 0.2; THREAD I,K lead",
     merge1_inch),
    ("merge1_nosync_mm", "mm", "4-axis merging lathe, the control merges, no synchronization codes",
     "merging control type 1 without synchronization codes, SFM controlling head G codes; LOAD two "
     "spindle distances, tool change M06 and time; OPSTOP not valid",
     merge1_nosync_mm),
    ("merge2_inch", "inch", "4-axis merging lathe, heads told by word address characters",
     "merging control type 2 with every address of both heads (turn lead KT/LT), sequence "
     "characters N/M, feed and lead characters; THREAD I,K lead; LOAD spindle distances",
     merge2_inch),
    ("merge3_inch", "inch", "4-axis merging lathe, heads told by the sequence number character",
     "merging control type 3 with sequence characters A/B and head codes; SEQNO; TURRET two heads "
     "FRONT and SADDLE; LOAD spindle distances and tool change time",
     merge3_inch),
    ("merge3_mm", "mm", "4-axis merging lathe, heads told by the sequence number character",
     "merging control type 3 with sequence characters Q/R, OP number and dependent head settings; "
     "LOAD spindle distances, ADJUST by G code with OFF not valid; THREAD; SPINDL SMM with a "
     "start-up diameter",
     merge3_mm),
    ("merge2_mm", "mm", "4-axis merging lathe, heads told by word address characters",
     "G and M codes per block; merging control type 2 with both heads' addresses (turn lead "
     "KT/KU), sequence characters, merging codes; TURRET two heads; LOAD two spindles with "
     "distances, tool change time 2.75, ADJUST by register",
     merge2_mm),
    ("centre_polar_inch", "inch", "production centre, polar mill coordinate system",
     "G and M codes per block; production centre codes, polar system with X as a diameter, radius "
     "always negative, cross drilling, GOHOME not deciding; SET/SWITCH with its format 28",
     centre_polar_inch),
    ("centre_cartesian_mm", "mm", "production centre, cartesian mill coordinate system",
     "production centre codes, cartesian system with Y as a diameter; axes of the lathe and the "
     "mill side; SPINDL with different codes for the lathe and the mill mode; OPSTOP not valid",
     centre_cartesian_mm),
    ("centre_either_inch", "inch", "production centre, cartesian or polar mill coordinate system",
     "production centre codes, either system, radius always positive, no Y or arcs during polar, "
     "GOHOME not deciding; SPINDL the same codes for both modes",
     centre_either_inch),
    ("edm2_inch", "inch", "2-axis wire EDM",
     "secondary axes Q and R; FLUSH with pressure format 25 address P; STAN by slope and angle; "
     "validation summary SPINDL and TMARK ignored",
     edm2_inch),
    ("punch_generated_inch", "inch", "punch, the postprocessor generates the nibble punches",
     "nibble on M codes, distances between punch centres, position without punching G code, ATANGL "
     "not valid, hits per minute; FEDRAT; validation summary CUTCOM and THREAD ignored, ROTATE not "
     "valid; OPSTOP not valid",
     punch_generated_inch),
    ("punch_interpolated_mm", "mm", "punch, the control interpolates the nibbling",
     "listing control; nibble initial punch code, circular nibble parameters, distance format 61, "
     "ATANGL valid with address AT; THREAD DECR with modifier E and its format chosen (format 22 "
     "stays ATANGL's)",
     punch_interpolated_mm),
    ("punch_radius_angle_inch", "inch",
     "punch, nibbling by the control with radius and angle output",
     "nibble radius, angle and delta formats 4 to 6, punch diameter D, ATANGL; then the X axis "
     "format edited in the axes editor; CYCLE feed rate before the cycle block",
     punch_radius_angle_inch),
    ("punch_off_mm", "mm", "punch without punch cycles",
     "punch cycles not valid; CYCLE valid with parameters; COOLNT; FEDRAT; SEQNO; OPSTOP not valid",
     punch_off_mm),
    ("punch_radius_angle_mm", "mm", "punch, nibbling by the control with radius and angle output",
     "G and M codes per block; nibble radius, angle and delta formats 4 to 6, punch diameter 16, "
     "distance format 61, ATANGL (format 22), nibble and single punch codes, punch time",
     punch_radius_angle_mm),
    ("edm2_mm", "mm", "2-axis wire EDM",
     "axes Q and R formats; THREAD DECR with its modifier and its modifier format chosen (format 22 "
     "stays the R axis's); CUTCOM P,Q vectors (formats 21, 22 held by the axes); POWER with its "
     "register",
     edm2_mm),
    ("edm4_abs_rpc_mm", "mm", "4-axis wire EDM, absolute from the reference plane",
     "listing and run time options; wire height HW (format 14) and its default; U and V formats; "
     "FLUSH upper and lower nozzle codes and pressure address P; POWER; CYCLE STEP without "
     "modifier; THREAD INCR",
     edm4_abs_rpc_mm),
    ("edm4_incr_rpc_inch", "inch", "4-axis wire EDM, incremental from the reference plane",
     "no wire height; CYCLE STEP with its modifier in format 14; LOAD/WIRE; UNLOAD/WIRE; STAN "
     "through a register; FEDRAT; OPSTOP not valid",
     edm4_incr_rpc_inch),
    ("edm4_inclination_mm", "mm", "4-axis wire EDM, inclination of the wire (Q, R)",
     "wire height H with G code 431; FLUSH pressure codes and address P; CYCLE STEP answered FEED "
     "INCREMENT OUTPUT IN BLOCK BEFORE CYCLE (format 14 stays the wire height's); POWER; FEDRAT; "
     "LOAD/WIRE",
     edm4_inclination_mm),
    ("edm4_mcs_inch", "inch", "4-axis wire EDM, output in the machine coordinate system",
     "G and M codes per block; wire height (format 14, G code 431, default); FLUSH with pressure "
     "format 25 address P and tank codes; STAN through a register; POWER with its register; "
     "LOAD/WIRE; STOP; OPSTOP not valid",
     edm4_mcs_inch),
    ("mill_untaped_inch", "inch", "3-axis mill",
     "SPINDL direction not tape controlled (the direction items show NOT VALID)",
     mill_untaped_inch),
    # new files of every kind, as made: nothing set but the machine type
    ("new_mill_inch", "inch", "mill, a new file", "nothing", new_file("mill")),
    ("new_lathe_mm", "mm", "lathe, a new file", "the machine type", new_file("lathe")),
    ("new_merging_inch", "inch", "4-axis merging lathe, a new file", "the machine type; its merging "
     "control confirmed", new_file("merging")),
    ("new_punch_mm", "mm", "punch, a new file", "the machine type; its punch cycles confirmed",
     new_file("punch")),
    ("new_edm2_inch", "inch", "2-axis wire EDM, a new file", "the machine type and two axes",
     new_file("edm", axes=2)),
    ("new_edm4_mm", "mm", "4-axis wire EDM, a new file", "the machine type and four axes; its "
     "set-up confirmed", new_file("edm", axes=4)),
    ("new_centre_inch", "inch", "production centre, a new file", "the machine type; its codes "
     "confirmed", new_file("centre")),
]

# ---- the choices a user made against what the editors derive --------------------------------------

# Each file STEM has a variant chosen/STEM: STEM loaded, then, as a user would, words set in the
# POSTPROCESSOR COMMAND VALIDATION SUMMARY and registers set in OUTPUT FILE VALIDATION away from
# what the editors derive, and filed. The editors must keep these choices whenever they are only
# confirmed.
#
# Registers that commands and the axes make valid: each is set to the other validity than the
# one it shows after the words are set (a register made valid gets its format confirmed).
CHOSEN_REGISTERS = (list(range(1, 10)) +    # the axes and circle centres
                    list(range(10, 17)) +   # CYCLE's parameters
                    [17, 18,                # ROTATE's 4th and 5th axes
                     19, 20, 21, 22,        # THREAD's leads, its FINE and variable lead, MISC X/Y
                     24, 25, 26,            # F, S, T
                     27, 28, 29,            # tool length adjust, fixture offset (the turret
                                            # direction or SET/SWITCH), cutter compensation register
                     30,                    # DELAY
                     46] +                  # SEQNO
                    list(range(66, 76)))    # USERCM

# The variants that keep FEDRAT tape controlled: on every other variant register 24 is set to
# the other validity (a file that holds it valid, as every new file does, then holds FEDRAT's
# feed rates not tape controlled, which hides its screens). On these, one file of each machine
# kind (the one that answered FEDRAT's editor where there is one), register 24 keeps the
# validity the file holds, valid, while every other choice is made: FEDRAT's screens stay
# reachable with the other choices set against what the editors derive.
FEDRAT_KEPT = {"mill3_inch": "mill", "lathe1_inch": "lathe", "merge1_inch": "merging lathe",
               "punch_off_mm": "punch", "edm2_inch": "2-axis wire EDM",
               "edm4_incr_rpc_inch": "4-axis wire EDM", "centre_polar_inch": "production centre"}


def chosen_words(stem, saved, n):
    """The words set in the validation summary, word -> state (1 valid, 2 not valid, 3 ignored),
    each away from the state the file holds, and why. saved: the records of the file; n: its
    place in FILES."""
    def state(word):
        k = WORD_NUMBER[word]
        return int(saved.get("I%d" % (751 + k), str(DEFAULTS.I[751 + k])).strip() or 0)
    choices = {
        # MOTION CONTROL's deceleration question shares MCHTOL's entry (a new file holds "not
        # valid, no warning", which the files themselves walk): valid (its YES) on every other
        # file, not valid with a warning (its NO) on the rest
        "MCHTOL": (3 if state("MCHTOL") != 3 else 1 + n % 2, "MCHTOL shares its entry with MOTION "
                   "CONTROL's deceleration question"),
        # ROTATE's validity, which MOTION CONTROL's axes of simultaneous motion clear
        "ROTATE": (1 if state("ROTATE") != 1 else 3, "ROTATE, whose registers and axes other "
                   "screens set"),
        # STOP and OPSTOP, whose codes 245 and 244 hang on the word
        "STOP": (1 if state("STOP") != 1 else 2, "STOP, whose code hangs on the word"),
        "OPSTOP": (1 if state("OPSTOP") != 1 else 2, "OPSTOP, whose code hangs on the word"),
        # UNLOAD, which a wire EDM's LOAD/WIRE editor writes
        "UNLOAD": (1 if state("UNLOAD") != 1 else 3, "UNLOAD, which LOAD/WIRE sets on a wire EDM"),
    }
    if stem.startswith("edm") or stem.startswith("new_edm"):
        # COOLNT and SPINDL refused on a wire EDM: the refusal leaves a word not valid or ignored
        for word in ("COOLNT", "SPINDL"):
            choices[word] = (2 if state(word) == 3 else 3, word + ", which a wire EDM refuses")
    return choices


WORD_NUMBER = {w: k for page in ed.SUMMARY for w, k in page}

# Records the program does not keep today: (file, record entry) -> what happens.
KNOWN = {}

# The folder of the files' variants with the user's choices (each under its file's name).
CHOSEN = "chosen"


# ---- making them --------------------------------------------------------------------------------

def saved_records(path):
    recs = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n").rstrip(" ")
            if line[:1] in "IRMLC" and "," in line and line[1:line.index(",")].isdigit():
                recs[line[:line.index(",")]] = line[line.index(",") + 1:]
    return recs


def run_session(zarv, out, stem, units, kind, trace, answer, base=None, expected=None):
    """One run of zarv in a scratch folder (holding a copy of the file base as STEM.mdfa, when
    given): answer(s) gives the answers; keeps the saved file, its date replaced, and the
    answers. Returns the session."""
    work = tempfile.mkdtemp(prefix="corpus_")
    try:
        if base:
            shutil.copyfile(base, os.path.join(work, stem + ".mdfa"))
        s = Session(zarv, work, stem, units, kind, trace=sys.stdout if trace else None)
        if expected:
            s.expected = dict(expected)
        try:
            answer(s)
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
    return s


def make(zarv, out, stem, units, kind, what, fill, trace):
    def answer(s):
        create(s, stem, units)
        fill(s)
        save_and_end(s, stem)
    s = run_session(zarv, out, stem, units, kind, trace, answer)
    return s, write_records(out, stem, units, kind, what, s)


def make_chosen(zarv, out, stem, units, kind, base_session, trace):
    """chosen/STEM: STEM loaded, the words of chosen_words set in the validation summary, then
    each register of CHOSEN_REGISTERS set to the other validity in OUTPUT FILE VALIDATION, and
    filed. Its records are STEM's and the choices'."""
    vout = os.path.join(out, CHOSEN)
    os.makedirs(vout, exist_ok=True)
    words = chosen_words(stem, saved_records(os.path.join(out, stem + ".mdfa")),
                         [f[0] for f in FILES].index(stem))
    told = {}

    def answer(s):
        load_existing(s, stem)
        edit_menu(s, "POSTPROCESSOR COMMANDS")
        ed.validation_summary(s, {w: st for w, (st, _) in words.items()})
        s.choose("ENTRY COMPLETE", "POSTPROCESSOR COMMANDS")
        told.update(ed.register_flips(s, CHOSEN_REGISTERS,
                                      keep={24: True} if stem in FEDRAT_KEPT else {}))
        save_existing_and_end(s, stem)
    s = run_session(zarv, vout, stem, units, kind, trace, answer,
                    base=os.path.join(out, stem + ".mdfa"), expected=base_session.expected)
    state = ["", "valid", "not valid", "ignored"]
    what = ("%s with choices made against what the editors derive: in the validation summary %s; "
            "in OUTPUT FILE VALIDATION registers %s made valid, %s made not valid%s" % (
                stem, "; ".join("%s %s (%s)" % (w, state[st], why)
                                for w, (st, why) in sorted(words.items())),
                " ".join(str(k) for k in sorted(told) if told[k]) or "none",
                " ".join(str(k) for k in sorted(told) if not told[k]) or "none",
                "; register 24 kept valid: FEDRAT tape controlled, its screens reachable (the "
                "variant of the %s that keeps FEDRAT)" % FEDRAT_KEPT[stem]
                if stem in FEDRAT_KEPT else ""))
    return write_records(vout, stem, units, kind, what, s)


def load_existing(s, name):
    """Main menu: EDIT an existing file, the units as it holds them."""
    s.choose("EDIT AN MDFA/MDF", "ZARV VERSION")
    s.ask("MDFA/MDF TO EDIT?", name)
    s.ask("SELECT THE INPUT DATA TYPE", "")


def save_existing_and_end(s, name):
    """Files the file over the one it was loaded from, loads it and files it again, and ends."""
    edit_menu(s, "FILE/TERMINATE")
    s.choose("SAVE CURRENT MDFA", "FILE/TERMINATE")
    if "OVERWRITE?" in s.screen():
        s.choose("YES", "NAME ALREADY EXISTS. OVERWRITE?")
    s.choose("TERMINATE EDITING SESSION", "FILE/TERMINATE")
    load_existing(s, name)
    edit_menu(s, "FILE/TERMINATE")
    s.choose("SAVE CURRENT MDFA", "FILE/TERMINATE")
    s.choose("YES", "NAME ALREADY EXISTS. OVERWRITE?")
    s.choose("TERMINATE EDITING SESSION", "FILE/TERMINATE")
    s.choose("TERMINATE", "ZARV VERSION")


def write_records(out, stem, units, kind, what, s):
    """Writes STEM.records from what the session's answers mean; the records the saved file does
    not hold."""
    lines = ["# %s.mdfa: %s, %s. %s." % (stem, kind, units, what),
             "# record (or -ENTRY: no record, the entry at its built-in default)"
             "\teditor\twhat the answer means"]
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
        problems.append((kind_, entry, value if value is not None else "(no record)", got, editor,
                         meaning))
    return problems


# ---- the variants with values no screen produces ----------------------------------------------

# unusual/STEM: a corpus file (its plain form or its chosen variant) with every entry that an
# editor writes on its machine kind set to a legal value the screens never leave there by
# themselves, by the rules of unusual_values. They are made by editing the records of the saved
# file, then loading it and filing it twice through zarv (so that it is what the program writes
# and a fixed point of load and save). Two files of each machine kind of the entry map, a plain
# one and a chosen variant; the two take each minor word selector to different states (NOT VALID
# in one, IGNORE in the other).
UNUSUAL = "unusual"
UNUSUAL_FILES = [  # stem, the folder of the file it is made from ("" the plain files), machine kind
    ("mill3_inch", "", "mill"), ("mill3_mm", CHOSEN, "mill"),
    ("lathe1_inch", "", "lathe"), ("lathe1_mm", CHOSEN, "lathe"),
    ("merge1_inch", "", "merging lathe"), ("merge2_mm", CHOSEN, "merging lathe"),
    ("punch_radius_angle_mm", "", "punch"), ("punch_generated_inch", CHOSEN, "punch"),
    ("edm2_inch", "", "2-axis wire EDM"), ("edm2_mm", CHOSEN, "2-axis wire EDM"),
    ("edm4_mcs_inch", "", "4-axis wire EDM"), ("edm4_abs_rpc_mm", CHOSEN, "4-axis wire EDM"),
    ("centre_polar_inch", "", "production centre"),
    ("centre_cartesian_mm", CHOSEN, "production centre"),
]

# A real moves by this much toward 0 (a 0 becomes it): a seventh decimal, which no status screen
# shows.
REAL_STEP = decimal.Decimal("0.0000001")
# The reals that mark an entry as unset or not valid: left as they are.
UNSET_REALS = (-1.0, -939.0, -999.0)

UNUSUAL_RULES = [
    ("real", "a real (R or M) the entry map lists for the kind: its value moved 0.0000001 toward "
     "0, a 0 made 0.0000001: a seventh decimal, which the status screens do not show (they show "
     "six decimals at most), so that a screen shows it as before (the unset marks -1, -939 and "
     "-999 are left; a millimetre file's dimensional value is changed only where the file holds "
     "it)"),
    ("code text", "an output code's text C(493+n) the entry map lists for the kind: in lower "
     "case (its length unchanged)"),
    ("address", "any other text the entry map lists for the kind (a word address, an address "
     "character, a working copy of one): in lower case; the texts that are no address keep their "
     "case (%s)" % ", ".join("C(%d) %s" % kv for kv in sorted(ed.NOT_ADDRESSES.items()))),
    ("mode 0", "a setting chosen from items that store 1 and up (editors.MODE_ZERO) that the "
     "entry map lists for the kind: 0, which no item marks"),
    ("selector", "a minor word selector (editors.MINOR_WORDS) of a command the kind's editors "
     "serve: 2 (NOT VALID) in one file of the kind and 3 (IGNORE) in the other, alternating "
     "from selector to selector (the other of the two where the file holds that one); the entry "
     "map does not list them, as its varied walks never reach the selector's own menu"),
    ("selector's code", "the output code a selector set to 2 or 3 guards: not valid (0), as the "
     "code editor leaves a code whose minor word is not valid"),
]


def read_entry_map(path):
    """The entry map: machine kind -> entry ("I1701") -> what writes it."""
    kinds, kind, entry = {}, None, None
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("## "):
                kind = line[3:]
                kinds[kind] = {}
            elif kind and line[:1] in "IRMLC" and line[1:].isdigit():
                entry = line
                kinds[kind][entry] = []
            elif kind and entry and line.startswith("    "):
                kinds[kind][entry].append(line.strip())
    return kinds


def make_entry_map(zarv, corpus, path):
    """Makes the entry map of the plain files of corpus into path with the build of zarv (its
    md_entry_map, brought up to date first), as scripts/entry_map.sh does."""
    build = os.path.dirname(zarv)
    maker = os.path.join(build, "tests", "md_entry_map")
    subprocess.run(["ninja", "-C", build, "md_entry_map"], check=True, stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="entry_map_")
    try:
        env = dict(os.environ, KVII_TMP_DIR=work, LC_ALL="C")
        subprocess.run([maker, os.path.join(work, "entry_map.txt"), os.path.abspath(corpus)],
                       cwd=work, env=env, check=True, stdout=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(work, "entry_map.txt"), path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def current_text(saved, letter, n, units):
    """What entry n holds in a file of the units whose records are saved, as its record's value
    text; None for a dimensional value a millimetre file does not hold (its value is then the
    metric conversion of the built-in default, which this does not know)."""
    key = "%s%d" % (letter, n)
    if key in saved:
        return saved[key]
    if letter == "M" and units == "mm":
        return None
    d = DEFAULTS
    return value_text(letter, n, {"I": d.I, "R": d.R, "M": d.M, "L": d.L, "C": d.C}[letter][n])


def unusual_values(units, kind, saved, written, turn):
    """The unusual values of a file of the units and the machine kind whose records are saved:
    (letter, n) -> (value, rule). written: the entries the entry map lists for the kind; turn:
    0 or 1, which of the kind's two files (the selectors take 2 and 3 the other way round)."""
    edits = {}

    def entries(letter):
        return sorted(int(e[1:]) for e in written if e[0] == letter)

    for letter in "RM":
        for n in entries(letter):
            text = current_text(saved, letter, n, units)
            if text is None:
                continue
            v = gen_golden.parse_real(text)
            if v in UNSET_REALS:
                continue
            if v == 0:
                edits[(letter, n)] = (gen_golden.parse_real(format(REAL_STEP, "f")),
                                      "real: 0 made 0.0000001")
                continue
            d = decimal.Decimal(text.strip().replace("-", "")) - REAL_STEP
            if d <= 0:
                continue
            new = gen_golden.parse_real(("-" if v < 0 else "") + format(d, "f"))
            edits[(letter, n)] = (new, "real: %s moved 0.0000001 toward 0" % text)
    for n in entries("C"):
        if n in ed.NOT_ADDRESSES:
            continue
        text = current_text(saved, "C", n, units)
        if text.lower() == text:
            continue
        what = ("code text: code %d's text %s in lower case" % (n - 493, text) if 494 <= n <= 1093
                else "address: %s in lower case" % text)
        edits[("C", n)] = (text.lower(), what)
    for n in sorted(ed.MODE_ZERO):
        if "I%d" % n in written and int(current_text(saved, "I", n, units)) != 0:
            edits[("I", n)] = (0, "mode 0: %s at 0, which no item marks" % ed.MODE_ZERO[n])
    for i, sel in enumerate(sorted(ed.MINOR_WORDS)):
        command_, word, code_n, not_on = ed.MINOR_WORDS[sel]
        if kind in not_on:
            continue
        now = int(current_text(saved, "I", sel, units))
        state = 3 if (i + turn) % 2 == 0 else 2
        if state == now:
            state = 5 - state
        edits[("I", sel)] = (state, "selector: %s minor word %s %s" % (
            command_, word, "NOT VALID" if state == 2 else "IGNORE"))
        if code_n is not None and int(current_text(saved, "I", 3473 + code_n, units)) != 0:
            edits[("I", 3473 + code_n)] = (0, "selector's code: code %d not valid with its "
                                              "minor word %s %s" % (code_n, command_, word))
    return edits


def edited_mdfa(path, edits):
    """The text of the file at path with the records of edits ((letter, n) -> value) over its
    own: a record it holds is rewritten in place, one it does not hold added before the history."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    records = []    # each a list of lines (a text continued on the next line stays with it)
    for line in lines:
        if records and records[-1][-1][:1] in "CH" and records[-1][-1].endswith(","):
            records[-1].append(line)
        else:
            records.append([line])
    todo = dict(edits)
    out = []
    for rec in records:
        head = rec[0]
        if head[:1] == "H" and todo:
            out += [gen_golden.record_line(l, n, value_text(l, n, v))
                    for (l, n), v in sorted(todo.items())]
            todo = {}
        if head[:1] in "IRMLC" and "," in head and head[1:head.index(",")].isdigit():
            key = (head[0], int(head[1:head.index(",")]))
            if key in todo:
                out.append(gen_golden.record_line(key[0], key[1],
                                                  value_text(key[0], key[1], todo.pop(key))))
                continue
        out += rec
    while out and out[-1] == "":
        out.pop()
    out += [gen_golden.record_line(l, n, value_text(l, n, v)) for (l, n), v in sorted(todo.items())]
    return "\n".join(out) + "\n"


def read_records(path):
    """A .records file: (letter, n) -> (value text or None, editor, meaning)."""
    expected = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            record, editor, meaning = (line.split("\t") + ["", ""])[:3]
            gone = record.startswith("-")
            entry = record[1:] if gone else record[:record.index(",")]
            key = (entry[0], int(entry[1:]))
            expected[key] = (None if gone else record[record.index(",") + 1:], editor, meaning)
    return expected


def make_unusual(zarv, out, stem, source, kind, entry_map, turn, trace):
    """unusual/STEM from the file STEM of the folder source: its unusual values written into
    its records, then loaded and filed through zarv. Its records are the source's with the
    unusual values over them. Returns the records the saved file does not hold, and the number
    of values set by each rule."""
    uout = os.path.join(out, UNUSUAL)
    os.makedirs(uout, exist_ok=True)
    src = os.path.join(out, source, stem)
    units = [f[1] for f in FILES if f[0] == stem][0]
    edits = unusual_values(units, kind, saved_records(src + ".mdfa"), entry_map.get(kind, {}), turn)
    expected = read_records(src + ".records")
    for (letter, n), (value, rule) in edits.items():
        expected[(letter, n)] = (None if is_default(letter, n, value) else
                                 value_text(letter, n, value), "unusual", rule)
    work = tempfile.mkdtemp(prefix="unusual_")
    try:
        edited = os.path.join(work, stem + ".mdfa")
        with open(edited, "w", encoding="latin-1", newline="\n") as f:
            f.write(edited_mdfa(src + ".mdfa", {k: v for k, (v, _) in edits.items()}))

        def answer(s):
            load_existing(s, stem)
            save_existing_and_end(s, stem)
        s = run_session(zarv, uout, stem, units, kind, trace, answer, base=edited)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    s.expected = expected
    counts = {}
    for _, rule in edits.values():
        counts[rule.split(":")[0]] = counts.get(rule.split(":")[0], 0) + 1
    what = ("%s%s with values no screen produces, set in its records (%s), then loaded and filed" %
            (source + "/" if source else "", stem,
             ", ".join("%d %s" % (counts.get(r, 0), r) for r, _ in UNUSUAL_RULES)))
    return write_records(uout, stem, units, kind, what, s), counts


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
  program, kept as the answer means it; KNOWN in `gen_corpus.py` names those of today.

Each file STEM has a variant `chosen/STEM.mdfa` (its own `.answers` and `.records` beside it):
STEM loaded and, as a user would, a few words
set in the POSTPROCESSOR COMMAND VALIDATION SUMMARY away from what the file holds (MCHTOL, which
shares its entry with MOTION CONTROL's deceleration question; ROTATE; STOP and OPSTOP, whose codes
hang on them; UNLOAD; COOLNT and SPINDL on a wire EDM, which refuses them), then each register that
commands or the axes make valid (1 to 22, 24 to 30, 46, 66 to 75; not those the machine names NOT
USED) set in OUTPUT FILE VALIDATION to the other validity than the one it shows (made valid, its
format is confirmed as it shows). One variant of each machine kind keeps register 24 (the feed
rate) valid, so that FEDRAT is tape controlled and its screens reachable among the other choices:
%(fedrat)s. The confirm walk holds every editor to keeping these choices. Its answers start from a
copy of `STEM.mdfa` in the folder; its records are STEM's with the choices over them, and its first
line says what was chosen and why.

Some files have a variant `unusual/STEM.mdfa` (with its `.records` and `.answers`): the file (or
its chosen variant) with every entry that an editor writes on its machine kind set to a legal
value that the screens never leave there by themselves: a value a user could have typed into the
file, which the readers accept. They are made by a script, not through the screens: the records of
the saved file are edited by the rules below, then the file is loaded and filed twice through zarv
(its `.answers` are that run's), so that it is what the program writes and a fixed point of load
and save. The entries come from the entry map of the plain files (below), made by the build that
makes the files, except the minor word selectors, which the map does not list. Its records are
those of the file it was made from with the new values over them (the editor named `unusual`, the
rule that chose the value as the meaning), and its first line counts the values of each rule. The
rules:

%(rules)s

Make the files again with `python3 gen_corpus.py` (after building zarv and md_entry_map in
`build/`; `--zarv` names another build's zarv); it reports every expected record the saved files
do not hold. `--trace` prints every screen and answer; `--entry-map FILE` takes the unusual
variants' entries from a map already made; `--unusual-only` makes the unusual variants again from
the files in the folder.

The entry map of the editors (which editor writes each entry, with what meaning, on each machine
kind of this corpus) is made from these files on demand, not kept: `scripts/entry_map.sh [BUILD_DIR
[OUT_DIR]]` writes `entry_map.txt` and `entry_map_conflicts.txt` into OUT_DIR (by default
BUILD_DIR/entry_map).

## The files

| file | machine | units | what is set |
|---|---|---|---|
"""

COMMANDS_README = """
## The commands each file holds valid

Every command of the command selection is valid in some file. A command without a validity of its
own (FINI, FROM, INSERT, PARTNO; STAN on a wire EDM) is valid wherever its editor runs.

| command | validity | the files that hold it valid |
|---|---|---|
"""


def command_rows(out, paths):
    """The rows of the commands table: for each command of the selection, the files of paths
    (relative to out) that hold it valid; and the commands valid in none."""
    held = {p: saved_records(os.path.join(out, p)) for p in paths}

    def valid(p, word):
        entry = ed.COMMAND_VALIDITY[word]
        if entry is None:
            return word != "STAN" or int(held[p].get("I1", DEFAULTS.I[1])) == 3
        return int(held[p].get("I%d" % entry, DEFAULTS.I[entry])) == 1

    rows, none = [], []
    for word in ed.COMMAND_VALIDITY:
        entry = ed.COMMAND_VALIDITY[word]
        yes = [p[:-len(".mdfa")] for p in paths if valid(p, word)]
        no = [p[:-len(".mdfa")] for p in paths if not valid(p, word)]
        if not yes:
            none.append(word)
        if not no:
            which = "every file (%d)" % len(yes)
        elif len(yes) > len(no):
            which = "every file but %s (%d of %d)" % (", ".join(no), len(yes), len(paths))
        else:
            which = "%s (%d of %d)" % (", ".join(yes), len(yes), len(paths))
        rows.append("| %s | %s | %s |\n" % (word, "I(%d)" % entry if entry else "none", which))
    return "".join(rows), none


def write_readme(out):
    """Writes README.md from the files made in out; False when a command is valid in no file."""
    rows = "".join("| %s | %s | %s | %s |\n" % (stem + ".mdfa", kind, units, what)
                   for stem, units, kind, what, _ in FILES)
    rows += "".join("| %s | %s | %s | %s with the choices against what the editors derive%s |\n"
                    % (CHOSEN + "/" + stem + ".mdfa", kind, units, stem,
                       "; register 24 kept valid (FEDRAT tape controlled)"
                       if stem in FEDRAT_KEPT else "")
                    for stem, units, kind, what, _ in FILES)
    units_of = {f[0]: f[1] for f in FILES}
    rows += "".join("| %s | %s | %s | %s%s with values no screen produces |\n"
                    % (UNUSUAL + "/" + stem + ".mdfa", kind, units_of[stem],
                       source + "/" if source else "", stem)
                    for stem, source, kind in UNUSUAL_FILES)
    paths = ([stem + ".mdfa" for stem, *_ in FILES] +
             [CHOSEN + "/" + stem + ".mdfa" for stem, *_ in FILES] +
             [UNUSUAL + "/" + stem + ".mdfa" for stem, *_ in UNUSUAL_FILES])
    paths = [p for p in paths if os.path.exists(os.path.join(out, p))]
    commands_, none = command_rows(out, paths)
    text = README % dict(
        fedrat=", ".join("%s (%s)" % (stem, kind) for stem, kind in FEDRAT_KEPT.items()),
        rules="\n".join(textwrap.fill("- %s: %s." % (name, rule), 100, subsequent_indent="  ")
                        for name, rule in UNUSUAL_RULES))
    # the paragraphs that hold a list: filled again
    text = "\n\n".join(textwrap.fill(" ".join(par.split("\n")), 100)
                        if par.startswith("Each file STEM has a variant") else par
                        for par in text.split("\n\n"))
    with open(os.path.join(out, "README.md"), "w", encoding="ascii", newline="\n") as f:
        f.write(text + rows + COMMANDS_README + commands_)
    for word in none:
        print("README: the command %s is valid in no file" % word)
    return not none


def report(out, made_stem, problems):
    """Prints what was made and the records its file does not hold; whether one is new."""
    with open(os.path.join(out, made_stem + ".records"), encoding="latin-1") as f:
        count = sum(1 for line in f if not line.startswith("#"))
    print("%s: %d records expected" % (made_stem, count))
    for kind_, entry, value, got, editor, meaning in problems:
        print("  %-8s %s: expected %r, saved %r (%s: %s)" % (kind_, entry, value, got, editor,
                                                             meaning))
    return any(kind_ == "NEW" for kind_, *_ in problems)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zarv", default=os.path.join(HERE, "..", "..", "..", "..", "build", "zarv"))
    p.add_argument("--out", default=HERE)
    p.add_argument("--only", nargs="*")
    p.add_argument("--trace", action="store_true")
    p.add_argument("--entry-map", help="the entry map the unusual variants take their entries "
                   "from (default: made from the plain files with the build of --zarv)")
    p.add_argument("--unusual-only", action="store_true",
                   help="make only the unusual variants, from the files already made")
    a = p.parse_args()
    zarv = os.path.abspath(a.zarv)
    failed = False
    for stem, units, kind, what, fill in FILES:
        if a.unusual_only or (a.only and stem not in a.only):
            continue
        try:
            base, problems = make(zarv, a.out, stem, units, kind, what, fill, a.trace)
            made = [(stem, problems)]
            made.append((os.path.join(CHOSEN, stem),
                         make_chosen(zarv, a.out, stem, units, kind, base, a.trace)))
        except ZarvError as e:
            print("%s: %s" % (stem, e))
            failed = True
            continue
        for made_stem, problems in made:
            failed = report(a.out, made_stem, problems) or failed
    unusual = [u for u in UNUSUAL_FILES if not a.only or u[0] in a.only]
    if unusual:
        map_path = a.entry_map
        if not map_path:
            map_path = os.path.join(tempfile.mkdtemp(prefix="corpus_map_"), "entry_map.txt")
            print("making the entry map of %s (some minutes)" % os.path.abspath(a.out))
            make_entry_map(zarv, a.out, map_path)
        entry_map = read_entry_map(map_path)
        if not a.entry_map:
            shutil.rmtree(os.path.dirname(map_path), ignore_errors=True)
        counts = {}
        for stem, source, kind in unusual:
            turn = [u[0] for u in UNUSUAL_FILES if u[2] == kind].index(stem)
            try:
                problems, counts[stem] = make_unusual(zarv, a.out, stem, source, kind, entry_map,
                                                      turn, a.trace)
            except ZarvError as e:
                print("%s/%s: %s" % (UNUSUAL, stem, e))
                failed = True
                continue
            failed = report(a.out, os.path.join(UNUSUAL, stem), problems) or failed
    if not a.only and not a.unusual_only:
        failed = not write_readme(a.out) or failed
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
