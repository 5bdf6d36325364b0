#!/usr/bin/env python3
"""Makes the confirm walk's floors again (tests/machine_data/data/corpus/walk_floors.txt): the walks
each editor reaches on each corpus file, in the suite's share and in the whole walk, as
BUILD_DIR/tests/test_confirm_walk counts them now. Run it where an editor's screens changed on
purpose, and look at the difference before committing it: a count that fell is a walk lost.

Usage: scripts/walk_floors.py [-j JOBS] [--files REGEX] [--raise-only] [BUILD_DIR]   (default: build)
--files counts only the files it matches (the others keep their rows); --raise-only keeps a stored
figure that the count fell under (and names it), so that floors only go up.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "tests", "machine_data", "data", "corpus")
TABLE = os.path.join(CORPUS, "walk_floors.txt")
HEADER = """# The confirm walk's floors (test_confirm_walk.cpp): for each corpus file and editor, the walks
# compared (those that confirm and those that bring a toggle back) in the suite's share and in the
# whole walk (KV_WALK=whole). An editor walked fewer times fails; more times, the walk asks for the
# figure to be raised. Made by scripts/walk_floors.py.
# FILE\tEDITOR\tSHARE\tWHOLE
"""


def stems():
    v = [f[:-5] for f in os.listdir(CORPUS) if f.endswith(".mdfa")]
    for variant in ("chosen", "unusual"):
        v += [variant + "/" + f[:-5] for f in os.listdir(os.path.join(CORPUS, variant)) if f.endswith(".mdfa")]
    return sorted(v)


def stored():
    """The table as committed: (file, editor) to {"share": n, "whole": n}."""
    v = {}
    if os.path.exists(TABLE):
        with open(TABLE) as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                stem, editor, share, whole = line.rstrip("\n").split("\t")
                v[(stem, editor)] = {"share": share, "whole": whole}
    return v


def run(program, stem, whole, out):
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, KVII_TMP_DIR=scratch, LC_ALL="C", KVII_CHECKING_LEVEL="1", KV_WALK_FLOORS_OUT=out)
        if whole:
            env["KV_WALK"] = "whole"
        else:
            env.pop("KV_WALK", None)
        subprocess.run([program, "--gtest_filter=Corpus/ConfirmWalk.Every*/" + stem.replace("/", "_")], cwd=scratch,
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--files", default=None,
                    help="count only the files whose name matches this regular expression; the others keep their rows")
    ap.add_argument("--raise-only", action="store_true",
                    help="never lower a stored figure: a count under it is reported and the figure kept")
    ap.add_argument("build", nargs="?", default="build")
    args = ap.parse_args()
    chosen = [s for s in stems() if args.files is None or re.search(args.files, s)]
    program = os.path.join(os.path.abspath(args.build), "tests", "test_confirm_walk")
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "counts")
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            list(pool.map(lambda a: run(program, a[0], a[1], out), [(s, w) for s in chosen for w in (False, True)]))
        counts = {}
        with open(out) as f:
            for line in f:
                stem, editor, mode, n = line.rstrip("\n").split("\t")
                counts.setdefault((stem, editor), {})[mode] = n
    missing = [k for k, v in counts.items() if "share" not in v or "whole" not in v]
    if missing:
        print("no count for %d editors (a walk failed to run): the table is not written" % len(missing))
        return 1
    old = stored()
    if args.raise_only:
        for key, v in counts.items():
            for mode in ("share", "whole"):
                if key in old and int(v[mode]) < int(old[key][mode]):
                    print("%s, %s: walked %s times (%s), under its stored floor %s: kept" %
                          (key[0], key[1], v[mode], mode, old[key][mode]))
                    v[mode] = old[key][mode]
    for key, v in old.items():
        if key[0] not in chosen:
            counts[key] = v
    with open(TABLE, "w") as f:
        f.write(HEADER)
        for (stem, editor) in sorted(counts):
            v = counts[(stem, editor)]
            f.write("%s\t%s\t%s\t%s\n" % (stem, editor, v["share"], v["whole"]))
    print("%s: %d editors on %d files" % (TABLE, len(counts), len(stems())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
