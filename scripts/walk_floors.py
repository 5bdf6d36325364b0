#!/usr/bin/env python3
"""Makes the confirm walk's floors again (tests/machine_data/data/corpus/walk_floors.txt): the walks
each editor reaches on each corpus file, in the suite's share and in the whole walk, as
BUILD_DIR/tests/test_confirm_walk counts them now. Run it where an editor's screens changed on
purpose, and look at the difference before committing it: a count that fell is a walk lost.

Usage: scripts/walk_floors.py [-j JOBS] [BUILD_DIR]   (default: build)
"""
import argparse
import concurrent.futures
import os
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
    v += ["chosen/" + f[:-5] for f in os.listdir(os.path.join(CORPUS, "chosen")) if f.endswith(".mdfa")]
    return sorted(v)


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
    ap.add_argument("build", nargs="?", default="build")
    args = ap.parse_args()
    program = os.path.join(os.path.abspath(args.build), "tests", "test_confirm_walk")
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "counts")
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            list(pool.map(lambda a: run(program, a[0], a[1], out), [(s, w) for s in stems() for w in (False, True)]))
        counts = {}
        with open(out) as f:
            for line in f:
                stem, editor, mode, n = line.rstrip("\n").split("\t")
                counts.setdefault((stem, editor), {})[mode] = n
    missing = [k for k, v in counts.items() if "share" not in v or "whole" not in v]
    if missing:
        print("no count for %d editors (a walk failed to run): the table is not written" % len(missing))
        return 1
    with open(TABLE, "w") as f:
        f.write(HEADER)
        for (stem, editor) in sorted(counts):
            v = counts[(stem, editor)]
            f.write("%s\t%s\t%s\t%s\n" % (stem, editor, v["share"], v["whole"]))
    print("%s: %d editors on %d files" % (TABLE, len(counts), len(stems())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
