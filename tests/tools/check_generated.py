#!/usr/bin/env python3
"""Checks that every committed generated file is what its committed generator makes today.

Golden files, reference tables and code-set tables are made by small generators that are
committed beside them; the tests read the committed output. This check runs each generator in a
scratch folder and compares what it writes, byte for byte, with the committed file, so that a
generator and its output can never drift apart.

Usage: check_generated.py [repository root]   (default: two folders above this script)
Exits 0 when every file is the same, 1 naming each file that differs or is missing.
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

GOLDEN = "tests/machine_data/data/golden"
READER_GOLDEN = ("le", "be", "compact", "vax", "ibm", "greek")

# How each generator runs and what it writes, relative to the repository root:
#   stdout:  the generator prints one file
#   outdir:  the generator writes its files into the folder named by its one argument
#   inplace: the generator writes into folders fixed relative to its own place; it runs from a
#            scratch copy of the tree with only itself (and its inputs) in it
GENERATORS = [
    {"script": "tests/machine_data/data/golden/gen_golden.py", "mode": "outdir",
     "files": [f"{GOLDEN}/{n}" for n in (
         "golden_inch.mdfa", "golden_inch_loaded.mdfa", "golden_mm.mdfa", "golden_mm_loaded.mdfa",
         "golden_inch_to_mm.mdfa", "old_1108.mdfa", "old_1108_converted.mdfa",
         "golden_history.mdfa", "golden_history_2.mdfa", "full_converted.mdfa")]},
    {"script": "tests/machine_data/data/summary/gen_summary.py", "mode": "outdir",
     "files": [f"tests/machine_data/data/summary/{n}" for n in (
         "new_mill.lst", "centre.mdfa", "centre_mcodes.lst", "centre_limits.lst")]},
    {"script": "bench/gen_full_mdfa.py", "mode": "stdout", "files": [f"{GOLDEN}/full_input.mdfa"]},
    {"script": "tests/machine_data/data/gen_xrealc_reference.py", "mode": "stdout",
     "files": ["tests/machine_data/data/xrealc_reference.inc"]},
    {"script": "tests/foundation/data/make_clock_reference.py", "mode": "stdout",
     "files": ["tests/foundation/data/clock_reference.txt"]},
    {"script": "tests/foundation/data/gen_mach_reference.py", "mode": "inplace",
     "files": ["tests/foundation/data/mach_reference.inc"]},
    {"script": "scripts/gen_text_tables.py", "mode": "inplace",
     "files": ["foundation/text_cs_tables.cpp", "foundation/text_cs_dbcs.cpp"]},
    {"script": "tests/math/data/gen_hplane.py", "mode": "inplace",
     "files": ["tests/math/data/hplane_cases.txt"]},
    {"script": "tests/math/data/gen_hspace.py", "mode": "inplace",
     "files": ["tests/math/data/hspace_cases.txt"]},
    {"script": "tests/math/data/gen_bspline.py", "mode": "inplace",
     "files": ["tests/math/data/bspline_basis.txt"]},
    {"script": "tests/math/data/gen_bcdf.py", "mode": "inplace",
     "files": ["tests/math/data/bcdf_derivatives.txt"]},
    {"script": "tests/math/data/gen_hquad.py", "mode": "inplace",
     "files": ["tests/math/data/hquad_cases.txt"]},
    {"script": "tests/math/data/gen_hconic.py", "mode": "inplace",
     "files": ["tests/math/data/hconic_cases.txt"]},
    {"script": "scripts/gen_om_codeset_maps.py", "mode": "inplace",
     "files": ["objects/persistence/om_codeset_maps.inc"]},
    {"script": "tests/objects/gen_om_hash_reference.py", "mode": "stdout",
     "files": ["tests/objects/data/om_hash_reference.txt"]},
    {"script": "tests/objects/om_file_oracle.py", "mode": "outdir",
     "files": [f"tests/objects/data/{n}" for n in (
         "om_compact_vectors.txt", "om_golden_plain.om", "om_golden_plain.fields",
         "om_golden_compact.om", "om_golden_compact.fields", "om_golden_be6.om",
         "om_golden_be6.fields")] + [f"tests/objects/data/om_read_golden_{n}.om" for n in READER_GOLDEN]},
    # The reader's golden files are also seeds of the reader's fuzz target.
    {"script": "tests/objects/om_file_oracle.py", "mode": "outdir",
     "files": [f"tests/fuzz/corpus/fuzz_om_read/om_read_golden_{n}.om" for n in READER_GOLDEN]},
]


def run(generator, scratch):
    """Runs one generator; returns {committed path: path of the file it made}."""
    script = os.path.join(ROOT, generator["script"])
    made = {}
    if generator["mode"] == "stdout":
        out = os.path.join(scratch, "stdout")
        with open(out, "wb") as f:
            subprocess.run([sys.executable, script], stdout=f, check=True, cwd=scratch)
        made[generator["files"][0]] = out
    elif generator["mode"] == "outdir":
        subprocess.run([sys.executable, script, scratch], check=True, cwd=scratch)
        for rel in generator["files"]:
            made[rel] = os.path.join(scratch, os.path.basename(rel))
    else:
        copy = os.path.join(scratch, generator["script"])
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copy(script, copy)
        for rel in generator["files"]:
            os.makedirs(os.path.join(scratch, os.path.dirname(rel)), exist_ok=True)
        subprocess.run([sys.executable, copy], check=True, cwd=scratch)
        for rel in generator["files"]:
            made[rel] = os.path.join(scratch, rel)
    return made


def main():
    differ = []
    for generator in GENERATORS:
        with tempfile.TemporaryDirectory(prefix="kvgen.") as scratch:
            try:
                made = run(generator, scratch)
            except (subprocess.CalledProcessError, OSError) as e:
                differ.append(f"{generator['script']}: failed to run ({e})")
                continue
            for rel, path in made.items():
                committed = os.path.join(ROOT, rel)
                if not os.path.exists(path):
                    differ.append(f"{rel}: {generator['script']} did not write it")
                elif not os.path.exists(committed):
                    differ.append(f"{rel}: not committed")
                elif not filecmp.cmp(path, committed, shallow=False):
                    differ.append(f"{rel}: differs from what {generator['script']} writes")
    for d in differ:
        print(d)
    print(f"{len(GENERATORS)} generators checked, {len(differ)} differences")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
